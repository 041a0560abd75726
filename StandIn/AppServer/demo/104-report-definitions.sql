-- Report definitions on a view of their own, "Definicije izpisov": one band report of the invoices kept as
-- RTF bands, the activity that converts it into a new rich-text report definition (kind "8") and the one that
-- takes the converted twin's sections back into it. The bands open in the editor with the invoices' template
-- items.
INSERT OR IGNORE INTO ksSfk (ksSfkId, Code, Caption, TextLength, LinkedToTable, SortList, KeyValueNotAlwaysExists) VALUES
    (2048, 'TEXT', 'Obogateno besedilo, strnjeno', 4000, '0', '0', '0'),
    (2024, 'TEXT', 'Dokument', 4000, '0', '0', '0'),
    (89, 'TEXT', 'Besedilo v stalni pisavi', 1000, '0', '0', '0');

CREATE TABLE demo_report_def (
    ksReportId INTEGER PRIMARY KEY, ksViewId INTEGER, Code TEXT, Caption TEXT, ReportType TEXT, ExcelFormPrint TEXT,
    Address TEXT, PageHeader TEXT, PageFooter TEXT, FirstPageHeader TEXT, Body TEXT,
    Address_Plain TEXT, PageHeader_Plain TEXT, PageFooter_Plain TEXT, FirstPageHeader_Plain TEXT, Body_Plain TEXT,
    RT_Summary TEXT, RT_PageHeader TEXT, RT_FirstPageHeader TEXT, RT_PageFooter TEXT, RT_Address TEXT, SecondPageFooter TEXT,
    RT_Summary_Plain TEXT, RT_PageHeader_Plain TEXT, RT_FirstPageHeader_Plain TEXT, RT_PageFooter_Plain TEXT,
    RT_Address_Plain TEXT, SecondPageFooter_Plain TEXT, TemplateFile BLOB, TemplateFileName TEXT
);
INSERT INTO demo_report_def (ksReportId, ksViewId, Code, Caption, ReportType, ExcelFormPrint, Address, PageHeader, PageFooter,
                             FirstPageHeader, Body, Address_Plain, PageHeader_Plain, PageFooter_Plain, FirstPageHeader_Plain,
                             Body_Plain) VALUES
    (1, 30, 'RACUN_PASOVNI', 'Račun (pasovni)', '1', '0',
     '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 {\b \''a7field:Partner\''a7}\par \''a7field:Ulica\''a7\par \''a7field:Kraj\''a7}',
     '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs16 Sorvel Demo d.o.o., Ljubljana}',
     '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs16 Stran \''a7PageNumber:Stran: &P/&C\''a7}',
     '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs28 {\b Ra\u269?un \''a7field:Stevilka\''a7}\par\fs20 Datum: \''a7field:DatumIzdaje\''a7}',
     '{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Spo\u353?tovani,\par po\u353?iljamo vam ra\u269?un za dobavljeno blago.\par \''a7table:Postavke na ra\u269?unu:Ra\u269?un nima postavk:Postavke\''a7\par Znesek za pla\u269?ilo: {\b \''a7field:Znesek\''a7}}',
     '§field:Partner§ §field:Ulica§ §field:Kraj§', 'Sorvel Demo d.o.o., Ljubljana', 'Stran §PageNumber:Stran: &P/&C§',
     'Račun §field:Stevilka§ Datum: §field:DatumIzdaje§',
     'Spoštovani, pošiljamo vam račun za dobavljeno blago. §table:Postavke na računu:Račun nima postavk:Postavke§ Znesek za plačilo: §field:Znesek§');

INSERT INTO ksObject (ksObjectId, ksViewId, Code, Caption, ksImageIndexId, EditButtons) VALUES
    (10401, 10401, 'DEFINICIJA_IZPISA', 'Definicija izpisa', 8, 'IEDC');
INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, Default_ksObjectId, PrimaryIndexFields, CaptionFields, CodeField, IsFixedSQL, EditButtons, EditTitle, EditInsertTitle, NavigatorButtons, EditMinWidth, EditMinHeight) VALUES
    (10401, 15, 'DEFINICIJE_IZPISOV', 'Definicije izpisov', 'demo_report_def', '1', '0', 10401, 'ksReportId', 'Caption', 'Code', '0', 'IEDC', 'Definicija izpisa {Caption}', 'Nova definicija izpisa', 'FPNLIDER', 760, 600);
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (10401, 10401, 'DEFINICIJA', 'Definicija', 1, '0', '1', '0', '0', '0', '0', '0'),
    (10402, 10401, 'RV', 'Obogateni izpis', 2, '0', '1', '0', '0', '0', '0', '0');
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, InsertLine, Description, EditEnabled, PickValues, PickList, MemoLines, Visible, VisibleAllowed, ReadOnlyField) VALUES
    (1040100, 10401, 'ksReportId', 'ksReportId', 10, 10, '1', 'Id', 'Id', 'Id', 2, 10401, 6, '6', '0', '1', NULL, NULL, NULL, NULL, NULL, NULL, '0', '1', '1'),
    (1040101, 10401, 'ksViewId', 'ksViewId', 20, 20, '1', 'Pogled', 'Pogled', 'Pogled', 2, 10401, 6, '6', '1', '0', NULL, NULL, '1', NULL, NULL, NULL, '0', '1', '0'),
    (1040102, 10401, 'Code', 'Code', 30, 30, '1', 'Šifra', 'Šifra', 'Šifra', 1, 10401, 20, '20', '1', '0', NULL, NULL, '1', NULL, NULL, NULL, '1', '1', '0'),
    (1040103, 10401, 'Caption', 'Caption', 40, 40, '1', 'Naziv', 'Naziv', 'Naziv', 1, 10401, 40, '40', '1', '0', NULL, NULL, '1', NULL, NULL, NULL, '1', '1', '0'),
    (1040104, 10401, 'ReportType', 'ReportType', 50, 50, '1', 'Vrsta', 'Vrsta', 'Vrsta', 1, 10401, 4, '4', '1', '0', NULL, NULL, '1', NULL, NULL, NULL, '1', '1', '0'),
    (1040105, 10401, 'ExcelFormPrint', 'ExcelFormPrint', 60, 60, '1', 'Predloga Word', 'Predloga Word', 'Predloga Word', 1, 10401, 4, '4', '0', '0', NULL, NULL, '1', NULL, NULL, NULL, '0', '1', '0'),
    (1040106, 10401, 'FirstPageHeader', 'FirstPageHeader', 70, 70, '1', 'Glava prve strani', 'Glava prve strani', 'Glava prve strani', 2048, 10401, 56, '56', '1', '0', 'Pasovi', NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040107, 10401, 'Address', 'Address', 80, 80, '1', 'Naslov', 'Naslov', 'Naslov', 2048, 10401, 56, '56', '1', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040108, 10401, 'Body', 'Body', 90, 90, '1', 'Telo', 'Telo', 'Telo', 2048, 10401, 56, '56', '1', '0', NULL, NULL, '1', NULL, NULL, '3', '0', '1', '0'),
    (1040109, 10401, 'PageHeader', 'PageHeader', 100, 100, '1', 'Glava strani', 'Glava strani', 'Glava strani', 2048, 10401, 56, '56', '1', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040110, 10401, 'PageFooter', 'PageFooter', 110, 110, '1', 'Noga strani', 'Noga strani', 'Noga strani', 2048, 10401, 56, '56', '1', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040111, 10401, 'RT_Summary', 'RT_Summary', 200, 200, '1', 'Vsebina', 'Vsebina', 'Vsebina', 2024, 10402, 60, '60', '1', '0', NULL, NULL, '1', NULL, NULL, '8', '0', '1', '0'),
    (1040112, 10401, 'RT_PageHeader', 'RT_PageHeader', 210, 210, '1', 'Glava strani', 'Glava strani', 'Glava strani', 2024, 10402, 60, '60', '1', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040113, 10401, 'RT_PageFooter', 'RT_PageFooter', 220, 220, '1', 'Noga strani', 'Noga strani', 'Noga strani', 2024, 10402, 60, '60', '1', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040114, 10401, 'RT_FirstPageHeader', 'RT_FirstPageHeader', 230, 230, '1', 'Glava prve strani', 'Glava prve strani', 'Glava prve strani', 2024, 10402, 60, '60', '0', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040115, 10401, 'RT_Address', 'RT_Address', 240, 240, '1', 'Naslov', 'Naslov', 'Naslov', 2024, 10402, 60, '60', '0', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0'),
    (1040116, 10401, 'SecondPageFooter', 'SecondPageFooter', 250, 250, '1', 'Noga druge strani', 'Noga druge strani', 'Noga druge strani', 2024, 10402, 60, '60', '0', '0', NULL, NULL, '1', NULL, NULL, '2', '0', '1', '0');
-- The plain texts ride along with every section, not shown.
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, EditEnabled, Visible, VisibleAllowed, ReadOnlyField)
    SELECT ksViewSpecId + 50, ksViewId, FieldName || '_Plain', SQLFieldName || '_Plain', FOrder + 1, EditOrder + 1, '1',
           Caption || ' (besedilo)', DisplayLabel, EditDisplayLabel, 89, ksEditTabId, 40, '40', '0', '0', '1', '0', '0', '0'
      FROM ksViewSpec WHERE ksViewId = 10401 AND ksSfkId IN (2048, 2024);
INSERT INTO ksViewSpec (ksViewSpecId, ksViewId, FieldName, SQLFieldName, FOrder, EditOrder, RequiredForLoad, Caption, DisplayLabel, EditDisplayLabel, ksSfkId, ksEditTabId, DisplayWidth, EditDisplayWidth, EditVisible, IsKey, EditEnabled, Visible, VisibleAllowed, ReadOnlyField) VALUES
    (1040190, 10401, 'TemplateFile', 'TemplateFile', 300, 300, '1', 'Predloga', 'Predloga', 'Predloga', 2005, 10401, 30, '30', '0', '0', '1', '0', '0', '0'),
    (1040191, 10401, 'TemplateFileName', 'TemplateFileName', 310, 310, '1', 'Ime predloge', 'Ime predloge', 'Ime predloge', 1, 10401, 30, '30', '0', '0', '1', '0', '0', '0');
INSERT INTO dv_view_query (ksViewId, sql) VALUES
    (10401, 'SELECT * FROM demo_report_def');
INSERT INTO dv_view_table_column (ksViewId, SQLFieldName, column_name)
    SELECT 10401, SQLFieldName, SQLFieldName FROM ksViewSpec WHERE ksViewId = 10401 AND FieldName <> 'ksReportId';

-- The conversions, on the form's activity menu.
INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId,
                              DoBeforeExecute, DoAfterExecute, ShowOnEdit, ShowOnEditView, ShowOnView, ksImageIndexId,
                              SupportsFourEyesPrinciple, ProgCode, Params) VALUES
    (10401, 10401, 10401, 'IZDELAJ_RV', 'Izdelaj RV izpis', 'Iz pasov izpisa naredi novo definicijo obogatenega izpisa', 1, 30,
     '0', '0', '1', '0', '0', 8, '0', 'CREATENEWREPORT', NULL),
    (10402, 10401, 10401, 'PRENESI_RV', 'Prenesi RV izpis', 'Prevzame sekcije pretvorjene definicije "_RV"', 2, 30,
     '0', '0', '1', '0', '0', 8, '0', 'UPGRADEOLDREPORT', NULL);

-- The view's screen under "Pripomočki".
INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (10401, 15, 'DEFINICIJE_IZPISOV', 'Definicije izpisov', 'Pasovni izpisi in njihova pretvorba v obogatene', 8, 21);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (10401, 10401, 15, 'DEFINICIJE_IZPISOV', 'Definicije izpisov', 'Pasovni izpisi in njihova pretvorba v obogatene', 8, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId, Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType, Visible, MasterConnections, FrameMinimized, VisConstraintFields, ShowTabWhenAlone) VALUES
    (10401, 10401, NULL, 10401, NULL, NULL, NULL, 'Definicije izpisov', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, '1');
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId, ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId) VALUES
    (10401, 300, 21, 'Definicije izpisov', 'Report definitions', 10401, 10401, 15, '1', NULL, NULL, NULL, NULL);
