-- Printing, copying and documents of grid rows: print packets and the page direction in the variables,
-- reports the server prints itself or that make a document with its description, the tree parent a cut
-- record moves under, and what the stand-in keeps of scripts and documents for tests.

INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (3701, 'PRNPackQty', 'Število zapisov v paketu tiskanja', NULL, NULL, 1, '50', NULL, NULL),
    (3702, 'BiDiMode', 'Smer besedila izpisov', NULL, NULL, 1, '0', NULL, NULL);

-- 37: printed by the server (request 153); 38: a document with its description beside it.
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId) VALUES
    (37, 30, 'RACUN_STREZNIK', 'Račun (tisk na strežniku)', 4, '0', '1', '1', '0', '0', '3', '0', '1', '0', 1, 3),
    (38, 30, 'RACUN_OPIS', 'Račun z opisom', 5, '0', '8', '1', '0', '1', '4', '0', '1', '0', 1, 3);

CREATE TABLE dv_view_parent_column (
    ksViewId INTEGER PRIMARY KEY,
    column_name TEXT NOT NULL
);
INSERT INTO dv_view_parent_column (ksViewId, column_name) VALUES (21, 'parent_id');

CREATE TABLE dv_script_request (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    view_id TEXT, detail_view_id TEXT, subdetail_view_id TEXT, position TEXT, rows TEXT
);

-- How the server answers a document of a report: the file name it gives, checked out to the user or a
-- temporary copy.
CREATE TABLE dv_document_switch (
    ksReportId INTEGER PRIMARY KEY,
    file_name TEXT,
    checked_out INTEGER NOT NULL DEFAULT 0,
    temporary INTEGER NOT NULL DEFAULT 1
);
INSERT INTO dv_document_switch (ksReportId, file_name, checked_out, temporary) VALUES
    (1, 'Racun.pdf', 0, 1),
    (38, 'Racun z opisom.pdf', 1, 0);
CREATE TABLE dv_document_version (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    request_type INTEGER NOT NULL,
    report_id INTEGER, view_id TEXT, position TEXT, selected_rows TEXT, ready_file TEXT
);
CREATE TABLE dv_document_upload (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    version_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    content TEXT NOT NULL
);
