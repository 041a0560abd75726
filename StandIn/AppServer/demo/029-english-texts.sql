-- English texts for john: the about box's lines and the add-in questions whole.
-- Id 188 is both the about box's "Verzija: %s1%" and the wizards' "Polje "%s1%" je obvezen podatek.": no
-- one text serves both, and an English one made the about box read 'The field "0.1.0.0" is required.'.
-- Without a row both show their own Slovenian text.
DELETE FROM ksLocalization WHERE ksLocalizationId = 188 AND LanguageCode = 'USA';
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

-- The edit form's buttons and its close question in English.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (108, 'USA', 'OK'),
    (110, 'USA', 'Save'),
    (242, 'USA', 'Do you want to save the changes in the window %s1%?');
