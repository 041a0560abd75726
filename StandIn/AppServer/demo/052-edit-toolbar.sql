-- The edit forms' toolbars and keys: every view's form gets its buttons by tokens (the older letter lists
-- named none); partners walk their grid, insert, duplicate and pick, and Enter moves from field to field
-- and presses OK after the last one, Escape cancels; payment orders are sent and closed; an invoice's own
-- object list adds printing; the invoice lines' object keeps the view's list.
ALTER TABLE ksView ADD COLUMN OnEnter CHAR(1);
ALTER TABLE ksView ADD COLUMN OnEscape CHAR(1);
-- A list of tokens is longer than the letters were.
ALTER TABLE ksView RENAME COLUMN EditButtons TO EditButtonLetters;
ALTER TABLE ksView ADD COLUMN EditButtons VARCHAR(200);
UPDATE ksView SET EditButtons = EditButtonLetters;
ALTER TABLE ksView DROP COLUMN EditButtonLetters;

UPDATE ksView SET EditButtons = 'OK;CANCEL;SAVE;INSERT;DELETE;UP;DOWN'
    WHERE EditButtons IS NULL OR instr(EditButtons, ';') = 0;
UPDATE ksView SET EditButtons = 'OK;CANCEL;SAVE;INSERT;DUPLICATE;DELETE;UP;DOWN;PICK;COPY;PRINT;PREVIEW',
    OnEnter = '5', OnEscape = '1' WHERE ksViewId = 1;
UPDATE ksView SET EditButtons = 'SEND;CLOSE' WHERE ksViewId = 5;
UPDATE ksObject SET EditButtons = 'OK;CANCEL;SAVE;UP;DOWN;PRINT;PREVIEW' WHERE ksObjectId = 1;
UPDATE ksObject SET EditButtons = NULL WHERE ksObjectId IN (2, 3);
-- The forms' titles name the record's fields as caption formulas do, in square brackets.
UPDATE ksView SET EditTitle = replace(replace(EditTitle, '{', '['), '}', ']') WHERE EditTitle LIKE '%{%';

-- The toolbar's texts in English.
INSERT OR IGNORE INTO ksLocalization (ksLocalizationId, LanguageCode, LocaleValue) VALUES
    (764, 'USA', 'Send'), (803, 'USA', 'Send link'), (120, 'USA', 'Generate document'),
    (121, 'USA', 'Send by e-mail'), (113, 'USA', 'Previous record'), (114, 'USA', 'Next record'),
    (571, 'USA', 'VIEW'), (743, 'USA', 'Records cannot be added.'), (745, 'USA', 'Moving is not possible.'),
    (1143, 'USA', 'Clear contents');
