-- Deleting and mass-setting rows from the grids: which rows belong to a deleted row (they go with it; any
-- other reference refuses the delete), and which columns of a view's table request 19 may write.
CREATE TABLE dv_owned_rows (
    master_table TEXT NOT NULL,
    detail_table TEXT NOT NULL,
    detail_column TEXT NOT NULL,
    PRIMARY KEY (master_table, detail_table)
);
INSERT INTO dv_owned_rows (master_table, detail_table, detail_column) VALUES
    ('invoice', 'invoice_line', 'invoice_id');

CREATE TABLE dv_view_table_column (
    ksViewId INTEGER NOT NULL,
    SQLFieldName TEXT NOT NULL,
    column_name TEXT NOT NULL,
    PRIMARY KEY (ksViewId, SQLFieldName)
);
INSERT INTO dv_view_table_column (ksViewId, SQLFieldName, column_name) VALUES
    (1, 'Sifra', 'code'), (1, 'Naziv', 'name'), (1, 'DavcnaStevilka', 'tax_number'), (1, 'Ulica', 'street'),
    (1, 'Posta', 'post_code'), (1, 'Kraj', 'city'), (1, 'IBAN', 'iban'),
    (30, 'Sklic', 'reference'), (30, 'DatumZapadlosti', 'due');

-- The layout menu's records: the screen-view layout, the order and the event of a layout.
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons, RefreshGridOnCloseEdit, EditTitle, EditInsertTitle, SupportsFourEyesPrinciple, NavigatorButtons, Print_Landscape) VALUES
    (72, 1, 'KSSCREENVIEWLAYOUT', 'Spremenjene vrednosti pogleda', 'ksScreenViewLayout', '1', '0', 'ksScreenViewLayoutId', 'Caption', NULL, '0', 'IEDC', '0', 'Pogled {Caption}', 'Nov pogled', '0', 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh', '0'),
    (11005, 1, 'DOGODEK', 'Dogodki layouta', NULL, '1', '0', 'DogodekId', 'Caption', NULL, '0', 'IEDC', '0', 'Dogodek', 'Nov dogodek', '0', 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh', '0'),
    (11006, 1, 'NAROCILO', 'Naročila sporočil', NULL, '1', '0', 'NarociloId', 'Caption', NULL, '0', 'IEDC', '0', 'Naročilo', 'Novo naročilo', '0', 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh', '0');


-- The invoices' activities stand in the record menu too, beside their buttons.
UPDATE ksScreenViewObjAct SET ShowOnView = '3' WHERE ksScreenViewObjActId IN (1, 2, 3);
UPDATE ksObjectActivity SET ShowOnView = '3' WHERE ksObjectActivityId IN (1, 2, 3, 6);
