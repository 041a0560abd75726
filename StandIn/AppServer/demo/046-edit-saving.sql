-- Saving edit forms. A changed partner asks before its form closes, and two partners cannot share a
-- code (in any letter case); a saved invoice line makes the invoice recalculate its amount.
UPDATE ksView SET EditConfirmations = '1', UniqueIndex = 'Sifra' WHERE ksViewId = 1;
UPDATE ksView SET EditConfirmations = '1' WHERE ksViewId IN (30, 4);
UPDATE ksEditTab SET UpdateMasterCalcFields = 'Znesek' WHERE ksEditTabId = 5;

-- The fields the stand-in writes: the invoice's head and its lines.
INSERT OR IGNORE INTO dv_view_table_column (ksViewId, SQLFieldName, column_name) VALUES
    (30, 'Stevilka', 'number'), (30, 'PartnerId', 'partner_id'), (30, 'DatumIzdaje', 'issued'),
    (4, 'RacunId', 'invoice_id'), (4, 'ArtikelId', 'item_id'), (4, 'Kolicina', 'quantity'), (4, 'Cena', 'price');

-- The sums a record's nested rows give it when the client asks the server to recalculate (15, 33, 35).
CREATE TABLE dv_nested_sum (
    ksViewId INTEGER NOT NULL,
    FieldName TEXT NOT NULL,
    DetailFieldName TEXT NOT NULL,
    PRIMARY KEY (ksViewId, FieldName)
);
INSERT INTO dv_nested_sum (ksViewId, FieldName, DetailFieldName) VALUES (30, 'Znesek', 'Vrednost');

-- The standard kinds 1, 12 and 25 go with every save of their object; the demo's activities run only
-- when they are chosen (kind 30: a plain server activity).
UPDATE ksObjectActivity SET ksActivityId = 30 WHERE ksActivityId IN (1, 12, 25);

-- The partner's form edits its own fields (the key stays the server's).
UPDATE ksViewSpec SET EditEnabled = '1' WHERE ksViewId = 1 AND COALESCE(IsKey, '0') <> '1' AND COALESCE(EditEnabled, '') = '';
