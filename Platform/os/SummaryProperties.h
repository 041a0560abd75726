#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A file's summary properties (title, author, comments, keywords ...). On this system they are the file's
// user extended attributes, one per property, named "user." and the property's name ("user.Comments",
// "user.Keywords"; an id without a name "user.$" and eight upper-case hex digits), values in UTF-8. The
// calls never follow a symbolic link: a link's own attributes are read, and it is never tagged.

struct TSummaryProperty
{
    int Id = 0;
    QString Value;
};

// "Title", "Comments" ... for ids 2 to 19; "$" and eight upper-case hex digits for any other id.
QString SummaryPropertyName(int id);
// The id a property name stands for, or -1 when it names none.
int SummaryPropertyId(const QString &name);

// The file's properties in id order; empty when it has none or its file system keeps no user attributes.
std::vector<TSummaryProperty> ReadSummaryProperties(const QString &fileName);
// One property; false when it is not set (or cannot be read).
bool ReadSummaryProperty(const QString &fileName, int id, QString &value);
// The same for a path already in the file system's encoding (walks over many files).
bool ReadSummaryProperty(const QByteArray &encodedPath, int id, QString &value);
// Replaces the file's whole set by these properties; false when the file system keeps no user attributes
// or the file cannot be changed.
bool WriteSummaryProperties(const QString &fileName, const std::vector<TSummaryProperty> &properties);
// Whether files in the folder can carry summary properties: a probe file there is given one.
bool FolderKeepsSummaryProperties(const QString &folder);

// Tests stand in for a file system without user attributes: every call then behaves as on one.
void SimulateNoSummaryProperties(bool on);
