#pragma once

#include "Client/helpers/kRecordConditions.h"

#include <QString>
#include <QStringList>

class TDataSet;
class TXMLPrintProcessor;

// References to record, master-record, filter and print-field values written between two markers, with
// an optional prefix and suffix in double quotes that are written only beside a non-empty value:
// $"AND ID="ID$. "PARENT." or "MASTER." names point to the master data set.

// How an expanded value is written: as it stands, or as one SQL literal (texts quoted with the quote
// character doubled, numbers bare in invariant form, an empty value as NULL or '') for texts that go to
// the server as SQL. Texts that are no SQL (action parameters, web-page parameters, report texts) take
// AsWritten.
enum class TReferenceQuoting { AsWritten, SqlLiterals };

// Mode 1: action parameters, SQL filters, field constraints (dates as "yyyymmdd"); mode 2: report texts
// (dates as their current text). ":DT" after a name asks for the display form. Unknown references stay
// as written. Raises Exception for bad notation and for a record reference without a data set.
void ExpandFieldReferences(const QString &text, TDataSet *dataSet, bool emptyAsZero, QString &result,
                           TDataSet *masterDataSet = nullptr, int rowIndex = 0,
                           const TXMLPrintProcessor *printProcessor = nullptr,
                           const QString &openMarker = QStringLiteral("$"),
                           const QString &closeMarker = QStringLiteral("$"), int mode = 1,
                           TReferenceQuoting quoting = TReferenceQuoting::SqlLiterals);

// Every {name} or {name[n]} replaced by the filter's converted value (its n-th ";" part); "PARENT." and
// "MASTER." names read parentFilters. A "{" without "}" ends the expansion; the rest stays as it is.
void ExpandFilterValueReferences(const QString &text, const TFilterInfoList *filters, QString &result,
                                 const TFilterInfoList *parentFilters = nullptr);

// Adds one line "reference=value" per distinct reference of the text (the reference with its markers
// when keepMarkers is set). With includeFilters a second pass reads {name} filter references.
void csGeatherFieldValues(QStringList &list, bool clear, const QString &text, const TFilterInfoList *filters,
                          bool includeFilters, bool keepMarkers, TDataSet *masterDataSet, int rowIndex,
                          const QString &openMarker, const QString &closeMarker, int mode,
                          bool emptyIntegerAsMinusOne, TDataSet *dataSet);
// The same lines joined by ";".
void GatherFieldValuesText(const QString &text, TDataSet *dataSet, bool emptyIntegerAsMinusOne, QString &result,
                           const TFilterInfoList *filters = nullptr, bool includeFilters = false,
                           bool keepMarkers = false, TDataSet *masterDataSet = nullptr, int rowIndex = 0,
                           const QString &openMarker = QStringLiteral("$"),
                           const QString &closeMarker = QStringLiteral("$"), int mode = 0);

// "AMOUNT[2]" gives 2 and leaves "AMOUNT"; -1 without "[" or when the bracket holds no whole number.
int TakeIndexSuffix(QString &name);
// The n-th part (from 0) of the text split at the separator; "" when there are fewer parts.
QString ExtractDelimitedPart(const QString &text, int n, QChar separator);
