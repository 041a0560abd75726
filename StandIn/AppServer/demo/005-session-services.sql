-- What the data module's lookups, translations, variables and conditions read of the metadata.

-- Statuses name their initial one and carry the program code a status field may hold instead of the id.
ALTER TABLE ksObjectStatus ADD COLUMN InitialStatus CHAR(1);
ALTER TABLE ksObjectStatus ADD COLUMN ProgCode VARCHAR(20);
UPDATE ksObjectStatus SET InitialStatus = IsInitial, ProgCode = CAST(FOrder * 10 AS TEXT);

-- Views say whether their table keeps a history and whether their status field holds program codes.
ALTER TABLE ksView ADD COLUMN HistoryTableExists CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksView ADD COLUMN StatusFieldIsProgCode CHAR(1) NOT NULL DEFAULT '0';
UPDATE ksView SET HistoryTableExists = '1' WHERE ksViewId = 30;

-- The views' own captions as a translatable list (the translation mode's view of ksView).
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, IsFixedSQL) VALUES
    (40, 1, 'POGLEDI', 'Pogledi', 'ksView', '1', '0', 'ksViewId', 'Caption', 'Code', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, ksSfkId, DisplayWidth, Visible, ReadOnlyField, Localizable) VALUES
    (4001, 40, 'ksViewId', 'ksViewId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 6, '0', '0', '0'),
    (4002, 40, 'Caption', 'Caption', 20, 20, '0', 'Naziv', 'Naziv', 'Naziv', 1, 40, '1', '0', '1');

-- Edge cases of variables: a row no longer valid, and a chain of two.
INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (12, 'STARI_ZIRO_RACUN', 'Ukinjeni žiro račun', '19990101', '20021231', 1, '50100-601-12345', NULL, NULL),
    (13, 'ODGOVORNA_OSEBA', 'Odgovorna oseba', NULL, NULL, 1, '§PODPISNIK§', NULL, NULL),
    (14, 'PODPISNIK', 'Podpisnik', NULL, NULL, 1, 'Ana Kovač', NULL, NULL);

-- The captions of system dates, range words and empty values in English.
-- Ids the earlier rows already translate keep their text.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (518, 'USA', 'Today'),
    (519, 'USA', 'Yesterday'),
    (520, 'USA', 'Tomorrow'),
    (521, 'USA', 'Now'),
    (522, 'USA', 'Now [min]'),
    (523, 'USA', 'Next month'),
    (524, 'USA', 'User (full name)'),
    (525, 'USA', 'User (e-mail)'),
    (526, 'USA', 'Current user'),
    (527, 'USA', 'Time'),
    (528, 'USA', 'Time [min]'),
    (529, 'USA', 'Beginning of week'),
    (530, 'USA', 'End of week'),
    (531, 'USA', 'Beginning of month'),
    (532, 'USA', 'End of month'),
    (533, 'USA', 'Beginning of year'),
    (534, 'USA', 'End of year'),
    (535, 'USA', 'Beginning of quarter'),
    (536, 'USA', 'End of quarter'),
    (537, 'USA', 'Beginning of last week'),
    (538, 'USA', 'End of last week'),
    (539, 'USA', 'Beginning of last month'),
    (540, 'USA', 'End of last month'),
    (541, 'USA', 'Beginning of last year'),
    (542, 'USA', 'End of last year'),
    (543, 'USA', 'Beginning of last quarter'),
    (544, 'USA', 'End of last quarter'),
    (545, 'USA', 'Beginning of next week'),
    (546, 'USA', 'End of next week'),
    (547, 'USA', 'Beginning of next month'),
    (548, 'USA', 'End of next month'),
    (549, 'USA', 'Beginning of next year'),
    (550, 'USA', 'End of next year'),
    (551, 'USA', 'Beginning of next quarter'),
    (552, 'USA', 'End of next quarter'),
    (561, 'USA', 'from'),
    (562, 'USA', 'to'),
    (563, 'USA', 'greater than'),
    (564, 'USA', 'less than'),
    (572, 'USA', '<Empty>'),
    (573, 'USA', '<Filled>'),
    (604, 'USA', '<later>'),
    (722, 'USA', 'System setting'),
    (723, 'USA', 'System date'),
    (816, 'USA', 'Beginning of year or beginning of previous year'),
    (1105, 'USA', 'User (full name, nickname)'),
    (1556, 'USA', 'User initials (first name, surname)'),
    (1557, 'USA', 'User initials (surname, first name)'),
    (1625, 'USA', 'User (user name)');

-- Conditions the server tests on a record the client sends (request 169), by table and field. The
-- expression is the server's own: ?1 is bound to the value of record_field in the sent record.
CREATE TABLE dv_field_condition (
    table_name TEXT NOT NULL,
    field_name TEXT NOT NULL,
    record_field TEXT NOT NULL,
    expression TEXT NOT NULL,
    PRIMARY KEY (table_name, field_name)
);
INSERT INTO dv_field_condition (table_name, field_name, record_field, expression) VALUES
    ('invoice', 'Popust', 'Znesek', 'SELECT CAST(?1 AS REAL) >= 1000'),
    ('partner', 'DavcnaStevilka', 'Drzava', 'SELECT ?1 = ''SI''');

-- Request types that answer with a level-1 error, ";"-separated; tests switch them on.
INSERT INTO dv_meta (name, value) VALUES ('failing_request_types', '');
