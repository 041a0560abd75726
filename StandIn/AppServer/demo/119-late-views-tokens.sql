-- The views added after the grid data and the edit toolbar kept the older letter lists, which name no
-- button: the navigator (F first, P prior, N next, L last, I insert, D delete, E edit, R refresh) and the
-- form's toolbar (E edit only: a form that saves; IEDC: one that also adds and deletes) get their tokens, as
-- the earlier views did, and the forms' titles name the record's fields in square brackets.
UPDATE ksView SET NavigatorButtons = 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh' WHERE NavigatorButtons = 'FPNLIDER';
UPDATE ksView SET NavigatorButtons = 'First;Prior;Next;Last;Edit;Refresh' WHERE NavigatorButtons = 'FPNLER';
UPDATE ksView SET NavigatorButtons = 'First;Prior;Next;Last;Refresh' WHERE NavigatorButtons = 'FPNLR';
UPDATE ksView SET NavigatorButtons = 'Refresh' WHERE NavigatorButtons = 'R';
UPDATE ksView SET EditButtons = 'OK;CANCEL;SAVE;UP;DOWN' WHERE EditButtons = 'E';
UPDATE ksView SET EditButtons = 'OK;CANCEL;SAVE;INSERT;DELETE;UP;DOWN' WHERE EditButtons = 'IEDC';
UPDATE ksObject SET EditButtons = NULL WHERE EditButtons IN ('E', 'IEDC');
UPDATE ksView SET EditTitle = replace(replace(EditTitle, '{', '['), '}', ']') WHERE EditTitle LIKE '%{%';
