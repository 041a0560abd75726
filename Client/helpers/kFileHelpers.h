#pragma once

#include <QString>
#include <QStringList>

#include <exception>

class Variant;

// Files, folders, version numbers and small names used across the client. Paths use "/".

// The text a failure shows the user: a file that could not be written (EFileWrite) says which file and
// why in the session's language, a full disk as such; any other failure its own message.
QString FileFailureText(const std::exception &e);

// Removes the folder when nothing is left in it, at any depth: empty subfolders go too, files and the
// folders that hold them stay. False when something is left.
bool RemoveFolderIfEmpty(const QString &folder);

// Deletes the folder with everything in it (links are removed, never followed); false when it is
// missing or something could not be deleted.
bool DeleteFolderTree(const QString &folder);

// A file's version, from the version block it carries (see VersionInfoBlock): twelve digits, three per
// part ("001002003004"), or "0" without a block.
QString FileVersionDigits(const QString &fileName);
QString ProductVersionDigits(const QString &fileName);
// "a.b.c.d", or "0" without a block.
QString FileVersionText(const QString &fileName);
QString ProductVersionText(const QString &fileName);
// The version block that a file of ours carries in place of a version resource: the marker
// "\0DV-VERSION-INFO\0", then "FileVersion=a.b.c.d\0ProductVersion=a.b.c.d\0\0". The first block in the
// file that reads is taken.
QByteArray VersionInfoBlock(const QString &fileVersion, const QString &productVersion);
// Parts of the first block found in the file; false when there is none.
bool ReadFileVersion(const QString &fileName, bool product, quint16 parts[4]);

// Last write in local time as yyyymmddhhnnss, "!" when unreadable; with withSize "_" and the size.
QString FileStampText(const QString &fileName, bool withSize);
QString DetailComponentName(int a, int b);
// The folder of system programs, ending in "/".
QString GetSystemFolder();
// '"', '*', '/', ':', '<', '>', '?', '|' (and '\\' when replaceBackslash) each become '_'.
QString SafeFileName(const QString &text, bool replaceBackslash);
// Colons, full stops and backslashes removed, commas turned into '_'.
QString MakeSafeIdentifier(const QString &text);
// Eight bytes, most significant first, as a signed number; "Undef." when negative; any other value as
// its text.
QString RowVersionToText(const Variant &value);

enum TFindFilesOption : unsigned {
    ffAppend = 1,      // the list is not emptied first
    ffFullPaths = 2,   // names with their folder
    ffSortByDate = 4,  // oldest first
    ffFoldersOnly = 8, // folders instead of files
    ffRecursive = 16,  // subfolders too, always with their folder
    ffSkipEmpty = 32,  // files of size 0 left out
};
using TFindFilesOptions = unsigned;
// Masks as the server and users write them: '*' and '?' ignoring case, "*.*" for every name. Folders reached through a
// link are not searched.
void FindFiles(const QString &folder, const QString &mask, QStringList &list, TFindFilesOptions options);
