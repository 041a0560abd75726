-- The input wizard: a new invoice asks its partner (a lookup, asked while empty) and its issue date (asked
-- even with the proposed date) in wizard windows before the form shows.
UPDATE ksViewSpec SET WizardInput = '3' WHERE ksViewSpecId = 19;
UPDATE ksViewSpec SET WizardInput = '1' WHERE ksViewSpecId = 17;
