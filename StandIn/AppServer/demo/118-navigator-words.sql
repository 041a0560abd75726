-- The navigators of "Vrste polj" and "Dokumenti" name their buttons as every other view does, so that
-- their records open on their forms from the grid (Enter, "Odpri ...", the navigator's button).
UPDATE ksView SET NavigatorButtons = 'First;Prior;Next;Last;Insert;Delete;Edit;Refresh' WHERE ksViewId IN (3101, 4101);
