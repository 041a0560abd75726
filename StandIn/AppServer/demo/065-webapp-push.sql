-- The demo names a web application (009) for its parameters dialog only: the log-in never switches the
-- demo's profiles to it.
INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (9005, 'WebAppAddressPushType', 'Preklop profila na spletno aplikacijo', NULL, NULL, 1, '0', NULL, NULL);
