-- The invoices' PDF activities in the record menu: "Predogled" shows the invoice's document in the preview
-- (message 24), "Podpiši" opens it in the signing form (message 65) with a picture for the buyer's
-- signature above "Podpis kupca" and the user's certificate; the signed PDF that comes back is kept in
-- dv_signed_document under its file name, and the answer says so and previews it.
INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId,
                              DoBeforeExecute, DoAfterExecute, ShowOnEdit, ShowOnEditView, ShowOnView, ksImageIndexId,
                              SupportsFourEyesPrinciple) VALUES
    (10601, 1, 30, 'PREDOGLED', 'Predogled', 'Dokument računa v predogledu', 33, 30, '0', '0', '0', '0', '2', 8, '0'),
    (10602, 1, 30, 'PODPISI', 'Podpiši', 'Račun podpiše kupec', 34, 30, '0', '0', '0', '0', '2', 8, '0');
INSERT INTO ksScreenViewObjAct (ksScreenViewObjActId, ksScreenViewId, ksObjectActivityId, FOrder, ShowOnView) VALUES
    (10601, 4, 10601, 33, '2'), (10602, 4, 10602, 34, '2');

CREATE TABLE dv_signed_document (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    invoice_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    pdf TEXT NOT NULL,
    signed_at TEXT NOT NULL DEFAULT (datetime('now'))
);
