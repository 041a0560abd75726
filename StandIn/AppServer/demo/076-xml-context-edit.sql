-- The newer server's edit containers for the partner view: the table and columns its "saveEdit" writes,
-- the rule its answers carry (Ulica is disabled while Naziv is empty), and the partner's invoices tab as a
-- grid of the newer server whose context takes the partner's id from the edited record.
CREATE TABLE IF NOT EXISTS ns_edit_table (
    ksViewId INTEGER PRIMARY KEY,
    TableName VARCHAR(50) NOT NULL,
    KeyColumn VARCHAR(50) NOT NULL
);
CREATE TABLE IF NOT EXISTS ns_edit_column (
    ksViewId INTEGER NOT NULL,
    FieldName VARCHAR(35) NOT NULL,
    ColumnName VARCHAR(50) NOT NULL,
    PRIMARY KEY (ksViewId, FieldName)
);
CREATE TABLE IF NOT EXISTS ns_edit_rule (
    ksViewId INTEGER NOT NULL,
    FieldName VARCHAR(35) NOT NULL,
    DisabledWhenEmpty VARCHAR(35) NOT NULL
);
INSERT INTO ns_edit_table (ksViewId, TableName, KeyColumn) VALUES (1, 'partner', 'id');
INSERT INTO ns_edit_column (ksViewId, FieldName, ColumnName) VALUES
    (1, 'Sifra', 'code'), (1, 'Naziv', 'name'), (1, 'DavcnaStevilka', 'tax_number'), (1, 'Ulica', 'street'),
    (1, 'Posta', 'post_code'), (1, 'Kraj', 'city'), (1, 'IBAN', 'iban');
INSERT INTO ns_edit_rule (ksViewId, FieldName, DisabledWhenEmpty) VALUES (1, 'Ulica', 'Naziv');

INSERT INTO ns_grid (GridId, ksViewId, Context, Failure, ksScreenViewId, DeleteTable, DeleteKey) VALUES
    ('076-racuni-partnerja', 6,
     '<Context><Filter FieldName="PartnerId" FilterType="1" Source="PartnerId" Caption="Partner" Visible="0" Enabled="0"/></Context>',
     NULL, NULL, NULL, NULL);
UPDATE ksEditTab SET GridId = '076-racuni-partnerja' WHERE ksViewId = 1 AND ksEditTabId = 2;
-- The open edit containers (the stand-in makes the table on first use as well).
CREATE TABLE IF NOT EXISTS ns_edit_container (Number INTEGER PRIMARY KEY AUTOINCREMENT, ksViewId INTEGER,
    KeyField TEXT, KeyValue TEXT, IsInsert INTEGER, FieldValues TEXT);
