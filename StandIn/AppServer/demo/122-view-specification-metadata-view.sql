-- The metadata view of the view specifications, by the number the program knows it by (3; the invoices'
-- view is 30): an administrator's "Pokaži vse podatke stolpca" opens a column's record on its form, and a
-- translation session translates a field's captions through it.
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, EditMinWidth, EditMinHeight) VALUES
    (3, 1, 'POLJA_POGLEDOV', 'Polja pogledov', 'ksViewSpec', '1', '0', 'ksViewSpecId', 'FieldName', 'FieldName', '0',
     'OK;CANCEL', 'Polje [FieldName]', 'Novo polje', 520, 300);
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (300, 3, 'POLJE', 'Polje', 1, '0', '1', '0', '0', '0', '0', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible,
                        IsKey, Visible, ReadOnlyField, Localizable) VALUES
    (301, 3, 'ksViewSpecId', 'ksViewSpecId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 300, 6, '6', '1', '1', '1', '1', '0'),
    (302, 3, 'ksViewId', 'ksViewId', 20, 20, '1', 'Pogled', 'Pogled', 'Pogled', 2, 300, 6, '6', '1', '0', '1', '1', '0'),
    (303, 3, 'FieldName', 'FieldName', 30, 30, '1', 'Ime polja', 'Ime polja', 'Ime polja', 1, 300, 30, '30', '1', '0', '1', '1', '0'),
    (304, 3, 'Caption', 'Caption', 40, 40, '1', 'Naziv', 'Naziv', 'Naziv', 1, 300, 40, '40', '1', '0', '1', '1', '1'),
    (305, 3, 'DisplayLabel', 'DisplayLabel', 50, 50, '1', 'Naslov stolpca', 'Naslov stolpca', 'Naslov stolpca', 1, 300, 40, '40', '1', '0', '1', '1', '1'),
    (306, 3, 'EditDisplayLabel', 'EditDisplayLabel', 60, 60, '1', 'Napis na obrazcu', 'Napis na obrazcu', 'Napis na obrazcu', 1, 300, 40, '40', '1', '0', '1', '1', '1'),
    (307, 3, 'InsertLine', 'InsertLine', 70, 70, '1', 'Vrstica pred poljem', 'Vrstica pred poljem', 'Vrstica pred poljem', 1, 300, 40, '40', '1', '0', '1', '1', '1'),
    (308, 3, 'TextAfter', 'TextAfter', 80, 80, '1', 'Besedilo za poljem', 'Besedilo za poljem', 'Besedilo za poljem', 1, 300, 40, '40', '1', '0', '1', '1', '1'),
    (309, 3, 'Description', 'Description', 90, 90, '1', 'Namig', 'Namig', 'Namig', 1, 300, 40, '40', '1', '0', '1', '1', '1'),
    (310, 3, 'PickList', 'PickList', 100, 100, '1', 'Izbire', 'Izbire', 'Izbire', 1, 300, 40, '40', '1', '0', '1', '1', '1');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (3, 'SELECT ksViewSpecId, ksViewId, FieldName, Caption, DisplayLabel, EditDisplayLabel, InsertLine, TextAfter, Description,
            PickList FROM ksViewSpec');
