#pragma once

#include "Platform/data/DataSet.h"

#include <QString>

#include <vector>

class TClientDataSet;
class TField;

// Export of a data set's rows (all, or the selected bookmarks in their order) to a file the user names.
// Kinds, in the save dialog's filter order: 1 XML packet, 2 text padded to columns, 3 as 2 without the
// header line, 4 xlsx workbook, 5 ";"-separated text, 6 as 5 without the header line, 7 as 5 with texts
// that read as numbers kept as texts, 8 as 5 with every text as a text formula, 9 binary packet.
// Text kinds are written in the system's code page with CR LF line ends.
using TExportSelection = std::vector<TBookmark>;

// The save dialog's filter list, captions localised.
QString ExportFilterList();
// The dialog, the file and, with openAfter, the file opened with its program. A closed data set only beeps.
void ExportDataSetToFile(TClientDataSet *dataSet, const TExportSelection *selection, const QString &defaultFileName,
                         bool openAfter);
// The file of one kind; errors of the text kinds pass to the caller, the data set's position and events
// restored. False when the workbook failed (its box has been shown, no file is left).
bool ExportDataSetAs(TClientDataSet *dataSet, const TExportSelection *selection, int kind, const QString &fileName);
// The workbook (kind 4), always with the extension ".xlsx"; failures go to the error box, leave no file and
// give false.
bool ExportToExcel(TClientDataSet *dataSet, const QString &fileName, const TExportSelection *selection);
// fileName with the extension ".xlsx" (the workbook always carries it, whatever the user typed).
QString WorkbookFileName(const QString &fileName);
// A value holding the separator, a double quote or a line break is quoted and its quotes doubled
// (RFC 4180), so that the columns and rows stay whole for every program reading the file.
QString QuotedCsvValue(const QString &value, QChar separator);
// One field of the line being built for a text kind; firstField is cleared after the first written field.
void WriteExportField(const TField *field, bool isHeader, int kind, QString &line, bool &firstField);
