#pragma once

#include <QString>

// Project environments of a connection profile, the user's special folders, the session's temporary
// folders and files, and appending lines to text files. The temporary folders end in "/"; the user's
// special folders are returned without a trailing "/".

// "PRODUKCIJA", "TEST", "RAZVOJ", "STANDARD" (any case); other names raise.
QString ProjectServerGuid(const QString &projectName);
int ProjectKind(const QString &projectName, const QString &databaseName);
QString TranslateProjectName(const QString &projectName, const QString &language);
QString NativeProjectName(const QString &projectName);

// The user's folders, not created; each raises when the system names none.
QString GetMyDocumentsFolder();
QString GetDesktopFolder();
QString GetProfileFolder();
QString GetAppDataFolder();      // roaming settings: the configuration folder
QString GetLocalAppDataFolder(); // the data folder

// The user's own base of temporary folders, with a trailing "/": the per-user cache folder (XDG).
QString PrivateTempBase();
// <temp>/_Sorvel/[name/][number/] in PrivateTempBase(); with useSubfolder clear just <temp>/. Created
// unless noCreate, 0700; a "_Sorvel" that is a link or another user's folder is refused with a message
// (raises). A name that would leave the folder ("..", a "/" in it) raises.
QString TempFolderPath(const QString &name, int number, bool useSubfolder, bool skipNumber, bool noCreate);
// A new empty file "dv_<hex>.tmp" in TempFolderPath(name, number, true, false, false).
QString CreateTempFileName(const QString &name, int number);
// As CreateTempFileName, under onPath/_Sorvel/... when onPath is given, with the extension (".pdf")
// put in place of ".tmp" when one is given.
QString jiGetTempFileName(const QString &databaseName, int session, const QString &extension, const QString &onPath);
// Deletes the numbered session folders below lowestToKeep of <temp>/_Sorvel/<name>/.
void PurgeOldTempFolders(const QString &name, int lowestToKeep);
// The same on a worker thread, the folder found first: the log-in does not wait for the disk. The
// application's thread pool is waited for when the program ends.
void PurgeOldTempFoldersAside(const QString &name, int lowestToKeep);
void ClearTempFolder(const QString &name, int number, const QString &baseFolder);

// Appends line + CR LF (a new file with overwrite); a file another writer holds is retried for about
// 100 ms, then the line is dropped. Never raises.
void AppendLineToFile(const QString &fileName, const QString &line, bool overwrite);
QString GetWindowsUserName();
