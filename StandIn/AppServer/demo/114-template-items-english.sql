-- English texts of the template items a rich-text field offers (data fields, filters, tables, printing),
-- of the field kinds of the report editor's field picker and of the choice of a certificate. Id 677 is also the field label "Polje:" of
-- the mass setting and of a reference check's message: "Data field" reads well in all three.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (677, 'USA', 'Data field'),
    (721, 'USA', 'Picture'),
    (724, 'USA', 'Printing'),
    (725, 'USA', 'Page break'),
    (726, 'USA', 'Page numbering'),
    (727, 'USA', 'Page'),
    (728, 'USA', 'Filter'),
    (729, 'USA', 'Table'),
    (733, 'USA', 'master view'),
    (734, 'USA', 'view'),
    (648, 'USA', 'You have no digital certificate installed.'),
    (649, 'USA', 'Choice of a digital certificate'),
    (650, 'USA', 'Choose a digital certificate from the list.');
