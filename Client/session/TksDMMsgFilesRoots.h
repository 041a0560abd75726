#pragma once

// Where the server's messages may touch files on the user's computer. Every path the server names is
// expanded, turned into "/" form and made canonical (".." resolved, links of its existing part followed)
// before anything reads, writes, deletes, moves, opens or runs it, and it must lie inside one of the
// client's roots: the session's temporary folder, the offline documents folder, the documents folders of
// the database ("%MYDOCSPATH%dv\%DATABASENAME%\", "%TMPDIRPATH%dv\%DATABASENAME%\"), the folders the
// user configured (the per-user value "ClientFileRoots", ";"-separated) and what the user chose in this
// session's dialogs.
//
// The server names the database and may move the offline documents folder, so a root it sets is checked
// for its place: the database name must be one folder level; a root that is the home folder, holds it, or
// is, holds or lies in what the program or the desktop reads at start-up is refused with a message and
// logged; one below the user's documents or the program's own data or temporary folders is used (the
// rest of the data folder is other programs'); one elsewhere needs the
// user's yes once, remembered per server and database (the per-user value "ClientFileRootConsent_…").

#include <QString>
#include <QStringList>

class TksDM;
struct TReplyWalk;

// The session's server as scheme://host:port (or the address as the session names it).
QString SessionServer(TksDM &dm);
// A name that stays one folder level: no separator, no leading dot (so no ".."), no control character.
bool IsFolderLevelName(const QString &name);
// Whether the session's database name can name a folder; when not, told once and logged.
bool DatabaseNameUsable(TksDM &dm);
enum class TServerRootPlace { Forbidden, Usual, Elsewhere };
TServerRootPlace ServerRootPlace(const QString &canonicalFolder);
// The folder (canonical, no trailing "/") when the server may use it as a root, after the user's yes
// where one is needed; "" when refused.
QString AcceptedServerRoot(TksDM &dm, const QString &folder);

// The server's path with its tokens expanded and "\" read as "/"; doubled separators become one.
QString ServerPath(TksDM &dm, const QString &path);
// Absolute and clean, with the links of the part that exists followed; "" for an empty or relative path.
QString CanonicalClientPath(const QString &path);
// The root folders (canonical, no trailing "/") and the files the user picked.
QStringList ClientFileRoots(TksDM &dm);

enum class TRootMatch { Outside, Root, Inside };
// Whether the canonical path lies in a root; a root folder (or picked file) itself is Root.
TRootMatch MatchClientRoots(TksDM &dm, const QString &canonicalPath);
// The canonical path when it lies inside a root (or is a picked file), else "".
QString AllowedClientPath(TksDM &dm, const QString &serverPath);

// What a refused path gives the server in AnswerCode: "REFUSED|" and the path as the server named it.
QString RefusedAnswer(const QString &path);
// The box that names the path (unless silent) and the answer that says so; the message is handled and
// the request repeated so that the server hears of it.
void RefusePath(TReplyWalk &walk, const QString &path);
// A kind the desktop would run rather than show (by its extension, or an executable file).
bool IsExecutableFileKind(const QString &file);
// Opens a stored file with the desktop's program for it (a kind the desktop would run only after the
// user's consent); where nothing opens it, the folder that holds it.
void OpenStoredFile(TksDM &dm, const QString &file);
// The user's consent to opening or running a file, the box naming its full path; true for yes.
bool ConfirmFileAction(const QString &canonicalPath, bool run);
