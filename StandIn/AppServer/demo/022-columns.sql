-- The layouts as a translatable list (the translation mode's view of ksLayout): their captions and the
-- column and filter captions they rename.
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, IsFixedSQL) VALUES
    (41, 1, 'POGLEDI_LAYOUT', 'Pogledi mrež', 'ksLayout', '1', '0', 'ksLayoutId', 'Caption', 'Code', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption,
                        DisplayLabel, EditDisplayLabel, ksSfkId, DisplayWidth, Visible, ReadOnlyField, Localizable) VALUES
    (4101, 41, 'ksLayoutId', 'ksLayoutId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 6, '0', '0', '0'),
    (4102, 41, 'Caption', 'Caption', 20, 20, '0', 'Naziv', 'Naziv', 'Naziv', 1, 40, '1', '0', '1'),
    (4103, 41, 'Diff_DisplayLabel', 'Diff_DisplayLabel', 30, 30, '0', 'Nazivi stolpcev', 'Nazivi stolpcev',
     'Nazivi stolpcev', 2, 40, '1', '0', '1'),
    (4104, 41, 'Diff_Caption', 'Diff_Caption', 40, 40, '0', 'Nazivi filtrov', 'Nazivi filtrov', 'Nazivi filtrov', 2,
     40, '1', '0', '1');
