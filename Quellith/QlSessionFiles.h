#pragma once

// Files of the library's own: its folder, and temporary files of the session that pages and pads write.

#include <QString>

// The folder the library was loaded from.
QString QlLibraryFolder();

// temp + "_Sorvel" + folder + session id + the name (a new GUID without one), with a number in round
// brackets while a file of that path exists. Only the file name of fileName counts: a page cannot name
// a place outside the session's folder. An empty folder fails as a missing argument. The folder is made.
QString QlSessionTempFilePath(const QString &folder, const QString &fileName, int sessionId);
// The file goes when the library is unloaded.
void QlDeleteOnUnload(const QString &path);
