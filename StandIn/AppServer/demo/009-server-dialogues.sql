-- Scripted server dialogues of the demo (the server loads them with --demo-scenarios): for a request type,
-- procedure (ServerData, empty for any) and user (empty for any), the messages of one pass (its
-- ReconcileLevel: -1 in a new log-in, 0 in a new work request, one more in each repeat) as a JSON array of message elements. A step with until_answer is asked until the user
-- gives that answer once; answered then stays 1.
CREATE TABLE dv_scenario (
    id INTEGER PRIMARY KEY,
    request_type INTEGER NOT NULL,
    procedure_name TEXT NOT NULL DEFAULT '',
    user_name TEXT NOT NULL DEFAULT '',
    reconcile_level INTEGER NOT NULL DEFAULT -1,
    until_answer TEXT NOT NULL DEFAULT '',
    answered INTEGER NOT NULL DEFAULT 0,
    messages TEXT NOT NULL
);
-- Ana is asked at log-in whether she has read the new rules; No fails the log-in (ErrLevel 1).
INSERT INTO dv_scenario (id, request_type, user_name, reconcile_level, until_answer, messages) VALUES
    (1, 101, 'ana', -1, '1',
     '[{"MsgType": 5, "ErrLevel": 1, "MsgCode": "ANA_PRAVILNIK", "MsgCaption": "Ali ste prebrali novi pravilnik o varovanju podatkov?/NL/Prijava se nadaljuje šele, ko ga potrdite."}]');

-- The web application's connection parameters (request 168 stores them); the server's test of the internal
-- address succeeds unless this switch reads "fail".
INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (9001, 'WebAppApplication', 'Spletna aplikacija', NULL, NULL, 1, 'SorvelWeb', NULL, NULL),
    (9002, 'WebAppAddress', 'Primarni naslov spletne aplikacije', NULL, NULL, 1, 'https://web.sorvel.si/app', NULL, NULL),
    (9003, 'WebAppAddress2', 'Sekundarni naslov spletne aplikacije', NULL, NULL, 1, 'https://web2.sorvel.si/app', NULL, NULL),
    (9004, 'WebAppInternalAddress', 'Notranji naslov spletne aplikacije', NULL, NULL, 1, 'http://10.0.0.12/app', NULL, NULL);
INSERT INTO dv_meta (name, value) VALUES ('webapp_internal_test', 'ok');
