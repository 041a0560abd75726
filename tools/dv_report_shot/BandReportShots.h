#pragma once

#include <QString>

#include <functional>

class TQuickRep;

// Builds the named band report of the generator ("partners", "invoice") and hands it to Write; false for
// another name or when the report was not built or written.
bool BuildBandReportShot(const QString &Name, const std::function<bool(TQuickRep &)> &Write);
