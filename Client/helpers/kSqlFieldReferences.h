#pragma once

#include <QChar>
#include <QString>

class TDataSet;
class TXMLPrintProcessor;

// Report texts filled with values of the current record, its master record and the print request's
// print fields. The texts end up in SQL, so every value is written as one SQL literal.

// Every reference openChar name closeChar replaced. Texts go between single quotes (or the text's own
// quotes around the reference) with the quote character doubled; numbers stay bare in invariant form;
// an empty value of a found field is NULL (numbers) or '' (other kinds) unless the text quotes it; a
// name that nothing knows vanishes. An opening character without a closing one ends the expansion.
// Raises Exception for an empty reference and for a field reference without a data set.
QString ExpandSqlFieldReferences(const QString &text, TDataSet *dataSet, QChar openChar, QChar closeChar,
                                 const TXMLPrintProcessor *printProcessor = nullptr, int rowIndex = 0,
                                 TDataSet *masterDataSet = nullptr);

// More than a plain condition: a "]" not followed by "}", a "(", "!UNION!" or "!UNIONALL!".
bool IsCompoundSqlText(const QString &sql);
bool HasClosingBracketOutsideBraces(const QString &sql);

// The quote character (" or ') that stands both just before from and at to (the position after the
// reference), or a null QChar.
QChar QuoteContextAround(const QString &text, qsizetype from, qsizetype to);
// "-12", "5.00": the only number texts that may stand bare in SQL.
bool IsInvariantNumberText(const QString &value);
// The value as it goes into SQL. Inside the text's own quotes (contextQuote not null) that quote is
// doubled. Otherwise an empty value gives NULL (numeric) or ''; an invariant number stands bare when
// numeric or when it reads as a number in the user's format; anything else is a quoted text.
QString SqlLiteralText(const QString &value, bool numeric, QChar contextQuote);
