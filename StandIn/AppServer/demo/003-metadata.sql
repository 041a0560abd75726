-- The metadata the client caches. Every row carries kRowVersion, stamped from dv_rowversion on each insert
-- and update; a deleted row leaves a tombstone in dv_metadata_deleted with the version of its deletion. A
-- table's structure version changes only when its columns change (the client then fetches it whole).
-- kRowVersion and the scope column (whose rows a user sees: his language, his own preferences) are the
-- server's; the column kRowVersion never goes to the client.
CREATE TABLE dv_rowversion (id INTEGER PRIMARY KEY CHECK (id = 1), value INTEGER NOT NULL);
INSERT INTO dv_rowversion (id, value) VALUES (1, 0);
CREATE TABLE dv_metadata_table (
    name TEXT PRIMARY KEY,
    pass INTEGER NOT NULL,
    structure_version INTEGER NOT NULL DEFAULT 1,
    scope_column TEXT,
    list_order INTEGER NOT NULL
);
CREATE TABLE dv_metadata_deleted (
    table_name TEXT NOT NULL,
    key_id INTEGER NOT NULL,
    scope TEXT NOT NULL DEFAULT '',
    kRowVersion INTEGER NOT NULL
);
CREATE INDEX dv_metadata_deleted_version ON dv_metadata_deleted (table_name, kRowVersion);
-- The log-in reply reads these two: the highest row version (kept by the triggers) and the time the roles
-- were last recalculated.
INSERT INTO dv_meta (name, value) VALUES ('max_row_version', '0000000000000000'), ('roles_modified', '20240301 07:30:00');

INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksSfk', 1, 1, NULL, 1);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksVariable', 1, 1, NULL, 2);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksDMx', 1, 1, NULL, 3);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksScreen', 1, 1, NULL, 4);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksScreenView', 1, 2, NULL, 5);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksScreenViewReport', 1, 1, NULL, 6);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksScreenViewLayout', 1, 1, NULL, 7);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksScreenViewObjAct', 1, 1, NULL, 8);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksView', 1, 2, NULL, 9);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksLayout', 2, 2, NULL, 10);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksEditTab', 1, 1, NULL, 11);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksEditTabObjAct', 1, 1, NULL, 12);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksViewSpec', 3, 2, NULL, 13);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksObject', 1, 1, NULL, 14);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksReport', 4, 1, NULL, 15);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksObjectStatus', 1, 1, NULL, 16);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksObjectActivity', 1, 1, NULL, 17);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksProgramModule', 1, 1, NULL, 18);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksImageIndex', 1, 1, NULL, 19);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('kusUserPreference', 1, 1, 'kusUserId', 20);
INSERT INTO dv_metadata_table (name, pass, structure_version, scope_column, list_order) VALUES ('ksLocalization', 1, 1, 'LanguageCode', 21);

CREATE TABLE ksSfk (
    ksSfkId INTEGER PRIMARY KEY,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    TableName VARCHAR(100),
    KeyField VARCHAR(100),
    AliasField VARCHAR(100),
    CaptionFields VARCHAR(200),
    PrefixKeyField VARCHAR(100),
    KeyLength INTEGER,
    TextLength INTEGER,
    MaxLength INTEGER,
    ksViewId INTEGER,
    LinkedToTable CHAR(1),
    EditMask VARCHAR(100),
    PickList VARCHAR(500),
    PickValues VARCHAR(500),
    SortList CHAR(1),
    KeyValueNotAlwaysExists CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksSfk_kRowVersion ON ksSfk (kRowVersion);
CREATE TRIGGER ksSfk_ins AFTER INSERT ON ksSfk BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksSfk SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksSfk_upd AFTER UPDATE ON ksSfk WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksSfk SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksSfk_del AFTER DELETE ON ksSfk BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksSfk', OLD.ksSfkId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksVariable (
    ksVariableId INTEGER PRIMARY KEY,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    ValidSince DATETIME,
    ValidThru DATETIME,
    ksSfkId INTEGER,
    FValue VARCHAR(500),
    DateValue DATETIME,
    ImageValue TEXT,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksVariable_kRowVersion ON ksVariable (kRowVersion);
CREATE TRIGGER ksVariable_ins AFTER INSERT ON ksVariable BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksVariable SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksVariable_upd AFTER UPDATE ON ksVariable WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksVariable SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksVariable_del AFTER DELETE ON ksVariable BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksVariable', OLD.ksVariableId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksDMx (
    ksDMxId INTEGER PRIMARY KEY,
    ksProgramModuleId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    Description VARCHAR(500),
    ksImageIndexId INTEGER,
    FOrder INTEGER,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksDMx_kRowVersion ON ksDMx (kRowVersion);
CREATE TRIGGER ksDMx_ins AFTER INSERT ON ksDMx BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksDMx SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksDMx_upd AFTER UPDATE ON ksDMx WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksDMx SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksDMx_del AFTER DELETE ON ksDMx BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksDMx', OLD.ksDMxId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksScreen (
    ksScreenId INTEGER PRIMARY KEY,
    ksDMxId INTEGER,
    ksProgramModuleId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    Hint VARCHAR(500),
    ksImageIndexId INTEGER,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksScreen_kRowVersion ON ksScreen (kRowVersion);
CREATE TRIGGER ksScreen_ins AFTER INSERT ON ksScreen BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreen SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreen_upd AFTER UPDATE ON ksScreen WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreen SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreen_del AFTER DELETE ON ksScreen BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksScreen', OLD.ksScreenId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksScreenView (
    ksScreenViewId INTEGER PRIMARY KEY,
    ksScreenId INTEGER,
    Master_ksScreenViewId INTEGER,
    ksViewId INTEGER,
    ksLayoutId INTEGER,
    Detail_ksViewId INTEGER,
    Detail_ksLayoutId INTEGER,
    Caption VARCHAR(100),
    FOrder INTEGER,
    ScreenViewType CHAR(1),
    isDetail CHAR(1),
    isSubDetail CHAR(1),
    DisplayType CHAR(1),
    Visible CHAR(1),
    MasterConnections VARCHAR(200),
    FrameMinimized CHAR(1),
    AlwaysShowOnLayer VARCHAR(20),
    AlwaysShowDetailTabs VARCHAR(20),
    VisConstraintFields VARCHAR(500),
    ShowTabWhenAlone CHAR(1),
    DetailsFrom_ksScreenViewId INTEGER,
    ksFormId INTEGER,
    GridId VARCHAR(36),
    DefaultReportAvail CHAR(1),
    AvailableReports VARCHAR(200),
    LayoutBtnNotVisible CHAR(1),
    AvailableLayouts VARCHAR(200),
    LayoutsFrom_ksScreenViewId INTEGER,
    KeepFilterAliases VARCHAR(500),
    Independent CHAR(1),
    SynchronizeFilters CHAR(1),
    KeepFilters CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksScreenView_kRowVersion ON ksScreenView (kRowVersion);
CREATE TRIGGER ksScreenView_ins AFTER INSERT ON ksScreenView BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenView SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenView_upd AFTER UPDATE ON ksScreenView WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenView SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenView_del AFTER DELETE ON ksScreenView BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksScreenView', OLD.ksScreenViewId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksScreenViewReport (
    ksScreenViewReportId INTEGER PRIMARY KEY,
    ksScreenViewId INTEGER,
    ksReportId INTEGER,
    FOrder INTEGER,
    DefaultReport CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksScreenViewReport_kRowVersion ON ksScreenViewReport (kRowVersion);
CREATE TRIGGER ksScreenViewReport_ins AFTER INSERT ON ksScreenViewReport BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenViewReport SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenViewReport_upd AFTER UPDATE ON ksScreenViewReport WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenViewReport SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenViewReport_del AFTER DELETE ON ksScreenViewReport BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksScreenViewReport', OLD.ksScreenViewReportId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksScreenViewLayout (
    ksScreenViewLayoutId INTEGER PRIMARY KEY,
    ksScreenViewId INTEGER,
    ksLayoutId INTEGER,
    Caption VARCHAR(100),
    FOrder INTEGER,
    NavigatorButtons VARCHAR(100),
    NavigatorButtonActions VARCHAR(200),
    ExecuteSQLOnStartUp CHAR(1),
    Diff_FilterValue TEXT,
    Diff_FilterVisible TEXT,
    Diff_FilterEnabled TEXT,
    Diff_FilterNegation TEXT,
    Diff_FilterEmptyAllowed TEXT,
    Diff_Caption TEXT,
    Diff_Visible TEXT,
    Diff_RangeValueAllowed TEXT,
    Diff_FilterPurpose TEXT,
    Diff_NegationAllowed TEXT,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksScreenViewLayout_kRowVersion ON ksScreenViewLayout (kRowVersion);
CREATE TRIGGER ksScreenViewLayout_ins AFTER INSERT ON ksScreenViewLayout BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenViewLayout SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenViewLayout_upd AFTER UPDATE ON ksScreenViewLayout WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenViewLayout SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenViewLayout_del AFTER DELETE ON ksScreenViewLayout BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksScreenViewLayout', OLD.ksScreenViewLayoutId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksScreenViewObjAct (
    ksScreenViewObjActId INTEGER PRIMARY KEY,
    ksScreenViewId INTEGER,
    ksObjectActivityId INTEGER,
    FOrder INTEGER,
    ShowOnView CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksScreenViewObjAct_kRowVersion ON ksScreenViewObjAct (kRowVersion);
CREATE TRIGGER ksScreenViewObjAct_ins AFTER INSERT ON ksScreenViewObjAct BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenViewObjAct SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenViewObjAct_upd AFTER UPDATE ON ksScreenViewObjAct WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksScreenViewObjAct SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksScreenViewObjAct_del AFTER DELETE ON ksScreenViewObjAct BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksScreenViewObjAct', OLD.ksScreenViewObjActId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksView (
    ksViewId INTEGER PRIMARY KEY,
    ksProgramModuleId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    MasterTable VARCHAR(100),
    TableType CHAR(1),
    DisplayType CHAR(1),
    ShowHint CHAR(1),
    Hint VARCHAR(500),
    ObjectField VARCHAR(100),
    StatusField VARCHAR(100),
    Default_ksObjectId INTEGER,
    PrimaryIndexFields VARCHAR(200),
    CaptionFields VARCHAR(200),
    CodeField VARCHAR(100),
    IconFields VARCHAR(200),
    IsFixedSQL CHAR(1),
    FixedSQL TEXT,
    SortFieldActive VARCHAR(100),
    SortFieldDescending CHAR(1),
    SortOnTreeIsLeaf CHAR(1),
    TreePositionField VARCHAR(100),
    TreeMemberIdField VARCHAR(100),
    TreeIsLeafField VARCHAR(100),
    TreeNodeImgIndex INTEGER,
    TreeLeafImgIndex INTEGER,
    EditButtons VARCHAR(50),
    EditConfirmations VARCHAR(50),
    UniqueIndex VARCHAR(200),
    RefreshGridOnCloseEdit CHAR(1),
    EditTitle VARCHAR(200),
    EditInsertTitle VARCHAR(200),
    SupportsFourEyesPrinciple CHAR(1),
    NavigatorButtons VARCHAR(100),
    NavigatorButtonActions VARCHAR(200),
    ExecuteSQLOnStartUp CHAR(1),
    Print_Landscape CHAR(1),
    AutoRefreshInterval INTEGER,
    Default_ksReportId INTEGER,
    FormBasedEdit CHAR(1),
    Edit_ksFormId INTEGER,
    EditMinWidth INTEGER,
    EditMinHeight INTEGER,
    Default_PositionId_Field VARCHAR(100),
    Default_ViewId_Field VARCHAR(100),
    ForReviewing CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksView_kRowVersion ON ksView (kRowVersion);
CREATE TRIGGER ksView_ins AFTER INSERT ON ksView BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksView SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksView_upd AFTER UPDATE ON ksView WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksView SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksView_del AFTER DELETE ON ksView BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksView', OLD.ksViewId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksLayout (
    ksLayoutId INTEGER PRIMARY KEY,
    ksViewId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    Print_Caption VARCHAR(200),
    IsDefault CHAR(1),
    IsSystem CHAR(1),
    kusUserId INTEGER,
    IsFixedSQL CHAR(1),
    ApplyFilterValues CHAR(1),
    Default_ReportsFrom INTEGER,
    Default_ActionsFrom INTEGER,
    Default_ActionsFrom_Field VARCHAR(100),
    Print_Landscape CHAR(1),
    SchedulerSettings TEXT,
    RefreshOnViews VARCHAR(200),
    Diff_FSum TEXT,
    Diff_FGroupBy TEXT,
    Diff_AgregateFunction TEXT,
    Diff_DisplayLabel TEXT,
    Diff_DisplayWidth TEXT,
    Diff_FilterValue TEXT,
    Diff_FilterVisible TEXT,
    Diff_FilterEnabled TEXT,
    Diff_FilterNegation TEXT,
    Diff_FilterEmptyAllowed TEXT,
    Diff_FilterPurpose TEXT,
    Diff_NegationAllowed TEXT,
    Diff_DisplayFormat TEXT,
    Diff_Caption TEXT,
    Diff_RangeValueAllowed TEXT,
    Diff_ColorFields TEXT,
    Diff_ExtraSettingsFields TEXT,
    Diff_RequiredFields TEXT,
    Diff_VisConstraintFields TEXT,
    Print_SummaryText VARCHAR(200),
    Print_GroupByFooterText VARCHAR(200),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksLayout_kRowVersion ON ksLayout (kRowVersion);
CREATE TRIGGER ksLayout_ins AFTER INSERT ON ksLayout BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksLayout SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksLayout_upd AFTER UPDATE ON ksLayout WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksLayout SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksLayout_del AFTER DELETE ON ksLayout BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksLayout', OLD.ksLayoutId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksEditTab (
    ksEditTabId INTEGER PRIMARY KEY,
    ksViewId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    FOrder INTEGER,
    GridStyle CHAR(1),
    Visible CHAR(1),
    Tab_ksViewId INTEGER,
    Tab_ksLayoutId INTEGER,
    TabOnDemand CHAR(1),
    GridVisible CHAR(1),
    GridId VARCHAR(36),
    ShowSimpleFilter CHAR(1),
    DefaultReportAvail CHAR(1),
    MasterConnections VARCHAR(200),
    UpdateMasterCalcFields VARCHAR(200),
    AvailableObjActs VARCHAR(200),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksEditTab_kRowVersion ON ksEditTab (kRowVersion);
CREATE TRIGGER ksEditTab_ins AFTER INSERT ON ksEditTab BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksEditTab SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksEditTab_upd AFTER UPDATE ON ksEditTab WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksEditTab SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksEditTab_del AFTER DELETE ON ksEditTab BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksEditTab', OLD.ksEditTabId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksEditTabObjAct (
    ksEditTabObjActId INTEGER PRIMARY KEY,
    ksEditTabId INTEGER,
    ksObjectActivityId INTEGER,
    FOrder INTEGER,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksEditTabObjAct_kRowVersion ON ksEditTabObjAct (kRowVersion);
CREATE TRIGGER ksEditTabObjAct_ins AFTER INSERT ON ksEditTabObjAct BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksEditTabObjAct SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksEditTabObjAct_upd AFTER UPDATE ON ksEditTabObjAct WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksEditTabObjAct SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksEditTabObjAct_del AFTER DELETE ON ksEditTabObjAct BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksEditTabObjAct', OLD.ksEditTabObjActId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksViewSpec (
    ksViewSpecId INTEGER PRIMARY KEY,
    ksViewId INTEGER,
    FieldName VARCHAR(35),
    SQLFieldName VARCHAR(200),
    SQLFieldNameCST VARCHAR(200),
    FOrder INTEGER,
    EditOrder INTEGER,
    RequiredForLoad CHAR(1),
    Caption VARCHAR(200),
    DisplayLabel VARCHAR(200),
    EditDisplayLabel VARCHAR(200),
    Description VARCHAR(500),
    ksSfkId INTEGER,
    ksEditTabId INTEGER,
    DisplayWidth INTEGER,
    EditDisplayWidth VARCHAR(100),
    Visible CHAR(1),
    VisibleAllowed CHAR(1),
    IsKey CHAR(1),
    ReadOnlyField CHAR(1),
    DisplayFormat VARCHAR(100),
    EditFormat VARCHAR(100),
    EditMask VARCHAR(100),
    PickList VARCHAR(500),
    PickValues VARCHAR(500),
    MemoLines INTEGER,
    ksAgregateFunctionId INTEGER,
    FSum CHAR(1),
    FGroupBy CHAR(1),
    IsFilter CHAR(1),
    FilterVisible CHAR(1),
    FilterEnabled CHAR(1),
    FilterValue VARCHAR(500),
    FilterPurpose CHAR(1),
    Negation CHAR(1),
    NegationAllowed CHAR(1),
    EmptyAllowed CHAR(1),
    RangeValueAllowed CHAR(1),
    MultiValue CHAR(1),
    ParentField VARCHAR(100),
    ChildFields VARCHAR(100),
    Lookup_SQLFilter VARCHAR(500),
    Lookup_SQLFilterType CHAR(1),
    Value_Min VARCHAR(50),
    Value_Max VARCHAR(50),
    Value_Obligatory CHAR(1),
    Value_ObligatoryErrMsg VARCHAR(500),
    EditServerCheck CHAR(1),
    Execute_ksObjectActivityId INTEGER,
    Localizable CHAR(1),
    TextAfter VARCHAR(200),
    GridEditAllowed CHAR(1),
    DefaultValue VARCHAR(200),
    PickImageIndexes VARCHAR(500),
    AlphaSort CHAR(1),
    ColorField VARCHAR(100),
    ExtraLayoutSettingsField VARCHAR(500),
    GridEditAllowedConstraints VARCHAR(500),
    EditSetNullFields VARCHAR(500),
    MultiValueAllowed CHAR(1),
    FilterNewLine CHAR(1),
    FilterOnForeignTable CHAR(1),
    Value_MinOk CHAR(1),
    Value_MaxOk CHAR(1),
    MinMaxAlsoForFilter CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksViewSpec_kRowVersion ON ksViewSpec (kRowVersion);
CREATE TRIGGER ksViewSpec_ins AFTER INSERT ON ksViewSpec BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksViewSpec SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksViewSpec_upd AFTER UPDATE ON ksViewSpec WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksViewSpec SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksViewSpec_del AFTER DELETE ON ksViewSpec BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksViewSpec', OLD.ksViewSpecId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksObject (
    ksObjectId INTEGER PRIMARY KEY,
    ksViewId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    ksImageIndexId INTEGER,
    EditButtons VARCHAR(50),
    Specific_Create_Action INTEGER,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksObject_kRowVersion ON ksObject (kRowVersion);
CREATE TRIGGER ksObject_ins AFTER INSERT ON ksObject BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksObject SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksObject_upd AFTER UPDATE ON ksObject WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksObject SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksObject_del AFTER DELETE ON ksObject BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksObject', OLD.ksObjectId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksReport (
    ksReportId INTEGER PRIMARY KEY,
    ksViewId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    FOrder INTEGER,
    SystemReport CHAR(1),
    ReportType CHAR(1),
    Visible CHAR(1),
    SendByEmail CHAR(1),
    GenerateDocument CHAR(1),
    DirectPrintUnavailable CHAR(1),
    ExcelFormPrint CHAR(1),
    DataSourceType CHAR(1),
    Landscape CHAR(1),
    NoOfCopies INTEGER,
    ksImageIndexId INTEGER,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksReport_kRowVersion ON ksReport (kRowVersion);
CREATE TRIGGER ksReport_ins AFTER INSERT ON ksReport BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksReport SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksReport_upd AFTER UPDATE ON ksReport WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksReport SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksReport_del AFTER DELETE ON ksReport BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksReport', OLD.ksReportId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksObjectStatus (
    ksObjectStatusId INTEGER PRIMARY KEY,
    ksObjectId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    Description VARCHAR(500),
    ksImageIndexId INTEGER,
    FOrder INTEGER,
    IsInitial CHAR(1),
    CheckViewSpecConstraints CHAR(1),
    LockDocumentation CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksObjectStatus_kRowVersion ON ksObjectStatus (kRowVersion);
CREATE TRIGGER ksObjectStatus_ins AFTER INSERT ON ksObjectStatus BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksObjectStatus SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksObjectStatus_upd AFTER UPDATE ON ksObjectStatus WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksObjectStatus SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksObjectStatus_del AFTER DELETE ON ksObjectStatus BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksObjectStatus', OLD.ksObjectStatusId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksObjectActivity (
    ksObjectActivityId INTEGER PRIMARY KEY,
    ksObjectId INTEGER,
    ksViewId INTEGER,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    Hint VARCHAR(500),
    FOrder INTEGER,
    ksActivityId INTEGER,
    ProgCode VARCHAR(50),
    Params TEXT,
    VisConstraintFields VARCHAR(500),
    EnConstraintFields VARCHAR(500),
    EnConstraintError VARCHAR(500),
    DoBeforeExecute CHAR(1),
    DoAfterExecute VARCHAR(10),
    Src_ksObjectStatusId INTEGER,
    Dest_ksObjectStatusId INTEGER,
    ShowOnEdit CHAR(1),
    ShowOnEditView CHAR(1),
    ShowOnView CHAR(1),
    ShowNextTo_ksViewSpecId INTEGER,
    ksImageIndexId INTEGER,
    SendByShortCut CHAR(1),
    ShortCut VARCHAR(20),
    WaitMessage VARCHAR(200),
    SupportsFourEyesPrinciple CHAR(1),
    GenerateNewRequest CHAR(1),
    Req_ksProgramModuleId INTEGER,
    RunAs_ksViewId INTEGER,
    RunAs_PositionField VARCHAR(100),
    ksScreenId INTEGER,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksObjectActivity_kRowVersion ON ksObjectActivity (kRowVersion);
CREATE TRIGGER ksObjectActivity_ins AFTER INSERT ON ksObjectActivity BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksObjectActivity SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksObjectActivity_upd AFTER UPDATE ON ksObjectActivity WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksObjectActivity SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksObjectActivity_del AFTER DELETE ON ksObjectActivity BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksObjectActivity', OLD.ksObjectActivityId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksProgramModule (
    ksProgramModuleId INTEGER PRIMARY KEY,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    StructureVersion VARCHAR(20),
    EditButtonsType CHAR(1),
    GridMenuType CHAR(1),
    DropDownType CHAR(1),
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksProgramModule_kRowVersion ON ksProgramModule (kRowVersion);
CREATE TRIGGER ksProgramModule_ins AFTER INSERT ON ksProgramModule BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksProgramModule SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksProgramModule_upd AFTER UPDATE ON ksProgramModule WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksProgramModule SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksProgramModule_del AFTER DELETE ON ksProgramModule BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksProgramModule', OLD.ksProgramModuleId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksImageIndex (
    ksImageIndexId INTEGER PRIMARY KEY,
    Code VARCHAR(50),
    Caption VARCHAR(100),
    Image BLOB,
    TransparentColor INTEGER,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ksImageIndex_kRowVersion ON ksImageIndex (kRowVersion);
CREATE TRIGGER ksImageIndex_ins AFTER INSERT ON ksImageIndex BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksImageIndex SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksImageIndex_upd AFTER UPDATE ON ksImageIndex WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksImageIndex SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksImageIndex_del AFTER DELETE ON ksImageIndex BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksImageIndex', OLD.ksImageIndexId, '', (SELECT value FROM dv_rowversion));
END;

CREATE TABLE kusUserPreference (
    kusUserPreferenceId INTEGER PRIMARY KEY,
    kusUserId INTEGER NOT NULL,
    PreferenceType INTEGER,
    FOrder INTEGER,
    Caption VARCHAR(100),
    ksImageIndexId INTEGER,
    Context TEXT,
    FieldName VARCHAR(100),
    Value TEXT,
    kRowVersion INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX kusUserPreference_kRowVersion ON kusUserPreference (kRowVersion);
CREATE TRIGGER kusUserPreference_ins AFTER INSERT ON kusUserPreference BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE kusUserPreference SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER kusUserPreference_upd AFTER UPDATE ON kusUserPreference WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE kusUserPreference SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER kusUserPreference_del AFTER DELETE ON kusUserPreference BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('kusUserPreference', OLD.kusUserPreferenceId, OLD.kusUserId, (SELECT value FROM dv_rowversion));
END;

CREATE TABLE ksLocalization (
    ksLocalizationId INTEGER NOT NULL,
    LanguageCode VARCHAR(3) NOT NULL,
    LocaleValue VARCHAR(2000),
    kRowVersion INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (ksLocalizationId, LanguageCode)
);
CREATE INDEX ksLocalization_kRowVersion ON ksLocalization (kRowVersion);
CREATE TRIGGER ksLocalization_ins AFTER INSERT ON ksLocalization BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksLocalization SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksLocalization_upd AFTER UPDATE ON ksLocalization WHEN NEW.kRowVersion IS OLD.kRowVersion BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    UPDATE ksLocalization SET kRowVersion = (SELECT value FROM dv_rowversion) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER ksLocalization_del AFTER DELETE ON ksLocalization BEGIN
    UPDATE dv_rowversion SET value = value + 1;
    UPDATE dv_meta SET value = printf('%016X', (SELECT value FROM dv_rowversion)) WHERE name = 'max_row_version';
    INSERT INTO dv_metadata_deleted (table_name, key_id, scope, kRowVersion)
        VALUES ('ksLocalization', OLD.ksLocalizationId, OLD.LanguageCode, (SELECT value FROM dv_rowversion));
END;
