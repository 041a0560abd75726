-- The messages and captions of the date, date-time and number edits in English.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (910, 'USA', '(*) opens the calendar' || char(13, 10) || '(F2) enters the current date (and time)' || char(13, 10) ||
                 '(+) one day later' || char(13, 10) || '(-) one day earlier'),
    (1569, 'USA', 'Both the date and the time must be entered!'),
    (1571, 'USA', 'Invalid time'),
    (1572, 'USA', 'Invalid date'),
    (1573, 'USA', 'The date must be between %s1% and %s2%.'),
    (1574, 'USA', 'The date must be later than %s1%.'),
    (1575, 'USA', 'The date must be earlier than %s1%.'),
    (1578, 'USA', 'The value must be less than %s1%.');
