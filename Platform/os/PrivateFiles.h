#pragma once

#include <QString>

// Files only their user may read and folders only their user may enter: settings, caches, logs and the
// session's temporary files are written 0600 in 0700 folders, whatever the process's umask.

inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// Creates the folder and its missing parents, each level it creates 0700; true when the folder exists.
bool MakePrivatePath(const QString &folder);
// Makes an existing file 0600; false when it cannot.
bool MakePrivateFile(const QString &file);
// The folder at path as a private folder of the user's own: created 0700 when missing; an existing one
// must be a real folder (never a link), owned by the user, and is made 0700. Opened with O_NOFOLLOW and
// checked with fstat, so a link or a folder put there by another user is never entered. Raises Exception
// saying why it refused.
void EnsureOwnPrivateFolder(const QString &path);
// The process creates files 0600 and folders 0700 from now on.
void UsePrivateFileModes();
// The user's own folder for temporary files, ending in "/": the per-user cache folder, else the runtime
// folder; never the shared temporary folder, where another user could have put a link or a folder of
// theirs at a fixed name. "" when the user has neither.
QString PrivateTempBaseFolder();
// Creates the file new (never through a link, never over an existing one) with the user's rights only;
// false when a file or link of that name exists or it cannot be made.
bool CreatePrivateFileNew(const QString &file);
