-- Moving rows and opening groups: the item groups keep their order in a field of their own, which requests
-- 16, 17 and 134 renumber; the invoices get a grouping tree by partner and status; the grouped layouts list
-- their columns; and views whose rows the server forbids changing.

-- The order field of a view is the one whose specification says IsSortField "1"; the move requests write
-- only that column.
ALTER TABLE ksViewSpec ADD COLUMN IsSortField CHAR(1);
ALTER TABLE item_group ADD COLUMN ord INTEGER;
UPDATE item_group SET ord = CASE id
    WHEN 1 THEN 1 WHEN 2 THEN 2 WHEN 3 THEN 3 WHEN 11 THEN 1 WHEN 12 THEN 2 WHEN 111 THEN 1 WHEN 112 THEN 2
    WHEN 21 THEN 1 WHEN 22 THEN 2 ELSE id END;
-- A few levels of children more under "Storitve" and "Vijaki".
INSERT INTO item_group (id, parent_id, code, name, is_leaf, ord) VALUES
    (23, 2, 'SERVIS', 'Servis', '0', 3),
    (231, 23, 'SERVIS_NAPRAV', 'Servis naprav', '1', 1),
    (232, 23, 'SERVIS_VOZIL', 'Servis vozil', '1', 2),
    (233, 23, 'SERVIS_TERENSKI', 'Terenski servis', '1', 3);
UPDATE item_group SET is_leaf = '0' WHERE id = 111;
INSERT INTO item_group (id, parent_id, code, name, is_leaf, ord) VALUES
    (1111, 111, 'VIJAKI_LES', 'Vijaki za les', '1', 1),
    (1112, 111, 'VIJAKI_KOVINA', 'Vijaki za kovino', '1', 2);
UPDATE dv_view_query SET sql = 'SELECT id AS SkupinaId, parent_id AS NadrejenaId, code AS Sifra, name AS Naziv,
             is_leaf AS JeList, ord AS VrstniRed
         FROM item_group' WHERE ksViewId = 21;
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, Description, ksSfkId, ksEditTabId, DisplayWidth, Visible, VisibleAllowed, IsKey, ReadOnlyField, DisplayFormat, EditFormat, EditMask, PickList, PickValues, FSum, FGroupBy, IsFilter, FilterVisible, FilterEnabled, NegationAllowed, Negation, EmptyAllowed, RangeValueAllowed, MultiValue, Value_Obligatory, ParentField, Localizable, TextAfter, GridEditAllowed, DefaultValue, IsSortField) VALUES
    (215, 21, 'VrstniRed', 'VrstniRed', 45, 45, '1', 'Vrstni red', 'Vrstni red', 'Vrstni red', NULL, 2, NULL, 10, '1', '1', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1', '1', '0', '1', '1', '0', '0', NULL, '0', NULL, '0', NULL, '1');
UPDATE ksView SET SortFieldActive = 'VrstniRed', SortFieldDescending = '0' WHERE ksViewId = 21;
CREATE TABLE dv_view_order_column (
    ksViewId INTEGER PRIMARY KEY,
    column_name TEXT NOT NULL
);
INSERT INTO dv_view_order_column (ksViewId, column_name) VALUES (21, 'ord');
INSERT OR IGNORE INTO dv_view_table_column (ksViewId, SQLFieldName, column_name) VALUES (21, 'VrstniRed', 'ord');

-- Views whose rows the server forbids changing: their loads say so ("##FrameDisabled##") and deletes, mass
-- settings and moves of their rows are refused.
CREATE TABLE dv_view_rows_locked (ksViewId INTEGER PRIMARY KEY);

-- The invoices as a grouping tree by partner and status.
INSERT INTO ksLayout (ksLayoutId, ksViewId, Code, Caption, Print_Caption, IsDefault, IsSystem, kusUserId, ApplyFilterValues,
                      Print_Landscape, Diff_FSum, Diff_FGroupBy, Diff_DisplayWidth, DisplayType, Print_SummaryText,
                      Print_GroupByFooterText) VALUES
    (3501, 30, 'PO_PARTNERJU_DREVO', 'Računi po partnerju in statusu - drevo', 'Računi po partnerju in statusu', '0', '1',
     NULL, '0', '0', 'Znesek=1', 'NazivPartnerja=1
ksObjectStatusId=1', NULL, '4', NULL, NULL);

-- The grouped layouts list their columns as every saved layout does, so their titles are the captions; the
-- group fields come first, in their grouping order, as a user arranges a grouped list: the compressed
-- display shows its groups in the column of the first level.
UPDATE ksLayout SET Diff_DisplayLabel = (
    SELECT group_concat(FieldName || '=' || DisplayLabel, char(10)) FROM (
        SELECT s.FieldName, s.DisplayLabel,
               instr(char(10) || ksLayout.Diff_FGroupBy || char(10), char(10) || s.FieldName || '=') AS grouped
        FROM ksViewSpec s
        WHERE s.ksViewId = ksLayout.ksViewId AND s.Visible = '1'
        ORDER BY CASE WHEN grouped > 0 THEN grouped ELSE 1000000 END, s.FOrder, s.ksViewSpecId))
WHERE ksLayoutId IN (2701, 2702, 2703, 2704, 3501) AND COALESCE(Diff_DisplayLabel, '') = '';
UPDATE ksLayout SET Diff_DisplayWidth = (
    SELECT group_concat(FieldName || '=' || DisplayWidth, char(10)) FROM (
        SELECT s.FieldName, s.DisplayWidth FROM ksViewSpec s
        WHERE s.ksViewId = ksLayout.ksViewId AND s.Visible = '1' ORDER BY s.FOrder, s.ksViewSpecId))
WHERE ksLayoutId IN (2703, 2704, 3501) AND COALESCE(Diff_DisplayWidth, '') = '';
