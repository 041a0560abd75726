-- "Izdelaj dokument" in the invoices' record menu makes the document of the report the row names, for the
-- object the row stands for (a workflow step's fields): each invoice names "Račun" and itself.
UPDATE dv_view_query SET sql = replace(sql, 'i.status_id AS ksObjectStatusId',
                                       'i.status_id AS ksObjectStatusId, 1 AS DocCreate_ksReportId, i.id AS Instance_PositionId')
 WHERE ksViewId = 30;
-- The fields travel with every load and stay out of sight.
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, Description, ksSfkId, ksEditTabId, DisplayWidth, Visible,
                        VisibleAllowed, IsKey, ReadOnlyField, DisplayFormat, EditFormat, EditMask, PickList, PickValues,
                        FSum, FGroupBy, IsFilter, FilterVisible, FilterEnabled, NegationAllowed, Negation, EmptyAllowed,
                        RangeValueAllowed, MultiValue, Value_Obligatory, ParentField, Localizable, TextAfter,
                        GridEditAllowed, DefaultValue) VALUES
    (11700, 30, 'DocCreate_ksReportId', 'DocCreate_ksReportId', 990, 990, '1', 'Poročilo dokumenta', 'Poročilo dokumenta',
     'Poročilo dokumenta', NULL, 2, NULL, 6, '0', '0', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1',
     '1', '0', '1', '1', '0', '0', NULL, '0', NULL, '0', NULL),
    (11701, 30, 'Instance_PositionId', 'Instance_PositionId', 991, 991, '1', 'Zapis dokumenta', 'Zapis dokumenta',
     'Zapis dokumenta', NULL, 2, NULL, 6, '0', '0', '0', '1', NULL, NULL, NULL, NULL, NULL, '0', '0', '0', '0', '1',
     '1', '0', '1', '1', '0', '0', NULL, '0', NULL, '0', NULL);
