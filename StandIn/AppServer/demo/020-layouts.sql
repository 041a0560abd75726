-- Saved layouts: the quick filter's starting operators, the two bank-account views whose grid colour
-- follows the account filter, and the switch that refuses a layout save.

INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (350, 'SimpleFilterKind_Text', 'Hitri filter: besedilo', NULL, NULL, 1, '.I.', NULL, NULL),
    (351, 'SimpleFilterKind_Number', 'Hitri filter: število', NULL, NULL, 1, '>=I', NULL, NULL),
    (352, 'SimpleFilterKind_Date', 'Hitri filter: datum', NULL, NULL, 1, '>=I', NULL, NULL);

-- The partners by their bank account: NLB accounts (SI56 0150 2...) and the others (SI56 0150 3...).
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, IsFixedSQL) VALUES
    (801, 15, 'RACUNI_A', 'Računi partnerjev A', 'partner', '1', '0', 'PartnerId', 'Naziv', 'Naziv', '0'),
    (817, 15, 'RACUNI_B', 'Računi partnerjev B', 'partner', '1', '0', 'PartnerId', 'Naziv', 'Naziv', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, ksSfkId, DisplayWidth, Visible, ReadOnlyField, IsFilter,
                        FilterVisible, FilterEnabled, Localizable) VALUES
    (80101, 801, 'PartnerId', 'PartnerId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 6, '0', '0', '0', '0', '0', '0'),
    (80102, 801, 'Naziv', 'Naziv', 20, 20, '0', 'Naziv', 'Naziv', 'Naziv', 1, 40, '1', '0', '0', '0', '0', '0'),
    (80103, 801, 'BankAccount', 'BankAccount', 30, 30, '0', 'Račun', 'Račun', 'Račun', 1, 24, '1', '0', '1', '1', '1', '0'),
    (81701, 817, 'PartnerId', 'PartnerId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 6, '0', '0', '0', '0', '0', '0'),
    (81702, 817, 'Naziv', 'Naziv', 20, 20, '0', 'Naziv', 'Naziv', 'Naziv', 1, 40, '1', '0', '0', '0', '0', '0'),
    (81703, 817, 'BankAccount', 'BankAccount', 30, 30, '0', 'Račun', 'Račun', 'Račun', 1, 24, '1', '0', '1', '1', '1', '0');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (801, 'SELECT id AS PartnerId, name AS Naziv, iban AS BankAccount FROM partner'),
    (817, 'SELECT id AS PartnerId, name AS Naziv, iban AS BankAccount FROM partner');

-- The switches gain "refused": the server refuses the layout save with a message.
CREATE TABLE dv_grid_switch_kinds (
    id INTEGER PRIMARY KEY,
    request_type INTEGER NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('canned', 'damaged', 'messages', 'slow', 'frame-disabled', 'refused')),
    packet TEXT,
    body TEXT,
    times INTEGER NOT NULL DEFAULT 1
);
INSERT INTO dv_grid_switch_kinds SELECT id, request_type, kind, packet, body, times FROM dv_grid_switch;
DROP TABLE dv_grid_switch;
ALTER TABLE dv_grid_switch_kinds RENAME TO dv_grid_switch;
