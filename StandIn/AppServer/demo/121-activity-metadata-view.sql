-- The metadata view of the object activities, by the number the program knows it by (38): an
-- administrator's "Pokaži vse podatke aktivnosti" opens an activity's record on its form, and a translation
-- session translates an activity's caption through it.
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, EditMinWidth, EditMinHeight) VALUES
    (38, 1, 'AKTIVNOSTI', 'Aktivnosti objektov', 'ksObjectActivity', '1', '0', 'ksObjectActivityId', 'Caption', 'Code', '0',
     'OK;CANCEL', 'Aktivnost [Caption]', 'Nova aktivnost', 520, 300);
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (3800, 38, 'AKTIVNOST', 'Aktivnost', 1, '0', '1', '0', '0', '0', '0', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible,
                        IsKey, Visible, ReadOnlyField, Localizable) VALUES
    (3801, 38, 'ksObjectActivityId', 'ksObjectActivityId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 3800, 6, '6', '1', '1', '1', '1', '0'),
    (3802, 38, 'Code', 'Code', 20, 20, '1', 'Šifra', 'Šifra', 'Šifra', 1, 3800, 20, '20', '1', '0', '1', '1', '0'),
    (3803, 38, 'Caption', 'Caption', 30, 30, '1', 'Naziv', 'Naziv', 'Naziv', 1, 3800, 40, '40', '1', '0', '1', '1', '1'),
    (3804, 38, 'Hint', 'Hint', 40, 40, '0', 'Namig', 'Namig', 'Namig', 1, 3800, 40, '40', '1', '0', '1', '1', '1');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (38, 'SELECT ksObjectActivityId, Code, Caption, Hint FROM ksObjectActivity');
