/*
 * Replaces field names between two marker characters in an SQL text with the values of the current
 * record, written as SQL literals. ExpandSqlFieldReferences goes through the text once; for each
 * name it asks the print fields of the request first, then the data set or its master.
 * QuoteContextAround looks at what surrounds the reference, and SqlLiteralText uses that to decide
 * on quoting. Inserted values are not searched for further references. The last two functions only
 * classify a text by the marks it contains.
 */
#include "Client/helpers/kSqlFieldReferences.h"

#include "Client/helpers/Request.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

namespace {

// As a print field's value this means Null; PrintFieldValue turns it into an empty text.
const QLatin1String NullString("@NULLSTRING@");

// The data set holding the field that dataSet is nested in, or null when dataSet is null, of
// another class or not nested.
TDataSet *OwnerOfNested(TDataSet *dataSet)
{
    auto *cds = dynamic_cast<TClientDataSet *>(dataSet);
    TDataSetField *owner = cds ? cds->DataSetField() : nullptr;
    return owner ? owner->DataSet() : nullptr;
}

// An index outside the list gives an empty text, so a row without an entry reads as no value.
QString ListEntry(const TXMLString_List &list, int index)
{
    return index >= 0 && index < list.Count() ? list.Items(index) : QString();
}

// The print field's value for the row; false when the request has no print field of that name.
bool PrintFieldValue(const TXMLPrintProcessor &pp, const QString &name, int rowIndex, QString &value,
                     bool &numeric)
{
    const TXMLPrintFieldList fields = pp.PrintField();
    for (int i = 0; i < fields.Count(); ++i) {
        const TXMLPrintField field = fields.Items(i);
        if (field.FieldName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const int kind = field.DataType();
        const TXMLString_List kValues = field.kValue();
        const QString shown = ListEntry(field.Value(), rowIndex);
        // The entry in kValue goes before the shown one when the row has it, but a shown Null
        // marker overrides it.
        if (rowIndex >= 0 && rowIndex < kValues.Count() && shown != NullString) {
            value = kValues.Items(rowIndex);
            // An empty entry is no value of any kind (and no number to convert).
            if (value.isEmpty() || VarIsBlank(TextToVariantOfType(value, kind)))
                value.clear();
        } else {
            value = shown;
        }
        if (value == NullString)
            value.clear();
        // The same kinds that TextToVariantOfType converts to numbers; SqlLiteralText needs this
        // to write NULL instead of '' for an empty value.
        numeric = kind == 2 || kind == 3;
        // An empty value still counts as found, so the caller does not go on to look for a data
        // set field of the same name.
        return true;
    }
    return false;
}

} // namespace

// Here from is the index of the opening character and to the one just after the closing character.
// Only a matching pair of quotes directly next to the reference counts; otherwise the result is a
// null QChar.
QChar QuoteContextAround(const QString &text, qsizetype from, qsizetype to)
{
    if (from <= 0 || to >= text.size())
        return QChar();
    const QChar before = text.at(from - 1);
    if ((before == QLatin1Char('"') || before == QLatin1Char('\'')) && text.at(to) == before)
        return before;
    return QChar();
}

// Accepts "-12" and "12.50" but not "+5", ".5", "5.", "1e3" or "1,5". The test below 128 keeps out
// digits of other scripts, which isDigit accepts.
bool IsInvariantNumberText(const QString &value)
{
    qsizetype i = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype intStart = i;
    while (i < value.size() && value.at(i).isDigit() && value.at(i).unicode() < 128)
        ++i;
    if (i == intStart)
        return false;
    if (i == value.size())
        return true;
    if (value.at(i) != QLatin1Char('.'))
        return false;
    const qsizetype fracStart = ++i;
    while (i < value.size() && value.at(i).isDigit() && value.at(i).unicode() < 128)
        ++i;
    return i > fracStart && i == value.size();
}

QString SqlLiteralText(const QString &value, bool numeric, QChar contextQuote)
{
    // The text already has its quotes around the reference, so only quotes inside the value are
    // doubled and none are added. An empty value leaves the existing pair empty.
    if (!contextQuote.isNull()) {
        QString inner = value;
        return inner.replace(contextQuote, QString(2, contextQuote));
    }
    if (value.isEmpty())
        return numeric ? QStringLiteral("NULL") : QStringLiteral("''");
    if (IsInvariantNumberText(value)) {
        double unused = 0;
        // A value of a numeric field goes out bare once its form is right; one of another type
        // must also be readable with the user's number settings, otherwise it is quoted below.
        if (numeric || TryStrToFloat(value, unused))
            return value;
    }
    QString inner = value;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// With "[" and "]", the text "ID = [ID] AND N = '[N]'" for the values 5 and O'Brien becomes "ID =
// 5 AND N = 'O''Brien'". An empty name between the marks raises an exception, while an opening
// mark that is never closed leaves the rest unchanged.
QString ExpandSqlFieldReferences(const QString &text, TDataSet *dataSet, QChar openChar, QChar closeChar,
                                 const TXMLPrintProcessor *printProcessor, int rowIndex, TDataSet *masterDataSet)
{
    if (!masterDataSet)
        masterDataSet = OwnerOfNested(dataSet);
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    QString result;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(openChar, pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(closeChar, open + 1);
        if (close < 0)
            break; // the rest stays as written
        const QString name = text.mid(open + 1, close - open - 1);
        if (name.isEmpty())
            throw Exception(QStringLiteral("Error when parsing") + crlf2 + text + crlf2 + QStringLiteral("Check notation."));
        const QChar contextQuote = QuoteContextAround(text, open, close + 1);

        QString value;
        bool found = false;
        bool numeric = false;
        if (printProcessor)
            found = PrintFieldValue(*printProcessor, name, rowIndex, value, numeric);
        if (!found) {
            TField *field = nullptr;
            // Both prefixes are seven characters long, hence mid(7), and are matched in capitals
            // only. Without a master data set the reference vanishes, whereas a plain name without
            // a data set raises an exception.
            if (name.startsWith(QLatin1String("PARENT.")) || name.startsWith(QLatin1String("MASTER."))) {
                field = masterDataSet ? masterDataSet->FindField(name.mid(7)) : nullptr;
            } else {
                if (!dataSet)
                    throw Exception(QStringLiteral("Error when parsing") + crlf2 + text + crlf2 +
                                    QStringLiteral("Dataset is not available!"));
                field = dataSet->FindField(name);
            }
            if (field) {
                found = true;
                const TFieldType type = field->DataType();
                numeric = IsNumericType(type);
                // Past the last record the field still counts as found with an empty value, so
                // NULL or '' is written and the statement keeps its shape.
                if (!dataSet || !dataSet->Eof()) {
                    if (IsDateTimeType(type)) {
                        value = DateTimeToStoredText(false, false, FieldCurrentDateTime(field));
                    } else if (!numeric || IsIntegerType(type)) {
                        // Texts and whole numbers need no care for the decimal separator.
                        value = FieldCurrentText(field);
                    } else if (!FieldCurrentText(field).isEmpty()) {
                        // Written with a dot whatever the user's separator is, so that
                        // SqlLiteralText recognises the number. The check for an empty text comes
                        // first so that a field without a value gives NULL rather than a number.
                        value = FloatToDotText(FieldCurrentFloat(field));
                    }
                }
            }
        }

        result += QStringView(text).mid(pos, open - pos);
        // A name nothing knows is no value of a record: it vanishes and adds no literal.
        if (found)
            result += SqlLiteralText(value, numeric, contextQuote);
        pos = close + 1;
    }
    result += QStringView(text).mid(pos);
    return result;
}

// A "]" directly before "}" is passed over: "{[A]}" gives false, "[A] = 1" gives true, and so does
// a "]" at the very end.
bool HasClosingBracketOutsideBraces(const QString &sql)
{
    for (qsizetype i = sql.indexOf(QLatin1Char(']')); i >= 0; i = sql.indexOf(QLatin1Char(']'), i + 1)) {
        if (i + 1 >= sql.size() || sql.at(i + 1) != QLatin1Char('}'))
            return true;
    }
    return false;
}

// One of the marks is enough. "!UNIONALL!" needs its own test because it does not contain
// "!UNION!"; both are matched in capitals only.
bool IsCompoundSqlText(const QString &sql)
{
    return HasClosingBracketOutsideBraces(sql) || sql.contains(QLatin1Char('(')) ||
           sql.contains(QLatin1String("!UNION!")) || sql.contains(QLatin1String("!UNIONALL!"));
}
