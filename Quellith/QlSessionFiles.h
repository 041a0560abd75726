#pragma once

// Files of the library's own: its folder, and temporary files of the session that pages and pads write.

#include <QString>

// The folder the library was loaded from.
QString QlLibraryFolder();

// The user's private temporary base (never the shared temporary folder) + "_Sorvel" + folder + session
// id + the name (a new GUID without one), with a number in round brackets while a file of that path
// exists. Only the file name of fileName counts: a page cannot name a place outside the session's folder.
// An empty folder fails as a missing argument. Each folder level is made 0700 and must be the user's own
// and no link (a planted one fails); what the caller writes there is made 0600.
QString QlSessionTempFilePath(const QString &folder, const QString &fileName, int sessionId);
// The file goes when the library is unloaded.
void QlDeleteOnUnload(const QString &path);
