-- A payment order's number ("PN-2024-0498") is wider than the ten characters its column was given: the
-- column and the layouts of the payment orders give it fourteen, so that the whole number shows.
UPDATE ksViewSpec SET DisplayWidth = 14 WHERE ksViewSpecId = 32;
UPDATE ksLayout SET Diff_DisplayWidth = replace(Diff_DisplayWidth, 'Stevilka=10', 'Stevilka=14') WHERE ksViewId = 5;
