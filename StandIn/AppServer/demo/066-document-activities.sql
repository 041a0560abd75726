-- Document activities run from outside an edit form (files dropped on the main window, links, pages) that
-- request 102 records: which activities they are, with the name of the receipt the reply hands the session,
-- and every run with what it was given.
CREATE TABLE dv_document_activity (
    ksObjectActivityId INTEGER PRIMARY KEY,
    receipt TEXT NOT NULL
);
INSERT INTO dv_document_activity (ksObjectActivityId, receipt) VALUES
    (3309, 'potrdilo-datotek');

CREATE TABLE dv_document_activity_run (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    ksObjectActivityId INTEGER NOT NULL,
    view_id TEXT,
    position TEXT,
    action_type TEXT,
    file_names TEXT,
    params TEXT
);
