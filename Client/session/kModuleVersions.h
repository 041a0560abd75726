#pragma once

#include <QString>

class TNameValueList;

// Structure versions of the server's program modules, "XXX.YYY" (three digits, a point, three digits), so
// that a version compares as text.

// "X.Y" with plain numbers as "XXX.YYY" (of each number its last three digits); "" for "". Anything else
// raises the format error.
QString NormalizeModuleVersion(const QString &version);
// Whether the module is listed with at least the version: always for module -1, never for a module that is
// not listed, always for an empty version. A version that is not seven characters long raises.
bool CheckModuleStructure(const TNameValueList &versions, int moduleId, const QString &required);
