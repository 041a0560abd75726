/*
 * Reads the first sheet of a workbook and passes it to the caller row by row, choosing the reader
 * by the file's leading bytes. For the zip format, the shared strings and the date styles are
 * loaded first, because cells refer to both by index; the sheet part is then streamed through
 * TPartReader, and each row is gathered in one vector and reported at its end tag. The binary
 * format goes through FreeXL, which gives cells by row and column. Both paths produce the same
 * TSheetCell values with zero-based row numbers, and report a width, where they have one, through
 * the optional onWidth.
 */
#include "Platform/office/SheetReader.h"

#include "Platform/office/OoxmlPackage.h"
#include "Platform/rtl/Exception.h"

#include <QFile>
#include <QHash>

#include <freexl.h>
#include <libxml/xmlreader.h>

#include <cstring>
#include <memory>

namespace {

struct ReaderFree
{
    void operator()(xmlTextReader *r) const { xmlFreeTextReader(r); }
};

const xmlChar *SheetXml(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// A pull reader over one part of the package: no DTD, no entity but the predefined ones, no network.
class TPartReader
{
public:
    // The whole read happens inside the constructor: StreamEntry lends a chunk reader, the XML
    // reader is set up on it, and body pulls nodes until it returns. The object is of use only
    // within body, which is why callers create it as a temporary. An exception from body passes
    // through StreamEntry, whose guard closes the entry.
    TPartReader(const TOoxmlPackage &package, const QString &part,
                const std::function<void(TPartReader &)> &body)
    {
        package.StreamEntry(part, [&](const TOoxmlPackage::TChunkReader &read) {
            // Set before the XML reader is created, since Read goes through this pointer as soon
            // as libxml2 asks for input.
            chunk = &read;
            reader.reset(xmlReaderForIO(&TPartReader::Read, nullptr, this, nullptr, "UTF-8",
                                        XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT));
            if (!reader)
                throw Exception(QStringLiteral("The part \"%1\" cannot be read.").arg(part));
            name = part;
            body(*this);
        });
    }

    // The next node; false at the end. A DTD or an entity reference is refused.
    bool Next()
    {
        // libxml2 returns 1 for a node, 0 at the end and a negative value on an error; a failed
        // chunk read also ends up as an error here.
        const int r = xmlTextReaderRead(reader.get());
        if (r < 0)
            throw Exception(QStringLiteral("The part \"%1\" is no well-formed XML.").arg(name));
        if (r == 1) {
            // Entity substitution is not switched on in the parse options, so a reference to a
            // declared entity arrives as a node of its own and can be refused. Predefined ones
            // such as &amp; arrive as plain text.
            const int type = xmlTextReaderNodeType(reader.get());
            if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE ||
                type == XML_READER_TYPE_ENTITY)
                throw Exception(QStringLiteral("The part \"%1\" holds a document type or an entity.").arg(name));
        }
        return r == 1;
    }
    int Type() const { return xmlTextReaderNodeType(reader.get()); }
    bool IsStart(const char *localName) const
    {
        return Type() == XML_READER_TYPE_ELEMENT && std::strcmp(LocalName(), localName) == 0;
    }
    bool IsEnd(const char *localName) const
    {
        return Type() == XML_READER_TYPE_END_ELEMENT && std::strcmp(LocalName(), localName) == 0;
    }
    // An element written as <c/> yields no end node, so code that reads on to an end tag has to
    // ask this first or it would run into the following elements.
    bool IsEmptyElement() const { return xmlTextReaderIsEmptyElement(reader.get()) == 1; }
    const char *LocalName() const
    {
        const xmlChar *n = xmlTextReaderConstLocalName(reader.get());
        return n ? reinterpret_cast<const char *>(n) : "";
    }
    // A missing attribute gives a null string, on which toInt yields 0 and reports failure. The
    // value libxml2 returns is a copy that has to be freed here.
    QString Attribute(const char *attributeName) const
    {
        xmlChar *v = xmlTextReaderGetAttribute(reader.get(), SheetXml(attributeName));
        const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
        xmlFree(v);
        return s;
    }
    // A relationship id carries a namespace prefix ("r:id"); the local name is enough here.
    QString AttributeByLocalName(const char *localName) const
    {
        QString value;
        if (xmlTextReaderMoveToFirstAttribute(reader.get()) == 1) {
            do {
                if (std::strcmp(LocalName(), localName) == 0) {
                    value = QString::fromUtf8(reinterpret_cast<const char *>(xmlTextReaderConstValue(reader.get())));
                    break;
                }
            } while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1);
            // The cursor must return to the element; otherwise Type and LocalName would go on
            // describing the attribute.
            xmlTextReaderMoveToElement(reader.get());
        }
        return value;
    }
    // The text of the current element up to its end: all of it for "v", else only that of its "t"
    // elements (a string item's runs), leaving out the phonetic runs ("rPh").
    QString ElementText(const char *endName)
    {
        // The reader must stand on the element's start tag and is left on its end tag, so the
        // caller's next Next() moves past the element. For an empty element it does not move.
        QString text;
        if (IsEmptyElement())
            return text;
        const bool whole = std::strcmp(endName, "v") == 0;
        // Counters follow the nesting of the two elements. An "si" with a run "Ab", a phonetic run
        // "x" and a run "c" gives "Abc": the "t" inside "rPh" raises inText too, but phonetic is 1
        // there and blocks its text.
        int inText = 0, phonetic = 0;
        while (Next()) {
            const int type = Type();
            if (IsStart("rPh") && !IsEmptyElement())
                ++phonetic;
            else if (IsEnd("rPh"))
                --phonetic;
            else if (IsStart("t") && !IsEmptyElement())
                ++inText;
            else if (IsEnd("t"))
                --inText;
            else if (IsEnd(endName))
                break;
            else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                      type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_CDATA) &&
                     phonetic == 0 && (whole || inText > 0))
                text += QString::fromUtf8(reinterpret_cast<const char *>(xmlTextReaderConstValue(reader.get())));
        }
        return text;
    }

private:
    // Bridges libxml2's C callback to the chunk reader: a count of bytes, 0 at the end, -1 on
    // failure. The context is this object's address, so the object must stay where it is while
    // reading.
    static int Read(void *context, char *buffer, int len)
    {
        auto *self = static_cast<TPartReader *>(context);
        return int((*self->chunk)(buffer, len));
    }
    // Points at StreamEntry's local chunk reader and is valid only until body returns.
    const TOoxmlPackage::TChunkReader *chunk = nullptr;
    std::unique_ptr<xmlTextReader, ReaderFree> reader;
    QString name;
};

// "B12" → column 1; -1 when the reference has no letters.
int ColumnOfReference(const QString &ref)
{
    int col = 0;
    int i = 0;
    // Letters are digits in base 26 that run from 1 to 26, with no zero. "AB12" gives 1, then 1 *
    // 26 + 2 = 28, and returns 27.
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    return i == 0 ? -1 : col - 1;
}

// The zero-based row: "B12" gives 11. Without a valid number after the letters the result is -1,
// which ReadXlsx takes as no row given.
int RowOfReference(const QString &ref)
{
    int i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    return ok ? row - 1 : -1;
}

// Follows the first "sheet" element that has a relationship id to its target in the workbook's
// relationships: "worksheets/sheet3.xml" becomes "xl/worksheets/sheet3.xml". The usual part name
// is the fallback when the id, the relationships part or a matching target is absent. Both loops
// stop at the first hit.
QString FirstSheetPart(const TOoxmlPackage &package)
{
    const QString workbook = QStringLiteral("xl/workbook.xml");
    QString relId;
    TPartReader(package, workbook, [&](TPartReader &r) {
        while (relId.isEmpty() && r.Next())
            if (r.IsStart("sheet"))
                relId = r.AttributeByLocalName("id");
    });
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    QString target;
    if (!relId.isEmpty() && package.HasEntry(rels))
        TPartReader(package, rels, [&](TPartReader &r) {
            while (target.isEmpty() && r.Next())
                if (r.IsStart("Relationship") && r.Attribute("Id") == relId)
                    target = r.Attribute("Target");
        });
    return target.isEmpty() ? QStringLiteral("xl/worksheets/sheet1.xml") : ResolvePartTarget(workbook, target);
}

// The position in the result is the index that cells use, so an empty "si" still adds an empty
// string; skipping it would shift the texts after it. A workbook without the part gives an empty
// table.
std::vector<QString> SharedStrings(const TOoxmlPackage &package)
{
    std::vector<QString> strings;
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    if (!package.HasEntry(part))
        return strings;
    TPartReader(package, part, [&](TPartReader &r) {
        while (r.Next())
            if (r.IsStart("si")) {
                // Checked before the item is read, so the table does not grow past the limit.
                if (strings.size() >= MaxSharedStrings)
                    throw Exception(QStringLiteral("\"%1\" cannot be read: its workbook holds more than %2 shared texts.")
                                            .arg(package.FileName())
                                            .arg(MaxSharedStrings));
                strings.push_back(r.ElementText("si"));
                // The text and its place in the table, as the reader keeps them.
                package.Spend(qint64(strings.back().size()) * 2 + qint64(sizeof(QString)), part);
            }
    });
    return strings;
}

// Whether each cell style (by its index in cellXfs) shows dates.
std::vector<bool> DateStyles(const TOoxmlPackage &package)
{
    std::vector<bool> styles;
    const QString part = QStringLiteral("xl/styles.xml");
    if (!package.HasEntry(part))
        return styles;
    // Filled in the same pass that uses it: the format puts the number formats ahead of cellXfs,
    // so the codes are known when the first "xf" is judged.
    QHash<int, QString> codes;
    TPartReader(package, part, [&](TPartReader &r) {
        // "xf" elements also occur under cellStyleXfs. Counting those would shift the indexes that
        // the cells' "s" attribute refers to.
        bool inCellXfs = false;
        while (r.Next()) {
            if (r.IsStart("numFmt"))
                codes.insert(r.Attribute("numFmtId").toInt(), r.Attribute("formatCode"));
            else if (r.IsStart("cellXfs"))
                inCellXfs = !r.IsEmptyElement();
            else if (r.IsEnd("cellXfs"))
                inCellXfs = false;
            else if (inCellXfs && r.IsStart("xf")) {
                const int id = r.Attribute("numFmtId").toInt();
                styles.push_back(IsDateNumberFormat(id, codes.value(id)));
            }
        }
    });
    return styles;
}

void ReadXlsx(const QString &fileName, const TSheetRowHandler &onRow, const TSheetWidthHandler &onWidth)
{
    TOoxmlPackage package(fileName);
    const std::vector<QString> strings = SharedStrings(package);
    const std::vector<bool> dateStyles = DateStyles(package);
    std::vector<TSheetCell> cells;
    // Starts at -1 so that a first row without a number becomes row 0.
    int rowNumber = -1;
    TPartReader(package, FirstSheetPart(package), [&](TPartReader &r) {
        while (r.Next()) {
            if (r.IsStart("dimension") && onWidth) {
                const QString ref = r.Attribute("ref");
                const QString last = ref.section(QLatin1Char(':'), -1);
                const int first = ColumnOfReference(ref.section(QLatin1Char(':'), 0, 0));
                // The width is reported only for a range that starts in column A: "A1:D20" gives
                // 4. A single reference such as "A1" is its own last cell and gives 1.
                if (first == 0 && ColumnOfReference(last) >= 0)
                    onWidth(ColumnOfReference(last) + 1);
            } else if (r.IsStart("row")) {
                bool ok = false;
                const int number = r.Attribute("r").toInt(&ok);
                // A row without a usable number follows the one before it.
                rowNumber = ok ? number - 1 : rowNumber + 1;
                cells.clear(); // a row without cells is not reported
            } else if (r.IsEnd("row")) {
                if (!cells.empty())
                    onRow(rowNumber, cells);
            } else if (r.IsStart("c")) {
                const QString ref = r.Attribute("r");
                int col = ColumnOfReference(ref);
                // A cell without a reference goes after the last column filled so far: after "C5"
                // the vector holds 3 cells, so the next one gets column 3.
                if (col < 0)
                    col = int(cells.size());
                // 16383 is the zero-based index of XFD, the last column of the format. The check
                // comes before the resize below, so a reference cannot make the row longer than
                // 16384 cells.
                if (col > 16383)
                    throw Exception(QStringLiteral("The sheet has a cell outside its columns: \"%1\".").arg(ref));
                // The cell's own reference overrides the number taken from the row element.
                if (RowOfReference(ref) >= 0)
                    rowNumber = RowOfReference(ref);
                const QString type = r.Attribute("t");
                const int style = r.Attribute("s").toInt();
                QString value, inlineText;
                bool hasInline = false;
                if (!r.IsEmptyElement()) {
                    // Only "v" and "is" are kept; a formula's text passes by unused. ElementText
                    // stops on the end tag of its own element, so this loop still meets the end of
                    // "c".
                    while (r.Next() && !r.IsEnd("c")) {
                        if (r.IsStart("v"))
                            value = r.ElementText("v");
                        else if (r.IsStart("is")) {
                            inlineText = r.ElementText("is");
                            hasInline = true;
                        }
                    }
                }
                TSheetCell cell;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    // An empty or non-numeric value fails here as well. Index 2 needs a table of
                    // at least 3 strings.
                    if (!ok || index < 0 || size_t(index) >= strings.size())
                        throw Exception(QStringLiteral("The cell %1 names a shared string that is missing.").arg(ref));
                    cell.Kind = TSheetCell::ckText;
                    cell.Text = strings[size_t(index)];
                } else if (type == QLatin1String("inlineStr") || hasInline) {
                    cell.Kind = TSheetCell::ckText;
                    cell.Text = inlineText;
                } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                    cell.Kind = TSheetCell::ckText;
                    cell.Text = value;
                } else if (type == QLatin1String("b")) {
                    cell.Kind = TSheetCell::ckBoolean;
                    // Only "1" counts as true; another value, or none, gives 0.
                    cell.Number = value.trimmed() == QLatin1String("1") ? 1 : 0;
                } else if (!value.isEmpty()) {
                    bool ok = false;
                    cell.Number = value.trimmed().toDouble(&ok);
                    if (!ok)
                        throw Exception(QStringLiteral("The cell %1 holds no number: \"%2\".").arg(ref, value));
                    // A date keeps its serial in Number, and only Kind tells it from a plain
                    // number. A cell without "s" uses style 0, and an index past the style list
                    // counts as a number.
                    cell.Kind = style >= 0 && size_t(style) < dateStyles.size() && dateStyles[size_t(style)]
                                    ? TSheetCell::ckDate
                                    : TSheetCell::ckNumber;
                }
                // Cells left out of the file become default cells: "A1" followed by "D1" grows the
                // row from 1 to 4. It never shrinks, so cells out of order keep their places. A
                // cell without a value takes its place too, so a row of such cells is still
                // reported.
                if (cells.size() <= size_t(col))
                    cells.resize(size_t(col) + 1);
                cells[size_t(col)] = cell;
            }
        }
    });
}

struct XlsCloser
{
    void operator()(const void *h) const { freexl_close(h); }
};

void ReadXls(const QString &fileName, const TSheetRowHandler &onRow, const TSheetWidthHandler &onWidth)
{
    const void *handle = nullptr;
    // The guard does not exist yet at this point, so a handle left by a failed open is closed by
    // hand.
    if (freexl_open(QFile::encodeName(fileName).constData(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        throw Exception(QStringLiteral("\"%1\" cannot be read as a workbook.").arg(fileName));
    }
    std::unique_ptr<const void, XlsCloser> guard(handle);
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw Exception(QStringLiteral("\"%1\" has no readable sheet.").arg(fileName));
    if (onWidth)
        onWidth(columns);
    std::vector<TSheetCell> cells;
    for (unsigned row = 0; row < rows; ++row) {
        // Each row starts again at full width, so values from the row before cannot remain and
        // each reported row has the same number of cells.
        cells.assign(columns, TSheetCell());
        bool any = false;
        for (unsigned short col = 0; col < columns; ++col) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, row, col, &v) != FREEXL_OK)
                throw Exception(QStringLiteral("A cell of \"%1\" cannot be read.").arg(fileName));
            TSheetCell &cell = cells[col];
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.Kind = TSheetCell::ckNumber;
                cell.Number = v.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.Kind = TSheetCell::ckNumber;
                cell.Number = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell.Kind = TSheetCell::ckText;
                cell.Text = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cell.Kind = TSheetCell::ckDate;
                cell.Text = QString::fromUtf8(v.value.text_value);
                // FreeXL gives dates and times as text, so Number holds no serial here, unlike a
                // date from ReadXlsx.
                cell.HasSerial = false;
                break;
            default:
                break;
            }
            any = any || cell.Kind != TSheetCell::ckEmpty;
        }
        // Rows without a value are skipped, but the row number passed on still counts them.
        if (any)
            onRow(int(row), cells);
    }
}

} // namespace

// The listed built-in ids count as dates whatever the code says. Otherwise the first date letter
// in the format code decides: "yyyy-mm-dd" is a date at once, while "[Red]0.00" is not, as its "d"
// stands inside brackets.
bool IsDateNumberFormat(int numFmtId, const QString &formatCode)
{
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 45 && numFmtId <= 47))
        return true;
    if (formatCode.isEmpty())
        return false;
    // Date and time letters outside quoted texts, escapes and bracketed colours or conditions.
    bool quoted = false;
    // Held at zero or above, so a stray "]" cannot unbalance the brackets that follow.
    int bracket = 0;
    // The character after a backslash, "_" or "*" is literal, padding or fill, so the extra step
    // of i keeps it from being taken for a date letter or an opening quote.
    for (int i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
            ++i;
        else if (c == QLatin1Char('['))
            ++bracket;
        else if (c == QLatin1Char(']'))
            bracket = qMax(0, bracket - 1);
        else if (bracket == 0 && QStringLiteral("dmyhsDMYHS").contains(c))
            return true;
    }
    return false;
}

// The content decides, not the file's extension. A file that cannot be opened fails the first test
// too and goes to ReadXlsx, where opening the package raises the error.
void ReadFirstSheet(const QString &fileName, const TSheetRowHandler &onRow, const TSheetWidthHandler &onWidth)
{
    if (IsCompoundFile(fileName))
        ReadXls(fileName, onRow, onWidth);
    else
        ReadXlsx(fileName, onRow, onWidth);
}
