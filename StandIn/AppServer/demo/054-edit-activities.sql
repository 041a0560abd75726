-- Object activities on the invoice's edit form: a draft invoice (its number given on confirmation), the
-- partner opened in its own form (kind 7), the invoice's page of the web application (kind 27), a button
-- beside the due date that moves it on, and an activity whose follow-up the grid runs afterwards.
UPDATE invoice SET number = 'OSN-0004' WHERE id = 4;

CREATE TABLE dv_activity_follow_up (
    ksObjectActivityId INTEGER NOT NULL,
    follow_up_id INTEGER NOT NULL,
    params TEXT
);

INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId,
                              Params, DoBeforeExecute, DoAfterExecute, ShowOnEdit, ShowOnEditView, ShowOnView,
                              ShowNextTo_ksViewSpecId, ksImageIndexId, SupportsFourEyesPrinciple, RunAs_ksViewId,
                              RunAs_PositionField) VALUES
    (540, 1, 30, 'ODPRI_PARTNERJA', 'Odpri partnerja', 'Partner računa v svojem obrazcu', 20, 7, NULL, '3', '0',
     '2', '0', '0', NULL, 1, '0', 1, 'PartnerId'),
    (541, 1, 30, 'STRAN_RACUNA', 'Stran računa', 'Račun na strani spletne aplikacije', 21, 27,
     'param_pageName=scripts/pages/apppage.html?caption=$Stevilka$', '3', '0', '2', '0', '0', NULL, 2, '0', NULL,
     NULL),
    (542, 1, 30, 'PODALJSAJ', 'Podaljšaj', 'Zapadlost 30 dni kasneje', 22, 30, NULL, '0', '1', '2', '0', '0', 20, 2,
     '0', NULL, NULL),
    (543, 1, 30, 'OPOMNI', 'Opomni partnerja', 'Partner prejme opomin; seznam se nato osveži', 23, 30, NULL, '0', '0',
     '0', '0', '2', NULL, 2, '0', NULL, NULL);
INSERT INTO ksScreenViewObjAct (ksScreenViewObjActId, ksScreenViewId, ksObjectActivityId, FOrder, ShowOnView) VALUES
    (543, 4, 543, 16, '2');
-- After the reminder the grid refreshes its invoices ("Osveži račune").
INSERT INTO dv_activity_follow_up (ksObjectActivityId, follow_up_id, params) VALUES (543, 341, 'Po opominu=1');
