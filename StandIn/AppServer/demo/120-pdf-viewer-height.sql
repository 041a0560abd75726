-- The "Dokumenti" form's PDF viewer takes its height from its lines: five left it a strip above its tool
-- row; thirty give it room for the page.
UPDATE ksViewSpec SET MemoLines = '30' WHERE ksViewSpecId = 410107;
