-- What the server's print requests read: the sections a rich-text report may switch off, the default
-- report, and the document versions (view 710) that name the view, record and report to print with.

ALTER TABLE ksReport ADD COLUMN RV_FirstPageHeader_Print CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksReport ADD COLUMN RV_Header_Print CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksReport ADD COLUMN RV_Body_Print CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksReport ADD COLUMN RV_Footer_Print CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksReport ADD COLUMN RV_FirstPageFooter_Print CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksReport ADD COLUMN RV_SecondPageFooter_Print CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksReport ADD COLUMN RV_LayerHeader_Print CHAR(1) NOT NULL DEFAULT '0';
ALTER TABLE ksReport ADD COLUMN RV_LayerFooter_Print CHAR(1) NOT NULL DEFAULT '0';

-- The invoice as a rich-text document without its header, footer and footer layer; the default report.
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId, RV_Header_Print, RV_Footer_Print, RV_LayerFooter_Print) VALUES
    (6, 30, 'RACUN_RV', 'Račun (dokument)', 3, '0', '3', '1', '0', '0', '0', '0', '1', '1', 0, 3, '1', '1', '1'),
    (7, 30, 'DEFAULT_REPORT', 'Privzeto poročilo', 99, '1', '0', '0', '0', '0', '0', '0', '0', '0', 2, 8, '0', '0', '0');

INSERT INTO ksView (ksViewId, ksProgramModuleId, Code, Caption, MasterTable, TableType, DisplayType, PrimaryIndexFields,
                    CaptionFields, CodeField, IsFixedSQL) VALUES
    (710, 1, 'VERZIJE_DOKUMENTOV', 'Verzije dokumentov', 'kdsDocumentVersion', '1', '0', 'kdsDocumentVersionId',
     'Caption', 'kdsDocumentVersionId', '0');

CREATE TABLE kdsDocumentVersion (
    kdsDocumentVersionId INTEGER PRIMARY KEY,
    Caption VARCHAR(100),
    ksViewId INTEGER NOT NULL,
    RecordId INTEGER NOT NULL,
    ksReportId INTEGER NOT NULL
);
INSERT INTO kdsDocumentVersion (kdsDocumentVersionId, Caption, ksViewId, RecordId, ksReportId) VALUES
    (501, 'Račun 2024-0001, verzija 1', 30, 1, 6),
    (502, 'Račun 2024-0002, verzija 1', 30, 2, 1);

-- What the print requests carried, for the tests to read back.
CREATE TABLE dv_print_request (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    request_type INTEGER NOT NULL,
    view_id TEXT,
    position TEXT,
    report_id TEXT,
    print_mode TEXT,
    report_purpose TEXT,
    language TEXT,
    print_ids TEXT,
    global_filters TEXT,
    client_data TEXT,
    program_module_id TEXT
);
