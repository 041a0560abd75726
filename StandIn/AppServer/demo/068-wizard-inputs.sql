-- A server message of type 8 that asks for a date: before "Opomni partnerja" reminds the partner, the server
-- asks by which day the partner is to pay (a date in the input wizard); the answer goes back with the repeat,
-- which then runs the activity. A count from the counting machine on payment orders, and a tab on demand on
-- the form of every field kind.
INSERT INTO dv_scenario (id, request_type, procedure_name, user_name, reconcile_level, until_answer, messages)
SELECT 6800 + t.n, t.type, 'activity:543', '', 0, '',
       '[{"MsgType": 8, "ErrLevel": 1, "MsgCode": "ROK_OPOMINA", "MsgCaption": "Opomin partnerju", "UserInputSpec": {"Title": "Rok plačila po opominu", "SubTitle": "Do katerega dne naj partner poravna zapadle račune?", "FieldCaption": "Plačati do", "ksSfkId": 3, "Value": "20250131"}}]'
FROM (SELECT 0 AS n, 102 AS type UNION ALL SELECT 1, 103 UNION ALL SELECT 2, 143 UNION ALL SELECT 3, 107) AS t;

-- A counting-machine field on payment orders: before "Označi kot izvršen" the server asks for the count of
-- the cash paid (kind 3201, the counting-machine wizard; Next without a machine goes on with no count).
INSERT INTO dv_scenario (id, request_type, procedure_name, user_name, reconcile_level, until_answer, messages)
SELECT 6810 + t.n, t.type, 'activity:5', '', 0, '',
       '[{"MsgType": 8, "ErrLevel": 1, "MsgCode": "STETJE_GOTOVINE", "MsgCaption": "Izvršen nalog", "UserInputSpec": {"ksSfkId": 3201, "EmptyOk": "1", "FieldCaption": "Preštete bankovce"}}]'
FROM (SELECT 0 AS n, 102 AS type UNION ALL SELECT 1, 103 UNION ALL SELECT 2, 143 UNION ALL SELECT 3, 107) AS t;
-- A tab on demand on "Vrste polj": the field "Dodatno" opens the tab "Dodatno" (the schedule and the time
-- with seconds) in a window of its own.
INSERT INTO ksEditTab (ksEditTabId, ksViewId, Code, Caption, FOrder, GridStyle, Visible, TabOnDemand, GridVisible, ShowSimpleFilter, DefaultReportAvail, UpdateMasterCalcFields) VALUES
    (3102, 3101, 'DODATNO', 'Dodatno', 2, '0', '1', '1', '0', '0', '0', '0');
UPDATE ksViewSpec SET ksEditTabId = 3102 WHERE ksViewSpecId IN (310117, 310119);
UPDATE ksViewSpec SET PickValues = 'DODATNO' WHERE ksViewSpecId = 310121;
