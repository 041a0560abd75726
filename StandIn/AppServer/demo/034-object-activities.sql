-- Object activities on the grids' rows: the status of invoices and payment orders is a stored column of
-- their tables (not a field the server computes), so the activities tied to a status show for the rows
-- that stand in it; a session under the four-eyes principle (ana); the pending approvals the server keeps;
-- the invoices' further activities of the kinds the client carries out itself; the cycle fixture.
UPDATE ksViewSpec SET ReadOnlyField = '0', EditEnabled = '0' WHERE ksViewSpecId IN (23, 41);

INSERT INTO dv_user_variable (user_id, name, value) VALUES (2, '§FourEyesPrinciple§', '1');

CREATE TABLE dv_pending_approval (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    ksObjectActivityId INTEGER NOT NULL,
    row_id INTEGER NOT NULL
);
CREATE TABLE dv_activity_cycle (passes INTEGER NOT NULL);
INSERT INTO dv_activity_cycle (passes) VALUES (0);

ALTER TABLE ksObjectActivity ADD COLUMN RunAs_ObjectField VARCHAR(100);
ALTER TABLE ksObjectActivity ADD COLUMN RunAs_ActionCode VARCHAR(50);
ALTER TABLE ksObjectActivity ADD COLUMN Init_SetFieldNames VARCHAR(500);
ALTER TABLE ksObjectActivity ADD COLUMN Init_WizardInputs VARCHAR(500);
ALTER TABLE ksObjectActivity ADD COLUMN NoRowsSelectedResult INTEGER;

INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId,
                              DoBeforeExecute, DoAfterExecute, ShowOnEdit, ShowOnEditView, ShowOnView, ksImageIndexId,
                              SupportsFourEyesPrinciple, RunAs_ksViewId, RunAs_ActionCode, ksScreenId,
                              Init_SetFieldNames) VALUES
    (340, 1, 30, 'PARTNER', 'Odpri partnerja', 'Partner računa v novem oknu', 5, 22, '0', '0', '0', '0', '2', 1,
     '0', NULL, NULL, 11, 'PartnerId=$PartnerId$'),
    (341, 1, 30, 'OSVEZI', 'Osveži račune', 'Filtri na privzete vrednosti in znova naloži', 6, 4, '0', '0', '0', '0',
     '2', 2, '0', NULL, NULL, NULL, NULL),
    (342, 1, 30, 'NATISNI_PRIVZETO', 'Natisni seznam', 'Privzeti izpis računov', 7, 13, '0', '0', '0', '0', '2', 8,
     '0', NULL, NULL, NULL, NULL),
    (343, 1, 30, 'POTRDI_KOT', 'Potrdi (kot potrditev)', 'Potrdi račun kot aktivnost Potrdi račun', 8, 17, '0', '1',
     '0', '0', '2', 6, '0', 30, 'POTRDI', NULL, NULL),
    (344, 1, 30, 'NOV', 'Nov račun', 'Nov račun istega partnerja', 9, 5, '0', '0', '0', '0', '2', 1, '0', NULL, NULL,
     NULL, 'PartnerId=$PartnerId$'),
    (345, 1, 30, 'CIKEL', 'Trikrat zapored', 'Aktivnost se ponavlja, dokler strežnik ne konča', 10, 1, '0', '10',
     '0', '0', '2', 2, '0', NULL, NULL, NULL, NULL),
    (346, 1, 30, 'POVZETEK', 'Povzetek mreže', 'Strežnik prejme vse vrstice mreže', 11, 18, '0', '0', '0', '0', '2', 8,
     '0', NULL, NULL, NULL, NULL),
    (347, 1, 30, 'ZAPRI', 'Zapri okno', 'Zapre okno računov', 12, 28, '0', '0', '0', '0', '2', 7, '0', NULL, NULL,
     NULL, NULL);
-- "Natisni seznam" prints the view's default report.
INSERT INTO ksReport (ksReportId, ksViewId, Code, Caption, FOrder, SystemReport, ReportType, Visible, SendByEmail,
                      GenerateDocument, DirectPrintUnavailable, ExcelFormPrint, DataSourceType, Landscape, NoOfCopies,
                      ksImageIndexId) VALUES
    (340, 30, 'DEFAULT_REPORT', 'Privzeti izpis', 9, '1', '0', '0', '0', '0', '0', '0', '2', '0', 1, 8);
UPDATE ksObjectActivity SET RunAs_ActionCode = '340' WHERE ksObjectActivityId = 342;
-- In the invoices' record menu ("2"), beside the status activities on their buttons.
INSERT INTO ksScreenViewObjAct (ksScreenViewObjActId, ksScreenViewId, ksObjectActivityId, FOrder, ShowOnView) VALUES
    (340, 4, 340, 5, '2'), (341, 4, 341, 6, '2'), (342, 4, 342, 7, '2'), (343, 4, 343, 8, '2'),
    (344, 4, 344, 9, '2'), (345, 4, 345, 10, '2'), (346, 4, 346, 11, '2'), (347, 4, 347, 12, '2');
-- The invoices take the four-eyes principle where an activity leaves it to the view.
UPDATE ksView SET SupportsFourEyesPrinciple = '1' WHERE ksViewId = 30;
