-- Record edit forms: the layout columns of the view specifications and the edit tabs' condition
-- columns, the demo views' fields loaded on their forms, and the partner and invoice forms laid out with
-- headings, two columns and texts before and after their fields.
ALTER TABLE ksViewSpec ADD COLUMN InsertLine VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN EditVerticalAlignTo VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN EditGap VARCHAR(10);
ALTER TABLE ksViewSpec ADD COLUMN EditColumn VARCHAR(10);
ALTER TABLE ksViewSpec ADD COLUMN TextBefore VARCHAR(200);
ALTER TABLE ksViewSpec ADD COLUMN TextAbove VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN ExtraEditSettings VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN EditVisible CHAR(1);
ALTER TABLE ksViewSpec ADD COLUMN EditWhenNode CHAR(1);
ALTER TABLE ksViewSpec ADD COLUMN WizardInput CHAR(1);
ALTER TABLE ksViewSpec ADD COLUMN WizardinputConstrFields VARCHAR(500);
ALTER TABLE ksViewSpec ADD COLUMN SetValueConstraintFields VARCHAR(500);
UPDATE dv_metadata_table SET structure_version = structure_version + 1 WHERE name = 'ksViewSpec';
ALTER TABLE ksEditTab ADD COLUMN VisConstraintFields VARCHAR(500);
ALTER TABLE ksEditTab ADD COLUMN UpdConstraintFields VARCHAR(500);
ALTER TABLE ksEditTab ADD COLUMN InsConstraintFields VARCHAR(500);
ALTER TABLE ksEditTab ADD COLUMN DelConstraintFields VARCHAR(500);
ALTER TABLE ksEditTab ADD COLUMN EnConstraintFields VARCHAR(500);
UPDATE dv_metadata_table SET structure_version = structure_version + 1 WHERE name = 'ksEditTab';

-- The demo views' fields come with their record; keys stay off the form, the rest is shown in insert and edit.
UPDATE ksViewSpec SET RequiredForLoad = '1',
                      EditVisible = CASE WHEN IsKey = '1' OR Visible = '0' THEN '0' ELSE '1' END,
                      EditDisplayWidth = COALESCE(EditDisplayWidth, CAST(DisplayWidth AS TEXT))
    WHERE ksViewId IN (1, 2, 30, 4, 5);

-- Partner: the basic data and the address side by side, payment below both.
UPDATE ksViewSpec SET InsertLine = 'Osnovni podatki' WHERE ksViewSpecId = 2;
UPDATE ksViewSpec SET EditDisplayWidth = '36' WHERE ksViewSpecId = 3;
UPDATE ksViewSpec SET TextAfter = 'ID za DDV' WHERE ksViewSpecId = 4;
UPDATE ksViewSpec SET InsertLine = 'NEWCOLUMN!Naslov' WHERE ksViewSpecId = 5;
UPDATE ksViewSpec SET TextBefore = 'Pošta in kraj' WHERE ksViewSpecId = 6;
UPDATE ksViewSpec SET InsertLine = '0', EditDisplayWidth = '16' WHERE ksViewSpecId = 7;
UPDATE ksViewSpec SET InsertLine = 'FIRSTCOLUMN!Plačevanje', TextAfter = 'IBAN, SEPA' WHERE ksViewSpecId = 8;

-- Invoice: the invoice and its partner, the dates beside them, the payment below.
UPDATE ksViewSpec SET InsertLine = 'Račun' WHERE ksViewSpecId = 16;
UPDATE ksViewSpec SET EditDisplayWidth = '6' WHERE ksViewSpecId = 17;
UPDATE ksViewSpec SET InsertLine = '0', EditDisplayLabel = NULL, EditDisplayWidth = '30' WHERE ksViewSpecId = 18;
UPDATE ksViewSpec SET InsertLine = 'NEWCOLUMN!Datumi' WHERE ksViewSpecId = 19;
UPDATE ksViewSpec SET TextAfter = 'rok plačila' WHERE ksViewSpecId = 20;
UPDATE ksViewSpec SET InsertLine = 'FIRSTCOLUMN!Plačilo', TextBefore = 'Model SI00' WHERE ksViewSpecId = 21;
UPDATE ksViewSpec SET TextAfter = 'EUR' WHERE ksViewSpecId = 22;
