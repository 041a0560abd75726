-- The about box's lines in English. Id 188 ("Verzija: %s1%" there) is also the wizards' required-field
-- message, whose English text 023 already holds: one id cannot carry both.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (186, 'USA', 'Client'),
    (187, 'USA', 'Server'),
    (189, 'USA', 'Date: %s1%'),
    (190, 'USA', 'Protocol: %s1%'),
    (191, 'USA', 'SQL database: %s1%'),
    (192, 'USA', 'SQL server: %s1%'),
    (193, 'USA', 'Server location: %s1%'),
    (194, 'USA', 'Server kind: %s1%'),
    (1043, 'USA', 'Application: %s1%'),
    (1085, 'USA', 'System version: %s1%'),
    (1086, 'USA', 'Client version: %s1%'),
    (1088, 'USA', '.NET server location: %s1%');
