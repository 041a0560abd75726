-- Lookups drop down the screen of their records as a chooser: partners and articles name their program
-- module, DMx and screen; neither has a tree. A field may map record values onto the chooser's filters.
ALTER TABLE ksSfk ADD COLUMN ksProgramModuleId INTEGER;
ALTER TABLE ksSfk ADD COLUMN ksDMxId INTEGER;
ALTER TABLE ksSfk ADD COLUMN ksScreenId INTEGER;
ALTER TABLE ksSfk ADD COLUMN HasChildren VARCHAR(10);
ALTER TABLE ksViewSpec ADD COLUMN Lookup_FilterMappings VARCHAR(500);
UPDATE ksSfk SET ksProgramModuleId = 15, ksDMxId = 11, ksScreenId = 11, HasChildren = '0' WHERE ksSfkId = 1001;
UPDATE ksSfk SET ksProgramModuleId = 15, ksDMxId = 12, ksScreenId = 12, HasChildren = '0' WHERE ksSfkId = 1002;
-- An invoice line's article is offered with the chooser filtered on the line's article name.
UPDATE ksViewSpec SET Lookup_FilterMappings = 'Naziv=$NazivArtikla$'
    WHERE ksViewId = 4 AND ksSfkId = 1002;

-- The choice among several matches, in English.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (440, 'USA', 'Choice'),
    (437, 'USA', 'Several results are available for the value "%s1%". Choose the right one.'),
    (439, 'USA', 'Possible results');
