#pragma once

#include <QString>

#include <utility>
#include <vector>

// Text custom properties of an OOXML document (docProps/custom.xml of a .docx or .xlsx).
using TOoxmlProperties = std::vector<std::pair<QString, QString>>;

// Writes the properties in order: a name the document has gets the new value (and the text type), a
// new name is added with the next free pid. The part, its content type and its relationship are made
// when missing. Every other entry is copied as it is stored (no recompression); the new package is
// written beside the file and renamed over it. Raises Exception; the file is unchanged then.
void WriteOoxmlCustomProperties(const QString &fileName, const TOoxmlProperties &properties);
// The document's custom properties with their values as text, in document order.
TOoxmlProperties ReadOoxmlCustomProperties(const QString &fileName);
