-- English texts for john: the about box's lines and the add-in questions whole. Id 188 ("Verzija: %s1%"
-- in the about box) is also the wizards' required-field message, whose English text 023 holds: one id
-- cannot carry both.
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

-- The add-in questions in English whole: what the add-in brings and the question its Yes and No answer.
UPDATE ksLocalization SET LocaleValue = 'A new add-in "dvDispatcher" is available.' || char(13, 10, 13, 10) ||
    'The add-in adds hyperlinks to the program. Do you want to install it now (version %s1%)?'
    WHERE ksLocalizationId = 807 AND LanguageCode = 'USA';
UPDATE ksLocalization SET LocaleValue = ' A new add-in for Microsoft Outlook is available.' || char(13, 10, 13, 10) ||
    'The add-in connects Microsoft Outlook with dv. Do you want to install it now (version %s1%)?'
    WHERE ksLocalizationId = 849 AND LanguageCode = 'USA';
UPDATE ksLocalization SET LocaleValue = 'A new add-in for Microsoft Word is available.' || char(13, 10, 13, 10) ||
    'The add-in connects Microsoft Word with dv. Do you want to install it now (version %s1%)?'
    WHERE ksLocalizationId = 864 AND LanguageCode = 'USA';
UPDATE ksLocalization SET LocaleValue = 'A new add-in for Microsoft Excel is available.' || char(13, 10, 13, 10) ||
    'The add-in connects Microsoft Excel with dv. Do you want to install it now (version %s1%)?'
    WHERE ksLocalizationId = 865 AND LanguageCode = 'USA';
UPDATE ksLocalization SET LocaleValue = 'A newer version of the add-in for %s1% is available.' || char(13, 10, 13, 10) ||
    'Do you want to upgrade it (from version %s2% to %s3%)?'
    WHERE ksLocalizationId = 922 AND LanguageCode = 'USA';
