#pragma once

#include <QString>

// Document folders kept in step with the server's document store, and the summary properties that tag
// each written file with its document id ("Comments") and version key ("Keywords"). Paths use "/";
// the server's relative paths may use "\" or "/" between levels.

// SummaryPropertyName (the names of the ids) is Platform/os/SummaryProperties.h.

// One line per summary property of the file, in id order: the name, a blank, the value, CR. Empty when
// the file has none or its file system keeps none.
QString SummaryPropertiesText(const QString &fileName);
// Replaces the file's summary properties by Comments and Keywords; a file that cannot carry them stays
// untagged.
void WriteSummaryTags(const QString &fileName, const QString &comments, const QString &keywords);
// The value of a property in a summary-properties text: after the first occurrence of its name, up to
// the next blank or line break, trimmed; empty when the name does not occur.
QString SummaryTagValue(const QString &propertiesText, const QString &name);
// The file's "Comments" tag as SummaryTagValue gives it, read alone.
QString CommentsTag(const QString &fileName);

// The ids in the "Comments" tags of the files in the folder and its subfolders, joined by ",".
QString FolderCommentIds(const QString &folder);

// base + path with every level created. Rooted: path is absolute (a relative one is taken from the
// current folder) and base is not used; a network path ("\\server\share") is refused. Not rooted: path
// lies under base; a rooted path, a ".." level or a level that is a symbolic link is refused. Raises
// Exception with the reason. The result ends with "/" when path does.
QString ForcePathUnder(const QString &base, const QString &path, bool rooted);

// Applies a synchronisation package to the folder: files to delete, then files to write (see the .cpp
// for the package's form). Errors gets one line per file that could not be written; a package that
// cannot be applied at all (bad content, a path outside the folder) raises.
void SyncDocumentFolder(const QString &package, const QString &folder, QString &errors);

// Whether the folder's file system keeps per-file properties (the probe is a user attribute there).
bool DriveSupportsAcls(const QString &folder);
// Whether a new file "chk.tmp" can be made in the folder (false when one is there already).
bool IsFolderWritable(const QString &folder);
