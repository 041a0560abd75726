-- The demo users' pinned tabs open the screens of the program tree they name.
UPDATE kusUserPreference SET Context = 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=11&ksDMxId=13&ksScreenId=13&ksProgTreeId=201&Text=Izdani+ra%c4%8duni', ksImageIndexId = 3
    WHERE kusUserPreferenceId = 1;
UPDATE kusUserPreference SET Context = 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=15&ksDMxId=11&ksScreenId=11&ksProgTreeId=101&Text=Partnerji', ksImageIndexId = 1
    WHERE kusUserPreferenceId = 2;
UPDATE kusUserPreference SET Context = 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=57&ksDMxId=14&ksScreenId=14&ksProgTreeId=202&Text=Pla%c4%8dilni+nalogi', ksImageIndexId = 4
    WHERE kusUserPreferenceId = 4;
UPDATE kusUserPreference SET Context = 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=15&ksDMxId=11&ksScreenId=11&ksProgTreeId=101&Text=Partners', ksImageIndexId = 1
    WHERE kusUserPreferenceId = 5;
-- John's second pinned tab, behind "Partners".
INSERT INTO kusUserPreference (kusUserId, PreferenceType, FOrder, Caption, ksImageIndexId, Context) VALUES
    (3, 1, 2, 'Issued invoices', 3, 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=11&ksDMxId=13&ksScreenId=13&ksProgTreeId=201&Text=Issued+invoices');
