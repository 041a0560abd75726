-- Field checks of the edit forms: the invoice's partner is checked by the server when it is left (request
-- 9), which fills the partner's name and the due date (issue date plus ROK_PLACILA_DNI days); the partner's
-- tax number and IBAN are checked by their kinds; an invoice's amount must be above 0; on payment orders
-- the purpose follows the purpose code, the reference shows for supplier payments, and a new recipient
-- empties the recipient's IBAN.
ALTER TABLE ksViewSpec ADD COLUMN EditEnableFields VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN EditDisableFields VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN EditShowFields VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN EditHideFields VARCHAR(500);

CREATE TABLE dv_field_check (
    ksViewId INTEGER NOT NULL,
    field TEXT NOT NULL,
    ord INTEGER NOT NULL,
    rule TEXT NOT NULL,
    target TEXT,
    value TEXT,
    message TEXT
);
INSERT INTO dv_field_check (ksViewId, field, ord, rule, target, value, message) VALUES
    (30, 'PartnerId', 1, 'PARTNER_NAME', 'NazivPartnerja', NULL, NULL),
    (30, 'PartnerId', 2, 'DUE_DATE', 'DatumZapadlosti', NULL, NULL),
    (1, 'Sifra', 1, 'REFUSE', NULL, 'P999', 'Šifra P999 je rezervirana za interne partnerje.');

INSERT OR IGNORE INTO ksSfk (ksSfkId, Code, Caption, TextLength, LinkedToTable, SortList, KeyValueNotAlwaysExists) VALUES
    (79, 'IBAN', 'IBAN', 34, '0', '0', '0'),
    (81, 'DAVCNA', 'Davčna številka', 8, '0', '0', '0');

-- The tax numbers as the kind keeps them: eight digits, the last one the check digit of the first seven
-- (weights 8 to 2; a sum divisible by 11 has no check digit, so its seventh digit moves on by one).
UPDATE partner SET tax_number = substr(replace(tax_number, 'SI', ''), 1, 7) WHERE tax_number IS NOT NULL;
UPDATE partner SET tax_number = substr(tax_number, 1, 6) || ((CAST(substr(tax_number, 7, 1) AS INTEGER) + 1) % 10)
    WHERE tax_number IS NOT NULL AND (8*CAST(substr(tax_number, 1, 1) AS INTEGER) + 7*CAST(substr(tax_number, 2, 1) AS INTEGER) + 6*CAST(substr(tax_number, 3, 1) AS INTEGER) + 5*CAST(substr(tax_number, 4, 1) AS INTEGER) + 4*CAST(substr(tax_number, 5, 1) AS INTEGER) + 3*CAST(substr(tax_number, 6, 1) AS INTEGER) + 2*CAST(substr(tax_number, 7, 1) AS INTEGER)) % 11 = 0;
UPDATE partner SET tax_number = tax_number ||
    (CASE WHEN (8*CAST(substr(tax_number, 1, 1) AS INTEGER) + 7*CAST(substr(tax_number, 2, 1) AS INTEGER) + 6*CAST(substr(tax_number, 3, 1) AS INTEGER) + 5*CAST(substr(tax_number, 4, 1) AS INTEGER) + 4*CAST(substr(tax_number, 5, 1) AS INTEGER) + 3*CAST(substr(tax_number, 6, 1) AS INTEGER) + 2*CAST(substr(tax_number, 7, 1) AS INTEGER)) % 11 = 1 THEN 0 ELSE 11 - (8*CAST(substr(tax_number, 1, 1) AS INTEGER) + 7*CAST(substr(tax_number, 2, 1) AS INTEGER) + 6*CAST(substr(tax_number, 3, 1) AS INTEGER) + 5*CAST(substr(tax_number, 4, 1) AS INTEGER) + 4*CAST(substr(tax_number, 5, 1) AS INTEGER) + 3*CAST(substr(tax_number, 6, 1) AS INTEGER) + 2*CAST(substr(tax_number, 7, 1) AS INTEGER)) % 11 END)
    WHERE tax_number IS NOT NULL;
-- The checked fields hold one value each (no multi-value filter), so that their forms edit them.
UPDATE ksViewSpec SET ksSfkId = 81, EditMask = NULL, MultiValue = '0' WHERE ksViewSpecId = 4;
UPDATE ksViewSpec SET ksSfkId = 79, MultiValue = '0' WHERE ksViewSpecId = 8;
UPDATE ksViewSpec SET MultiValue = '0' WHERE ksViewSpecId = 17;
UPDATE ksViewSpec SET EditServerCheck = '1' WHERE ksViewSpecId IN (2, 17);
UPDATE ksViewSpec SET Value_Min = '0', Value_MinOk = '0' WHERE ksViewSpecId = 22;
UPDATE ksViewSpec SET SetValueConstraintFields = '!KodaNamena=SALA!Plača
!KodaNamena=SUPP!Plačilo dobavitelju
OLDVALUE' WHERE ksViewSpecId = 38;
UPDATE ksViewSpec SET EditShowFields = '!KodaNamena=SUPP!Referenca' WHERE ksViewSpecId = 37;
UPDATE ksViewSpec SET EditSetNullFields = 'PrejemnikIBAN' WHERE ksViewSpecId = 33;

-- The domestic account numbers as the IBAN kind checks them: the last two digits are the account's own
-- check digits (the fifteen digits leave 1 divided by 97), which makes SI56 the IBAN's check digits.
UPDATE partner SET iban = 'SI56 ' || substr(replace(substr(iban, 5), ' ', ''), 1, 4) || ' ' ||
        substr(replace(substr(iban, 5), ' ', ''), 5, 4) || ' ' || substr(replace(substr(iban, 5), ' ', ''), 9, 4) || ' ' ||
        substr(replace(substr(iban, 5), ' ', ''), 13, 1) ||
        printf('%02d', ((1 - (CAST(substr(replace(substr(iban, 5), ' ', ''), 1, 13) AS INTEGER) * 100) % 97) % 97 + 97) % 97)
    WHERE iban LIKE 'SI56%' AND length(replace(iban, ' ', '')) = 19;
UPDATE payment_order SET recipient_iban = (SELECT p.iban FROM partner p WHERE p.id = payment_order.partner_id)
    WHERE partner_id IS NOT NULL AND EXISTS (SELECT 1 FROM partner p WHERE p.id = payment_order.partner_id);
