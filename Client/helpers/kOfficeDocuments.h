#pragma once

#include <QString>
#include <QStringList>

// Custom document properties that tie a Word or Excel file (.docx, .xlsx) to its record, written into the
// file itself. properties are "name=value" items; each becomes a text property, in order.
// KeepOpen opens the stamped file with the desktop's program for it. A file that is no OOXML package
// (a legacy binary document among them) gets the opening-error box and stays as it is. Nothing raises.
void SetOfficeDocumentProperties(const QString &fileName, const QStringList &properties, bool keepOpen, bool isWord);
