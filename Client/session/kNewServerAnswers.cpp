/*
 * Turns the server's XML answers into data set rows, field definitions and small context trees. An
 * answer is parsed into a tree; its list elements fill their tables through FillList, its schema
 * defines the result table, and its data rows come last because they need those fields. In merge
 * mode the list and schema rows are found by key and edited instead of appended. On a full load
 * the data rows can stream into a batch while the answer is still being parsed, and they reach the
 * table only after the parse has finished. Both ways are meant to read a value alike, so a change
 * to one conversion belongs in the other too.
 */
#include "Client/session/kNewServerAnswers.h"

#include "Client/helpers/kFieldDefs.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/data/RowBatch.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QHash>

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// "yyyy-MM-ddThh:mm:ss" read by position, as the server writes it.
TDateTime PositionalDateTime(const QString &text)
{
    // Position 19 is where the seconds end; anything after it, such as a fraction, is ignored.
    // "2001-02-03T04:05:06" gives 2001, 2, 3, 4, 5, 6 and zero milliseconds. The separators
    // themselves are not checked.
    if (text.size() < 19)
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    auto part = [&](int from, int length) {
        bool ok = false;
        const int v = text.mid(from, length).toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        return v;
    };
    return EncodeDateTime(part(0, 4), part(5, 2), part(8, 2), part(11, 2), part(14, 2), part(17, 2), 0);
}

// The answers carry invariant values: numbers with "." whatever the user's regional settings.
void SetFieldFromText(TField *field, const QString &text)
{
    const TFieldType type = field->DataType();
    // For text and memo fields an empty text is a value of its own; for all other types it means
    // null.
    if (text.isEmpty() && !IsStringType(type) && type != ftMemo && type != ftWideMemo) {
        field->Clear();
        return;
    }
    bool ok = true;
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
        // QString's own number reading follows the C locale, which keeps the user's regional
        // settings out. A text it cannot read clears ok and goes to the fallback at the end.
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (ok)
            field->SetAsLargeInt(v);
        break;
    }
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: {
        const double v = text.trimmed().toDouble(&ok);
        if (ok)
            field->SetAsFloat(v);
        break;
    }
    case ftBoolean:
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
            field->SetAsBoolean(true);
        else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
            field->SetAsBoolean(false);
        else
            ok = false;
        break;
    case ftDateTime: case ftDate: case ftTime: case ftTimeStamp:
        // The positional reading is used only for the server's form, with "T" at index 10; any
        // other date text goes to the fallback.
        if (text.size() >= 19 && text[10] == QLatin1Char('T'))
            field->SetAsDateTime(PositionalDateTime(text));
        else
            ok = false;
        break;
    case ftBlob: case ftVarBytes: case ftBytes: field->SetAsBytes(Base64Decode(text.toLatin1())); break;
    default: field->SetAsString(text); break;
    }
    if (!ok)
        field->SetAsString(text); // the platform's own conversion, which raises for what it cannot take
}

// A key text as the key field holds it, so the index compares like with like.
bool LocateKey(TClientDataSet *ds, const QString &keyField, const QString &key)
{
    // A table without the key field gives the same answer as a key that is not there.
    const TField *f = ds->FindField(keyField);
    if (!f)
        return false;
    // An integer key is compared as a number, so " 42" finds 42. Text that is not a number matches
    // no row.
    if (IsIntegerType(f->DataType())) {
        bool ok = false;
        const qint64 v = key.trimmed().toLongLong(&ok);
        return ok && kLocate(ds, keyField, {Variant(v)});
    }
    return kLocate(ds, keyField, {Variant(key)});
}

void PrepareTarget(TClientDataSet *ds, const TkFieldDefs *defs, bool merge)
{
    // A closed table is created, from defs when given and otherwise from its own definitions. An
    // open one is emptied, except in a merge, where its rows are what gets updated.
    if (!ds->Active()) {
        if (defs) {
            ds->Close();
            ds->ClearFields();
            ds->FieldDefs()->Assign(*defs);
        }
        ds->CreateDataSet();
    } else if (!merge) {
        ds->EmptyDataSet();
    }
}

void SetDefaults(TClientDataSet *ds, const TkFieldDefs *defs, bool nonNullOnly)
{
    if (!defs)
        return;
    for (int i = 0; i < defs->Count(); ++i) {
        const TkFieldDef *def = defs->Items(i);
        const bool none = VarIsNull(def->DefaultValue) || VarIsEmpty(def->DefaultValue);
        // A merged row keeps its present value in fields without a default, while fields with a
        // default are set back to it. In a new row the fields without a default are cleared.
        if (nonNullOnly && none)
            continue;
        if (TField *f = ds->FindField(def->Name)) {
            if (none)
                f->Clear();
            else
                SetFieldFromText(f, VarToStr(def->DefaultValue));
        }
    }
}

struct TListSpec
{
    const char *Key;       // key field and attribute in merge mode
    const char *KeyText;   // how the missing-key error names it
    const char *ListName;  // how the unknown-attribute box names the list
};

// Rows of a list element into the target; special(row attribute) handles the list's own attribute and
// gives true when it took it.
void FillList(TClientDataSet *ds, const TkFieldDefs *defs, const TXMLTag *list, bool merge, const TListSpec &spec,
              const std::function<bool(const QString &name, const QString &value)> &special)
{
    PrepareTarget(ds, defs, merge);
    for (int r = 0; r < list->Count(); ++r) {
        const TXMLTag *row = list->Items(r);
        if (merge) {
            // The key is read before the row is opened for editing, because locating moves the
            // current record. An unknown key stops the load; the rows before it are already
            // posted.
            const QString key = row->Params().GetValueByName(QLatin1String(spec.Key));
            if (!LocateKey(ds, QLatin1String(spec.Key), key))
                throw Exception(QLatin1String(spec.KeyText) + QStringLiteral(" \"") + key +
                                QStringLiteral("\" not found in local metadata."));
            ds->Edit();
            SetDefaults(ds, defs, true);
        } else {
            ds->Append();
            // Defaults go in before the attributes, so whatever the answer carries wins over them.
            SetDefaults(ds, defs, false);
        }
        const TXMLParams &params = row->Params();
        for (int a = 0; a < params.Count(); ++a) {
            const QString &name = params.Name(a);
            const QString &value = params.Value(a);
            // The list's own attribute is offered first, since it has no field and would otherwise
            // end in the error box below.
            if (special && special(name, value))
                continue;
            TField *f = ds->FindField(name);
            if (!f) {
                // An unknown attribute is reported but does not stop the row; its other values are
                // still taken.
                ShowErrorBox(QStringLiteral("Field \"") + name + QStringLiteral("\" not found in ") +
                             QLatin1String(spec.ListName) + QLatin1Char('.'));
                continue;
            }
            // An empty number leaves the default set above in place, whereas SetFieldFromText
            // would clear the field.
            if (value.isEmpty() && IsIntegerType(f->DataType()))
                continue;
            SetFieldFromText(f, value);
        }
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Post();
    }
}

std::unique_ptr<TXMLTree> ParseTree(const QString &text)
{
    // The tree owns its tags, so a pointer from DocumentElement() is good only while the caller
    // holds the returned tree.
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromString(text);
    return tree;
}

TFieldType SchemaFieldType(const QString &dataType, bool isLong, int scale, int size, int &fieldSize, bool &known)
{
    known = true;
    // Types with a fixed width keep size 0. Decimals use the size for their scale, so a
    // System.Decimal with scale 2 becomes ftBCD of size 2; texts and byte arrays use the length.
    fieldSize = 0;
    if (dataType == QLatin1String("System.Int32")) return ftInteger;
    if (dataType == QLatin1String("System.Int16")) return ftSmallint;
    if (dataType == QLatin1String("System.Byte")) return ftWord;
    if (dataType == QLatin1String("System.Int64")) return ftLargeint;
    if (dataType == QLatin1String("System.DateTime")) return ftDateTime;
    if (dataType == QLatin1String("System.TimeSpan")) { fieldSize = 8; return ftBytes; }
    if (dataType == QLatin1String("System.Double") || dataType == QLatin1String("System.Single")) return ftFloat;
    if (dataType == QLatin1String("System.Decimal")) { fieldSize = scale; return ftBCD; }
    if (dataType == QLatin1String("SqlDecimal")) { fieldSize = scale; return ftFMTBcd; }
    if (dataType == QLatin1String("System.Boolean")) return ftBoolean;
    if (dataType == QLatin1String("System.Byte[]")) {
        if (isLong) return ftBlob;
        fieldSize = size;
        return ftVarBytes;
    }
    // Long text has to be caught before the last lines, which take every remaining type.
    if (dataType == QLatin1String("System.String") && isLong) return ftWideMemo;
    // Known and unknown types end in the same field type, and only the flag tells them apart:
    // "System.String" of size 50 and an unlisted type of size 50 both give a wide string of 50.
    known = dataType == QLatin1String("System.String");
    fieldSize = size;
    return ftWideString;
}

int WholeNumber(const QString &text, int otherwise)
{
    // Empty or non-numeric text gives the caller's substitute instead of an error.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : otherwise;
}

// The table's field definitions from the schema; readOnly (when given) gets the read-only fields, and each
// unknown type is logged.
void SchemaFieldDefs(const TXMLTag *schema, TFieldDefs &defs, QHash<QString, bool> *readOnly)
{
    // A streamed answer has its schema read twice, once for the batch without readOnly and once in
    // LoadSchema with it. Tying the log entry to readOnly keeps an unknown type from being logged
    // twice.
    for (int i = 0; i < schema->Count(); ++i) {
        const TXMLParams &p = schema->Items(i)->Params();
        const QString name = p.GetValueByName(QStringLiteral("FieldName"));
        int size = 0;
        bool known = true;
        const QString dataType = p.GetValueByName(QStringLiteral("DataType"));
        const TFieldType type = SchemaFieldType(dataType, p.GetValueByName(QStringLiteral("IsLong")) == QLatin1String("1"),
                                                WholeNumber(p.GetValueByName(QStringLiteral("Scale")), 0),
                                                WholeNumber(p.GetValueByName(QStringLiteral("Size")), 0), size, known);
        // A type the table does not know is kept as text of its size, so that its values still arrive.
        if (!known && readOnly && ksDM)
            ksDM->_ClientLog(QStringLiteral("Field \"%1\": unknown DataType \"%2\" read as a wide string.").arg(name, dataType), false, true);
        defs.Add(name, type, size);
        if (readOnly)
            readOnly->insert(name, p.GetValueByName(QStringLiteral("ReadOnly")) == QLatin1String("1"));
    }
}

void LoadSchema(const TXMLTag *schema, TClientDataSet *result, TClientDataSet *schemaDs, const TkFieldDefs *schemaDefs,
                bool merge, int &viewId)
{
    // An update keeps the table and its rows: only a full load makes it anew from the schema.
    if (result && !merge) {
        // The table is closed first, then fields, definitions and indexes are dropped, so that
        // CreateDataSet below builds it from the schema alone.
        if (result->Active())
            result->Close();
        result->ClearFields();
        result->FieldDefs()->Clear();
        result->IndexDefs()->Clear();
    }
    if (schemaDs)
        PrepareTarget(schemaDs, schemaDefs, merge);
    // Read before the loop because every new schema row takes the id. An absent attribute leaves
    // the caller's value, and one that is not a number gives -1.
    if (schema->Params().Has(QStringLiteral("ksViewId")))
        viewId = WholeNumber(schema->Params().GetValueByName(QStringLiteral("ksViewId")), -1);
    QHash<QString, bool> readOnly;
    for (int i = 0; i < schema->Count(); ++i) {
        const TXMLParams &p = schema->Items(i)->Params();
        const QString name = p.GetValueByName(QStringLiteral("FieldName"));
        if (schemaDs) {
            if (merge) {
                // In a merge each schema row must already be known by its field name; one that is
                // not ends the load.
                if (!LocateKey(schemaDs, QStringLiteral("FieldName"), name))
                    throw Exception(QStringLiteral("Fieldname \"") + name + QStringLiteral("\" not found in shema dataset."));
                schemaDs->Edit();
                SetDefaults(schemaDs, schemaDefs, true);
            } else {
                schemaDs->Append();
                SetDefaults(schemaDs, schemaDefs, false);
                // Set before the attributes, so a ksViewId attribute on the row itself would win.
                if (TField *f = schemaDs->FindField(QStringLiteral("ksViewId")))
                    f->SetAsInteger(viewId);
            }
            for (int a = 0; a < p.Count(); ++a) {
                TField *f = schemaDs->FindField(p.Name(a));
                if (!f) {
                    ShowErrorBox(QStringLiteral("Field \"") + p.Name(a) + QStringLiteral("\" not found in schema."));
                    continue;
                }
                SetFieldFromText(f, p.Value(a));
            }
            schemaDs->Post();
        }
    }
    if (!merge && result) {
        // Fields exist only once the table is created, so the read-only flags are gathered in the
        // map first and put on the fields afterwards as Tag 1 or 0.
        SchemaFieldDefs(schema, *result->FieldDefs(), &readOnly);
        result->CreateDataSet();
        for (int i = 0; i < result->FieldCount(); ++i)
            result->Fields(i)->Tag = readOnly.value(result->Fields(i)->FieldName()) ? 1 : 0;
    }
}

// One attribute of a data row into its field.
void SetRowField(TField *f, const QString &text)
{
    // Date-times skip the null handling of SetFieldFromText: an empty or short text raises
    // EConvertError here instead of clearing the field.
    switch (f->DataType()) {
    case ftDateTime: f->SetAsDateTime(PositionalDateTime(text)); break;
    case ftBlob: case ftVarBytes: f->SetAsBytes(Base64Decode(text.toLatin1())); break;
    // The tree has already turned the entities back into characters.
    default: SetFieldFromText(f, text); break;
    }
}

void LoadDataRows(const TXMLTag *data, TClientDataSet *result, bool replaceRows)
{
    // Opened before the field count is taken and the rows are written.
    if (!result->Active())
        result->Open();
    if (replaceRows)
        result->EmptyDataSet();
    const int fieldCount = result->FieldCount();
    for (int i = 0; i < data->Count(); ++i) {
        const TXMLParams &p = data->Items(i)->Params();
        // Without replaceRows the first data row overwrites the current record and the others are
        // added: three rows for a table that is not empty edit one record and append two. An empty
        // table has no record to edit, so there the first row is appended too.
        if (replaceRows || i > 0 || result->IsEmpty())
            result->Append();
        else
            result->Edit();
        for (int k = 0; k < fieldCount; ++k) {
            TField *f = result->Fields(k);
            // Rows usually carry the attributes in field order; the search is the fallback.
            const int at = k < p.Count() && p.Name(k) == f->FieldName() ? k : p.IndexOfName(f->FieldName());
            // An attribute that is not there means null. Clearing matters when editing, or the
            // record would keep its old value.
            if (at < 0) {
                f->Clear();
                continue;
            }
            SetRowField(f, p.Value(at));
        }
        result->Post();
    }
}

// "yyyy-MM-ddThh:mm:ss" in plain ASCII digits, as days; false for any other text (the field's own reading
// then decides).
bool PositionalDays(std::string_view text, double &days)
{
    if (text.size() < 19)
        return false;
    // Positions count bytes here but characters in PositionalDateTime. A multi-byte character
    // would shift them, so such text is left to the field's reading.
    for (int i = 0; i < 19; ++i)
        if (static_cast<unsigned char>(text[size_t(i)]) >= 0x80)
            return false;
    auto part = [&](int from, int length, int &v) {
        v = 0;
        for (int i = from; i < from + length; ++i) {
            const char c = text[size_t(i)];
            // Only plain digits pass; a sign or a blank makes the whole text unsuitable for the
            // quick path.
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    int y, m, d, h, n, s;
    if (!part(0, 4, y) || !part(5, 2, m) || !part(8, 2, d) || !part(11, 2, h) || !part(14, 2, n) || !part(17, 2, s))
        return false;
    days = EncodeDateTime(y, m, d, h, n, s, 0).Value();
    return true;
}

// An optional "-" and up to 18 digits; other forms go to the field's own reading.
bool PlainInteger(std::string_view text, qint64 &v)
{
    // Index of the first digit: 1 after a minus sign, otherwise 0. A lone "-" and an empty text
    // both end at the size test below.
    size_t at = !text.empty() && text.front() == '-' ? 1 : 0;
    // The largest 18-digit number, 999999999999999999, is below the qint64 limit of about 9.2e18,
    // so the loop cannot overflow.
    if (text.size() == at || text.size() - at > 18)
        return false;
    v = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return false;
        // "-42" runs through 4 and 42, and the sign is applied at the end.
        v = v * 10 + (c - '0');
    }
    if (text.front() == '-')
        v = -v;
    return true;
}

// Digits, a sign, a point and an exponent only: the forms that a plain C reading and the field's agree on.
bool PlainFloat(std::string_view text, double &v)
{
    // The character set keeps out "inf" and "nan", which from_chars would accept, and also blanks
    // and a plus sign.
    if (text.empty() || text.find_first_not_of("0123456789-.eE") != std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up: "1.5-2" stops after 1.5 and is refused, as is a number
    // outside the range of double.
    return error == std::errc() && end == text.data() + text.size();
}

// The rows of a grid answer's data element straight into a batch for the result table, when the answer
// gives its schema before them: a long answer then needs neither a tree of its rows nor an edit of the
// table per row, and a broken answer leaves the table untouched. Values are read as LoadDataRows reads
// them; the forms it has no quick reading for go through a field of a scratch table.
class TDataRowStream : public TXMLRowSink
{
public:
    bool TakeRows(const TXMLTree &head) override
    {
        const TXMLTag *doc = head.DocumentElement();
        // The lists come from the first child, which the rows then are not.
        const TXMLTag *schema = doc && doc->Count() > 1 ? doc->GetTagByName(QStringLiteral("schema")) : nullptr;
        // Declining here leaves Batch null, by which LoadEditContextXml later sees that it has to
        // load the rows from the tree.
        if (!schema)
            return false;
        TFieldDefs defs;
        SchemaFieldDefs(schema, defs, nullptr);
        // The scratch table gets the same definitions and one record that stays in insert state
        // and is never posted. Its fields serve only to convert values.
        scratch.FieldDefs()->Assign(defs);
        scratch.CreateDataSet();
        scratch.Append();
        Batch = std::make_unique<TRowBatch>(defs);
        // Batch columns, names, types and scratch fields all come from the same definitions, so
        // one index c is good for all of them.
        for (int c = 0; c < Batch->ColumnCount(); ++c) {
            // Names are kept as UTF-8 to be compared with the raw bytes of the answer, without
            // decoding each attribute name per row.
            names.push_back(Batch->ColumnName(c).toUtf8());
            types.push_back(Batch->ColumnType(c));
        }
        return true;
    }

    void Row(const TXMLRowAttribute *attributes, int count) override
    {
        for (int c = 0; c < int(names.size()); ++c) {
            const QByteArray &name = names[size_t(c)];
            auto named = [&](const TXMLRowAttribute &a) {
                // The sizes are compared first, so memcmp never reads past the shorter name.
                return a.NameSize == name.size() && std::memcmp(a.Name, name.constData(), size_t(a.NameSize)) == 0;
            };
            // Rows usually carry the attributes in field order; the search is the fallback.
            const TXMLRowAttribute *at = c < count && named(attributes[c]) ? &attributes[c] : nullptr;
            for (int i = 0; !at && i < count; ++i)
                if (named(attributes[i]))
                    at = &attributes[i];
            // A column without an attribute is not set, which leaves it null, as LoadDataRows does
            // by clearing the field.
            if (at)
                Put(c, std::string_view(at->Value, size_t(at->ValueSize)));
        }
        // Closes the row, so it has to come after all values of the row have been put in.
        Batch->AddRow();
    }

    // Stays null until TakeRows accepts the rows; afterwards LoadEditContextXml hands it to the
    // result table.
    std::unique_ptr<TRowBatch> Batch;

private:
    void Put(int c, std::string_view text)
    {
        const TFieldType type = types[size_t(c)];
        // The listed types are the ones SetRowField does not turn into null when empty. They go
        // on, so that both ways of loading treat an empty value alike.
        if (text.empty() && !IsStringType(type) && type != ftMemo && type != ftWideMemo && type != ftDateTime &&
            type != ftBlob && type != ftVarBytes)
            return; // null
        qint64 whole = 0;
        double real = 0;
        switch (type) {
        case ftDateTime: case ftDate: case ftTime: case ftTimeStamp:
            // ftDateTime is read by position without looking for the "T", as SetRowField does; the
            // other date types need it, as in SetFieldFromText.
            if ((type == ftDateTime || (text.size() >= 19 && text[10] == 'T')) && PositionalDays(text, real))
                return Batch->SetDateTime(c, real);
            break;
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
            // Text such as " 5" is refused here and breaks out of the switch to the slower reading
            // below, which trims it and still gives 5.
            if (PlainInteger(text, whole))
                return Batch->SetInt(c, whole);
            break;
        case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
            if (PlainFloat(text, real))
                return Batch->SetFloat(c, real);
            break;
        case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftGuid: case ftMemo:
        case ftWideMemo:
            return Batch->SetText(c, Utf16(text));
        default: break;
        }
        // The slower way: the field converts the text by the rules of the tree loader, errors
        // included, and the batch takes the value from it.
        TField *f = scratch.Fields(c);
        SetRowField(f, QString::fromUtf8(text.data(), qsizetype(text.size())));
        Batch->SetFromField(c, f);
    }

    // ASCII widened in a buffer kept between values; anything else decoded.
    QStringView Utf16(std::string_view text)
    {
        // The view returned points into wide or decoded, both reused for the next value, so it
        // holds only until the next call.
        wide.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            // The first byte outside ASCII ends the widening, and the whole text is decoded from
            // its start.
            if (b >= 0x80) {
                decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
                return decoded;
            }
            wide[i] = char16_t(b);
        }
        return QStringView(wide.data(), qsizetype(wide.size()));
    }

    TClientDataSet scratch;
    std::vector<QByteArray> names;
    std::vector<TFieldType> types;
    std::u16string wide;
    QString decoded;
};

} // namespace

// A tree that was never filled gives an empty text, so callers need no test of their own.
QString XmlTreeToText(const TXMLTree *tree) { return tree ? tree->SaveToString() : QString(); }

void CopyXmlTagAsTree(const TXMLTag *tag, std::unique_ptr<TXMLTree> &tree)
{
    // Makes a tree of its own, which can outlive the parsed answer. It takes the tag's name and
    // its direct children with their attributes; attributes of the tag itself and deeper levels
    // are not copied.
    tree = std::make_unique<TXMLTree>();
    TXMLTag *root = tree->AddTag(tag->Name());
    for (int i = 0; i < tag->Count(); ++i) {
        const TXMLTag *child = tag->Items(i);
        TXMLTag *copy = root->AddTag(child->Name());
        for (int a = 0; a < child->Params().Count(); ++a)
            copy->Params().Add(child->Params().Name(a), child->Params().Value(a));
    }
}

void LoadScreenTabsXml(TClientDataSet *tabs, const TkFieldDefs *defs, const QString &answer,
                       TNameValueList &tabContexts, bool merge)
{
    const std::unique_ptr<TXMLTree> tree = ParseTree(answer);
    const TXMLTag *doc = tree->DocumentElement();
    if (!doc)
        return;
    // The list normally sits inside the first child. A merge answer may have it directly below the
    // document element, so that place is tried next. When neither holds a list, the table stays as
    // it was.
    const TXMLTag *list = doc->Count() ? doc->Items(0)->GetTagByName(QStringLiteral("ScreenTab")) : nullptr;
    if (!list && merge)
        list = doc->GetTagByName(QStringLiteral("ScreenTab"));
    if (!list)
        return;
    FillList(tabs, defs, list, merge, {"ksScreenViewId", "ksScreenViewId", "ScreenTabsCDS"},
             [&](const QString &name, const QString &value) {
                 if (name != QLatin1String("GridContext"))
                     return false;
                 // The id is read from the row being filled, so in a new row the ksScreenViewId
                 // attribute has to come before GridContext.
                 const TField *id = tabs->FindField(QStringLiteral("ksScreenViewId"));
                 tabContexts.SetValue(id ? id->AsString() : QString(), value);
                 return true;
             });
}

void LoadEditContextXml(TClientDataSet *resultDataSet, const QString &answer, TClientDataSet *schemaDataSet, bool merge,
                        bool replaceRows, bool mergeChangeLog, int &viewId, QString &answerId,
                        std::unique_ptr<TXMLTree> &gridContext, std::unique_ptr<TXMLTree> &context,
                        const TkFieldDefs *reportsDefs, TClientDataSet *reports, const TkFieldDefs *objectActionDefs,
                        TClientDataSet *objectActivities, const TkFieldDefs *editTabDefs, TClientDataSet *editTabs,
                        const TkFieldDefs *schemaDefs)
{
    // An empty answer changes nothing: tables, ids and context trees all keep what they had.
    if (answer.isEmpty())
        return;
    // A new table's rows go into it straight from the answer.
    TDataRowStream rows;
    std::unique_ptr<TXMLTree> tree;
    // Only a full load may stream, because a merge has to work on the rows already in the table.
    if (resultDataSet && !merge) {
        tree = std::make_unique<TXMLTree>();
        tree->LoadStreamingRows(answer.toUtf8(), QStringLiteral("data"), rows);
    } else {
        tree = ParseTree(answer);
    }
    const TXMLTag *doc = tree->DocumentElement();
    if (!doc || doc->Count() == 0)
        return;
    // The answer's id is the first attribute of the document element, whatever its name.
    if (doc->Params().Count() > 0)
        answerId = doc->Params().Value(0);
    const TXMLTag *first = doc->Items(0);
    // The context may be inside the first child or beside it, and the first child takes
    // precedence.
    const TXMLTag *contextTag = first->GetTagByName(QStringLiteral("context"));
    if (!contextTag)
        contextTag = doc->GetTagByName(QStringLiteral("context"));
    if (contextTag)
        CopyXmlTagAsTree(contextTag, context);

    auto listTag = [&](const char *name) {
        const TXMLTag *t = first->GetTagByName(QLatin1String(name));
        // Only a merge also looks directly below the document element; on a full load a list
        // missing from the first child counts as absent.
        return t || !merge ? t : doc->GetTagByName(QLatin1String(name));
    };
    auto gridContextAttribute = [&](const QString &name, const QString &value) {
        if (name != QLatin1String("GridContext"))
            return false;
        // Each GridContext replaces the one before, so the last one in the answer remains.
        gridContext = ParseTree(value);
        return true;
    };
    if (const TXMLTag *t = listTag("edittab"); t && editTabs)
        FillList(editTabs, editTabDefs, t, merge, {"ksEditTabId", "Edit tab Id", "ksEditTabsCDS"}, gridContextAttribute);
    if (const TXMLTag *t = listTag("objectactivity"); t && objectActivities)
        FillList(objectActivities, objectActionDefs, t, merge,
                 {"ksObjectActivityId", "ksObjectActivityId", "ksObjectActivityCDS"}, {});
    if (const TXMLTag *t = listTag("report"); t && reports)
        FillList(reports, reportsDefs, t, merge, {"ksReportId", "ksReportId", "ksReportCDS"}, gridContextAttribute);
    // Has to come before the data: on a full load this is where the result table gets its fields.
    if (const TXMLTag *schema = doc->GetTagByName(QStringLiteral("schema")))
        LoadSchema(schema, resultDataSet, schemaDataSet, schemaDefs, merge, viewId);
    if (resultDataSet) {
        // A batch means the rows were streamed, and they replace the table's rows in one step.
        // Otherwise they are still in the tree and are written one by one.
        if (const TXMLTag *data = doc->GetTagByName(QStringLiteral("data")); data && rows.Batch)
            resultDataSet->ReplaceRows(*rows.Batch);
        else if (data)
            LoadDataRows(data, resultDataSet, replaceRows);
        else if (!resultDataSet->Active())
            resultDataSet->Open();
        // No data element in an answer that should replace the rows means no rows, so the old ones
        // must not stay.
        if (replaceRows && !doc->GetTagByName(QStringLiteral("data")))
            resultDataSet->EmptyDataSet();
    }
    // A client data set logs loaded rows as insertions. Merging the log makes them the unchanged
    // starting state, so they do not count as edits by the user.
    if (mergeChangeLog && resultDataSet)
        resultDataSet->MergeChangeLog();
}

void ParseActivityParamsXml(const QString &xml, int &activityId, QString &params)
{
    const std::unique_ptr<TXMLTree> tree = ParseTree(xml);
    const TXMLTag *root = tree->DocumentElement();
    if (!root)
        return;
    // Entries are appended to params, so text the caller passed in stays in front: FieldName "A"
    // with Value "1" adds "A=1" and a line break. The activity's own id goes to activityId
    // instead, as -1 when it is not a number; without such an entry activityId keeps its value.
    for (int i = 0; i < root->Count(); ++i) {
        const TXMLParams &p = root->Items(i)->Params();
        const QString name = p.GetValueByName(QStringLiteral("FieldName"));
        if (name == QLatin1String("Param_ksObjectActivityId"))
            activityId = WholeNumber(p.GetValueByName(QStringLiteral("Value")), -1);
        else
            params += name + QLatin1Char('=') + p.GetValueByName(QStringLiteral("Value")) + QStringLiteral("\r\n");
    }
}
