-- The input wizard: a new invoice asks its issue date (kind 3, asked even with the proposed date) and its
-- partner (a lookup, asked while empty) in wizard windows before the form shows.
UPDATE ksViewSpec SET WizardInput = '3' WHERE ksViewSpecId = 19;
UPDATE ksViewSpec SET WizardInput = '1' WHERE ksViewSpecId = 17;
