-- The item groups' tree is edited in its grid: a new group or item ("Dodaj ..."), a group's own form
-- ("Odpri ...") and its deletion ("Briši"), besides the moves of its bottom tool bar.
UPDATE ksView SET NavigatorButtons = 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh' WHERE ksViewId = 21;
