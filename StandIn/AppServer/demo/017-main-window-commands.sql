-- The main window's commands: the server's version and date for the about box (request 122), the user
-- certificates imported by request 172, and the variables of the tool bar, the tree menu and the add-ins
-- (the link dispatcher is offered at log-in and stands in the add-in menu).
INSERT INTO dv_meta (name, value) VALUES ('server_version', '3.12.0.0'), ('server_date', '01.12.2026 10:00:00');
CREATE TABLE dv_user_certificate (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    subject TEXT NOT NULL,
    certificate TEXT NOT NULL -- DER as Base64
);
INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (3901, 'InstallDvDispatcher', 'Namestitev podpore za dv bližnjice', NULL, NULL, 1, '1', NULL, NULL),
    (3902, 'dvLinksAvailable', 'Povezave dv', NULL, NULL, 1, '1', NULL, NULL),
    (3903, 'AdditionalServerInfoText', 'Dodatno besedilo o strežniku', NULL, NULL, 1, 'Demo strežnik organizacije Sorvel d.o.o.', NULL, NULL);
