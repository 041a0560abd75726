-- The invoices and payment orders show their status by its caption: the grids' queries bring the caption
-- of the row's status beside its id. The id stays in every row for the status filter, the activities and
-- the status constraints; the lists that showed the id show the caption in its place. The grouped layouts
-- keep grouping by the id.
UPDATE dv_view_query SET sql = replace(sql, 'i.status_id AS ksObjectStatusId',
        'i.status_id AS ksObjectStatusId,
             (SELECT s.Caption FROM ksObjectStatus s WHERE s.ksObjectStatusId = i.status_id) AS StatusNaziv')
 WHERE ksViewId = 30;
UPDATE dv_view_query SET sql = replace(sql, 'status_id AS ksObjectStatusId FROM payment_order',
        'status_id AS ksObjectStatusId,
             (SELECT s.Caption FROM ksObjectStatus s WHERE s.ksObjectStatusId = payment_order.status_id) AS StatusNaziv
         FROM payment_order')
 WHERE ksViewId = 5;
-- Read-only grid columns, on no tab of the record forms.
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, Description, ksSfkId, ksEditTabId, DisplayWidth, Visible,
                        VisibleAllowed, IsKey, ReadOnlyField, DisplayFormat, EditFormat, EditMask, PickList, PickValues,
                        FSum, FGroupBy, IsFilter, FilterVisible, FilterEnabled, NegationAllowed, Negation, EmptyAllowed,
                        RangeValueAllowed, MultiValue, Value_Obligatory, ParentField, Localizable, TextAfter,
                        GridEditAllowed, DefaultValue) VALUES
    (12200, 30, 'StatusNaziv', 'StatusNaziv', 91, 991, '0', 'Status', 'Status', 'Status', NULL, 1, NULL, 12, '1', '1',
     '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1', '1', '0', '1', '1', '0', '0', NULL, '0', NULL,
     '0', NULL),
    (12201, 5, 'StatusNaziv', 'StatusNaziv', 111, 1111, '0', 'Status', 'Status', 'Status', NULL, 1, NULL, 14, '1', '1',
     '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1', '1', '0', '1', '1', '0', '0', NULL, '0', NULL,
     '0', NULL);
UPDATE ksLayout
   SET Diff_DisplayLabel = trim(replace(char(10) || Diff_DisplayLabel || char(10), char(10) || 'ksObjectStatusId=Status' || char(10),
                                        char(10) || 'StatusNaziv=Status' || char(10)), char(10)),
       Diff_DisplayWidth = COALESCE(Diff_DisplayWidth || char(10), '') || 'StatusNaziv=' || CASE ksViewId WHEN 30 THEN 12 ELSE 14 END
 WHERE ksViewId IN (30, 5) AND instr(COALESCE(Diff_FGroupBy, ''), 'ksObjectStatusId') = 0
   AND instr(char(10) || Diff_DisplayLabel || char(10), char(10) || 'ksObjectStatusId=Status' || char(10)) > 0;
