-- The report templates on the local metadata view of the report definitions (view 56 over ksReport): the
-- definitions of the rich-text template reports with their sections as documents ("Uredi" opens the
-- document editor). A save writes the sections back into ksReport, whose row version moves, so that the
-- clients' cache refresh after the save brings the new template.
INSERT OR IGNORE INTO ksSfk (ksSfkId, Code, Caption, TextLength, LinkedToTable, SortList, KeyValueNotAlwaysExists) VALUES
    (2050, 'BLOB', 'Obogaten dokument, strnjen', 4000, '0', '0', '0');

INSERT INTO ksObject (ksObjectId, ksViewId, Code, Caption, ksImageIndexId, EditButtons) VALUES
    (11101, 56, 'PREDLOGA_POROCILA', 'Predloga poročila', 8, 'E');
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, Default_ksObjectId, PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, NavigatorButtons, EditMinWidth, EditMinHeight) VALUES
    (56, 15, 'PREDLOGE_POROCIL', 'Predloge poročil', 'ksReport', '1', '0', 11101, 'ksReportId', 'Caption', 'Code', '0', 'E', 'Predloga poročila {Caption}', 'Nova predloga poročila', 'FPNLER', 720, 560);
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (11101, 56, 'PREDLOGA', 'Predloga', 1, '0', '1', '0', '0', '0', '0', '0'),
    (11102, 56, 'PLASTI', 'Plasti', 2, '0', '1', '0', '0', '0', '0', '0');
-- The definition's own columns are shown, not edited: the templates are what this view changes. The page
-- settings travel for the editor's page.
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, EditEnabled, MemoLines, Visible, VisibleAllowed, ReadOnlyField) VALUES
    (1110100, 56, 'ksReportId', 'ksReportId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 11101, 6, '6', '0', '1', '0', NULL, '0', '1', '1'),
    (1110101, 56, 'ksViewId', 'ksViewId', 20, 20, '1', 'Pogled', 'Pogled', 'Pogled', 2, 11101, 6, '6', '1', '0', '0', NULL, '1', '1', '1'),
    (1110102, 56, 'Code', 'Code', 30, 30, '1', 'Šifra', 'Šifra', 'Šifra', 1, 11101, 16, '20', '1', '0', '0', NULL, '1', '1', '1'),
    (1110103, 56, 'Caption', 'Caption', 40, 40, '1', 'Naziv', 'Naziv', 'Naziv', 1, 11101, 30, '40', '1', '0', '0', NULL, '1', '1', '1'),
    (1110104, 56, 'ReportType', 'ReportType', 50, 50, '1', 'Vrsta', 'Vrsta', 'Vrsta', 1, 11101, 4, '4', '0', '0', '0', NULL, '0', '1', '1'),
    (1110105, 56, 'PaperSize', 'PaperSize', 60, 60, '1', 'Papir', 'Papir', 'Papir', 1, 11101, 6, '6', '0', '0', '0', NULL, '0', '1', '1'),
    (1110106, 56, 'LeftMargin', 'LeftMargin', 70, 70, '1', 'Levi rob', 'Levi rob', 'Levi rob', 2, 11101, 4, '4', '0', '0', '0', NULL, '0', '1', '1'),
    (1110107, 56, 'RightMargin', 'RightMargin', 80, 80, '1', 'Desni rob', 'Desni rob', 'Desni rob', 2, 11101, 4, '4', '0', '0', '0', NULL, '0', '1', '1'),
    (1110108, 56, 'Landscape', 'Landscape', 90, 90, '1', 'Ležeče', 'Ležeče', 'Ležeče', 1, 11101, 2, '2', '0', '0', '0', NULL, '0', '1', '1'),
    (1110110, 56, 'RT_FirstPageHeader', 'RT_FirstPageHeader', 110, 110, '1', 'Glava prve strani', 'Glava prve strani', 'Glava prve strani', 2050, 11101, 60, '60', '1', '0', '1', 2, '0', '1', '0'),
    (1110111, 56, 'RT_PageHeader', 'RT_PageHeader', 120, 120, '1', 'Glava strani', 'Glava strani', 'Glava strani', 2050, 11101, 60, '60', '1', '0', '1', 2, '0', '1', '0'),
    (1110112, 56, 'RT_Summary', 'RT_Summary', 130, 130, '1', 'Telo', 'Telo', 'Telo', 2050, 11101, 60, '60', '1', '0', '1', 6, '0', '1', '0'),
    (1110113, 56, 'RT_PageFooter', 'RT_PageFooter', 140, 140, '1', 'Noga strani', 'Noga strani', 'Noga strani', 2050, 11101, 60, '60', '1', '0', '1', 2, '0', '1', '0'),
    (1110114, 56, 'RT_Address', 'RT_Address', 150, 150, '1', 'Noga prve strani', 'Noga prve strani', 'Noga prve strani', 2050, 11101, 60, '60', '1', '0', '1', 2, '0', '1', '0'),
    (1110115, 56, 'SecondPageFooter', 'SecondPageFooter', 160, 160, '1', 'Noga druge strani', 'Noga druge strani', 'Noga druge strani', 2050, 11101, 60, '60', '1', '0', '1', 2, '0', '1', '0'),
    (1110116, 56, 'RT_LayerHeader', 'RT_LayerHeader', 170, 170, '1', 'Plast glave', 'Plast glave', 'Plast glave', 2050, 11102, 60, '60', '1', '0', '1', 3, '0', '1', '0'),
    (1110117, 56, 'RT_LayerFooter', 'RT_LayerFooter', 180, 180, '1', 'Plast noge', 'Plast noge', 'Plast noge', 2050, 11102, 60, '60', '1', '0', '1', 3, '0', '1', '0');
-- The template reports (8).
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (56, 'SELECT * FROM ksReport WHERE ReportType = ''8'' ORDER BY ksViewId, FOrder, ksReportId');
-- Only the sections are written.
INSERT INTO dv_view_table_column (ksViewId, SQLFieldName, column_name)
    SELECT 56, SQLFieldName, SQLFieldName FROM ksViewSpec WHERE ksViewId = 56 AND ksSfkId = 2050;

-- The screen under "Pripomočki".
INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (11101, 15, 'PREDLOGE_POROCIL', 'Predloge poročil', 'Predloge obogatenih poročil in njihove sekcije', 8, 22);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (11101, 11101, 15, 'PREDLOGE_POROCIL', 'Predloge poročil', 'Predloge obogatenih poročil in njihove sekcije', 8, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (11101, 11101, NULL, 56, NULL, NULL, NULL, 'Predloge poročil', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '1');
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (11101, 300, 22, 'Predloge poročil', 'Report templates', 11101, 11101, 15, '1', NULL, NULL, NULL, NULL);
