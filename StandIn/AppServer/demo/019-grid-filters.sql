-- Grid filters: the switches of the filter replies, and the item groups shown as a linear tree on a screen
-- of their own (the top level first; expanding a group asks for its children by its position id).

-- Switches of the filter replies, for tests and shots; the next `times` grid replies (-1 every one) that
-- carry the field are answered otherwise:
--   new-value     the filter item of field_name comes back with value and HasNewValue
--   lookup-parts  the Lookup item of field_name is answered with value "keys|codes|captions", each list
--                 ";"-separated
CREATE TABLE dv_filter_switch (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('new-value', 'lookup-parts')),
    field_name TEXT NOT NULL,
    value TEXT NOT NULL,
    times INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE item_group (
    id INTEGER PRIMARY KEY,
    parent_id INTEGER REFERENCES item_group(id),
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    is_leaf TEXT NOT NULL
);
INSERT INTO item_group (id, parent_id, code, name, is_leaf) VALUES
    (1, NULL, 'BLAGO', 'Blago', '0'),
    (2, NULL, 'STORITVE', 'Storitve', '0'),
    (3, NULL, 'MATERIAL', 'Potrošni material', '1'),
    (11, 1, 'VIJACNO', 'Vijačno blago', '0'),
    (12, 1, 'ORODJE', 'Ročno orodje', '1'),
    (111, 11, 'VIJAKI', 'Vijaki', '1'),
    (112, 11, 'MATICE', 'Matice', '1'),
    (21, 2, 'SVETOVANJE', 'Svetovanje', '1'),
    (22, 2, 'MONTAZA', 'Montaža', '1');

INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (21, 15, 'SKUPINE_ARTIKLOV', 'Skupine artiklov', 'Drevo skupin artiklov', 2, 7);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (21, 21, 15, 'SKUPINE_ARTIKLOV', 'Skupine artiklov', 'Skupine artiklov v drevesu', 2, '0');
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, TreePositionField, TreeIsLeafField, TreeNodeImgIndex, TreeLeafImgIndex,
                    TreeNodeSelIndex, NavigatorButtons) VALUES
    (21, 15, 'SKUPINE_ARTIKLOV', 'Skupine artiklov', 'item_group', '1', '2', 'SkupinaId', 'Sifra;Naziv', 'Sifra',
     'NadrejenaId', 'JeList', 46, 44, 47, 'First;Prior;Next;Last;Refresh');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, Description, ksSfkId, ksEditTabId, DisplayWidth, Visible, VisibleAllowed, IsKey, ReadOnlyField, DisplayFormat, EditFormat, EditMask, PickList, PickValues, FSum, FGroupBy, IsFilter, FilterVisible, FilterEnabled, NegationAllowed, Negation, EmptyAllowed, RangeValueAllowed, MultiValue, Value_Obligatory, ParentField, Localizable, TextAfter, GridEditAllowed, DefaultValue) VALUES
    (210, 21, 'SkupinaId', 'SkupinaId', 10, 10, '1', 'Id', 'Id', 'Id', NULL, 2, NULL, 6, '0', '1', '1', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1', '1', '0', '1', '1', '0', '0', NULL, '0', NULL, '0', NULL),
    (211, 21, 'NadrejenaId', 'NadrejenaId', 20, 20, '1', 'Nadrejena', 'Nadrejena', 'Nadrejena', NULL, 2, NULL, 6, '0', '1', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1', '1', '0', '1', '1', '0', '0', NULL, '0', NULL, '0', NULL),
    (212, 21, 'Sifra', 'Sifra', 30, 30, '0', 'Šifra', 'Šifra', 'Šifra', NULL, 1, NULL, 12, '1', '1', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '1', '1', '1', '1', '0', '1', '1', '1', '0', NULL, '0', NULL, '0', NULL),
    (213, 21, 'Naziv', 'Naziv', 40, 40, '0', 'Naziv', 'Naziv', 'Naziv', NULL, 1, NULL, 30, '1', '1', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '1', '1', '1', '1', '0', '1', '1', '1', '0', NULL, '0', NULL, '0', NULL),
    (214, 21, 'JeList', 'JeList', 50, 50, '1', 'List', 'List', 'List', NULL, 1, NULL, 4, '0', '1', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1', '1', '0', '1', '1', '0', '0', NULL, '0', NULL, '0', NULL);
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (41, 21, NULL, 21, NULL, NULL, NULL, 'Skupine artiklov', 1, '0', '0', '0', '2', '1', NULL, '0', NULL, '1');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (21, 'SELECT id AS SkupinaId, parent_id AS NadrejenaId, code AS Sifra, name AS Naziv, is_leaf AS JeList
         FROM item_group');
-- The archive's year 2024 keeps the item groups of that year.
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (560, 56, 1, 'Skupine artiklov', 'Item groups', 21, 21, 15, '1', NULL, NULL, NULL, NULL);

-- The invoice status is a lookup whose texts the grid request asks for along with its rows.
INSERT INTO dv_lookup_source (ksSfkId, table_name, key_column, alias_column, caption_column) VALUES
    (1003, 'ksObjectStatus', 'ksObjectStatusId', 'Code', 'Caption');

-- A partner's invoices below the partners: the detail view carries the partner its connection names.
UPDATE dv_view_query SET sql = 'SELECT i.id AS RacunId, i.number AS Stevilka, i.partner_id AS PartnerId,
             i.issued AS DatumIzdaje,
             COALESCE((SELECT ROUND(SUM(l.quantity * l.price), 2) FROM invoice_line l WHERE l.invoice_id = i.id), 0)
                 AS Znesek
         FROM invoice i' WHERE ksViewId = 6;
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, Description, ksSfkId, ksEditTabId, DisplayWidth, Visible, VisibleAllowed, IsKey, ReadOnlyField, DisplayFormat, EditFormat, EditMask, PickList, PickValues, FSum, FGroupBy, IsFilter, FilterVisible, FilterEnabled, NegationAllowed, Negation, EmptyAllowed, RangeValueAllowed, MultiValue, Value_Obligatory, ParentField, Localizable, TextAfter, GridEditAllowed, DefaultValue) VALUES
    (46, 6, 'PartnerId', 'PartnerId', 15, 15, '1', 'Partner', 'Partner', 'Partner', NULL, 2, NULL, 6, '0', '1', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1', '1', '0', '1', '1', '0', '0', NULL, '0', NULL, '0', NULL);

-- The invoices' partner and status filters take one value each, so that their captions read as the value.
UPDATE ksViewSpec SET RangeValueAllowed = '0' WHERE ksViewSpecId IN (17, 23);
