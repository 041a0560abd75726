/*
 * Writes cells into an Excel workbook package, holding each cell as ready XML text and the markup
 * around the cells as two fixed strings. The constructor reads the workbook part and its
 * relationships; LoadedSheet parses a sheet at its first use and splits it into the text before
 * the cells, the rows, and the text after them. The setters replace a cell's text in memory and
 * mark its sheet as changed. The file stays as it is until Save joins the pieces of the changed
 * sheets and hands the parts over in one ReplaceOoxmlParts call.
 */
#include "Platform/office/ExcelWorkbook.h"

#include "Platform/office/OoxmlPackage.h"
#include "Platform/office/SheetReader.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLParser.h"

#include <libxml/tree.h>

#include <charconv>
#include <cstring>

namespace {

const char WorkbookPart[] = "xl/workbook.xml";
const char WorkbookRelsPart[] = "xl/_rels/workbook.xml.rels";
const char StylesPart[] = "xl/styles.xml";
const char CalcChainPart[] = "xl/calcChain.xml";
const char XlContentTypes[] = "[Content_Types].xml";
const char RelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

const xmlChar *XX(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Compares the local name only, since libxml2 keeps a prefix apart in the node's namespace; sheets
// written with and without a prefix match alike. A null node is accepted and gives false.
bool IsXl(const xmlNode *n, const char *localName)
{
    return n && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(n->name), localName) == 0;
}

xmlNode *XlChild(xmlNode *n, const char *localName)
{
    for (xmlNode *c = n ? n->children : nullptr; c; c = c->next)
        if (IsXl(c, localName))
            return c;
    return nullptr;
}

// Without ns only an attribute outside any namespace matches, which keeps a plain id apart from
// the relationship id. A missing attribute gives an empty string, so callers cannot tell it from
// an empty one.
QString XlAttr(xmlNode *n, const char *name, const char *ns = nullptr)
{
    xmlChar *v = ns ? xmlGetNsProp(n, XX(name), XX(ns)) : xmlGetNoNsProp(n, XX(name));
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
    xmlFree(v);
    return s;
}

QString XlContent(xmlNode *n)
{
    xmlChar *c = xmlNodeGetContent(n);
    const QString s = c ? QString::fromUtf8(reinterpret_cast<const char *>(c)) : QString();
    xmlFree(c);
    return s;
}

struct XlDocFree
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using XlDoc = std::unique_ptr<xmlDoc, XlDocFree>;

XlDoc XlParse(const QByteArray &bytes) { return XlDoc(ParseXmlSafely(bytes, TXMLParseLimits())); }

QByteArray XlSerialise(xmlDoc *doc)
{
    xmlChar *mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    QByteArray out(reinterpret_cast<const char *>(mem), size);
    xmlFree(mem);
    return out;
}

// Dumps one element without indentation. Namespaces declared further up are not repeated in the
// text, so it is valid only when put back between the Head and Tail of its sheet.
std::string NodeXml(xmlDoc *doc, xmlNode *n)
{
    xmlBuffer *buf = xmlBufferCreate();
    xmlNodeDump(buf, doc, n, 0, 0);
    std::string s(reinterpret_cast<const char *>(xmlBufferContent(buf)), size_t(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return s;
}

// Text escaped for element content; characters XML 1.0 cannot carry are left out.
void AppendEscaped(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        // The unsigned value matters: bytes of a multi-byte UTF-8 character are 0x80 and above and
        // must pass the test below, whereas a signed char would make them negative and drop them.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out += ch;
        }
    }
}

// "B5" from a cell reference's letters and digits; column 0 when it has none.
void SplitReference(const QString &ref, int &column, int &row)
{
    int i = 0;
    QString letters;
    while (i < ref.size() && ref[i].isLetter())
        letters += ref[i++];
    column = TExcelWorkbook::ColumnNumber(letters);
    row = ref.mid(i).toInt();
}

// Leaves the start tag open so that the caller can add a type or close it. Column 2, row 5 and
// style 3 give the attributes r as "B5" and s as "3"; a negative style writes no s, which means
// the default format.
void StartCell(std::string &out, int column, int row, int style)
{
    out += "<c r=\"";
    out += TExcelWorkbook::ColumnLetters(column).toStdString();
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, row).ptr);
    out += '"';
    if (style >= 0) {
        out += " s=\"";
        out.append(digits, std::to_chars(digits, digits + sizeof digits, style).ptr);
        out += '"';
    }
}

} // namespace

// The styles part, parsed when the first date is written. IsDate has one entry per cell format in
// file order, so a cell's style number is its index; Added is the index of the format appended by
// DateStyle.
struct TExcelWorkbook::TStyles
{
    XlDoc Doc;
    std::vector<bool> IsDate; // per cell format
    int Added = -1;
    bool Changed = false;
};

TExcelWorkbook::TExcelWorkbook(const QString &fileName) : fileName(fileName)
{
    TOoxmlPackage package(fileName);
    if (!package.HasEntry(QLatin1String(WorkbookPart)))
        throw Exception(QStringLiteral("\"%1\" is no Excel workbook.").arg(fileName));
    XlDoc workbook = XlParse(package.ReadEntry(QLatin1String(WorkbookPart)));
    // Sheets name their part indirectly: the relationship id on the sheet element is looked up
    // here to get the part's path in the package.
    std::map<QString, QString> targets;
    if (package.HasEntry(QLatin1String(WorkbookRelsPart))) {
        XlDoc rels = XlParse(package.ReadEntry(QLatin1String(WorkbookRelsPart)));
        for (xmlNode *r = xmlDocGetRootElement(rels.get())->children; r; r = r->next)
            if (IsXl(r, "Relationship"))
                targets[XlAttr(r, "Id")] = ResolvePartTarget(QLatin1String(WorkbookPart), XlAttr(r, "Target"));
    }
    xmlNode *root = xmlDocGetRootElement(workbook.get());
    for (xmlNode *s = XlChild(XlChild(root, "sheets"), "sheet"); s; s = s->next) {
        if (!IsXl(s, "sheet"))
            continue;
        sheetNames << XlAttr(s, "name");
        TSheet sheet;
        // The index in sheets equals the index in sheetNames, as both grow once per sheet element;
        // the sheet argument of the other methods is this index, counted from 0.
        sheet.Part = targets[XlAttr(s, "id", RelNs)];
        sheets.push_back(std::move(sheet));
    }
    // The active tab is clamped to the sheets found: 7 in a workbook of three sheets becomes 2,
    // and a workbook without sheets gives 0.
    if (xmlNode *view = XlChild(XlChild(root, "bookViews"), "workbookView"))
        activeSheet = qBound(0, XlAttr(view, "activeTab").toInt(), qMax(0, int(sheets.size()) - 1));
    for (xmlNode *d = XlChild(XlChild(root, "definedNames"), "definedName"); d; d = d->next)
        if (IsXl(d, "definedName"))
            names.push_back({XlAttr(d, "name"), XlContent(d).trimmed()});
}

// Defined here, where TStyles is complete, as the unique_ptr needs that to destroy it.
TExcelWorkbook::~TExcelWorkbook() = default;

QString TExcelWorkbook::ColumnLetters(int column)
{
    QString out;
    while (column > 0) {
        // This numbering has no zero digit, hence the subtraction before dividing. For 28, 27 % 26
        // is 1, giving B, and 27 / 26 leaves 1, giving A: "AB". For 52 the steps give Z, then A:
        // "AZ".
        const int r = (column - 1) % 26;
        out.prepend(QChar(u'A' + r));
        column = (column - 1) / 26;
    }
    return out;
}

int TExcelWorkbook::ColumnNumber(const QString &letters)
{
    int n = 0;
    for (const QChar c : letters) {
        const QChar u = c.toUpper();
        if (u < QLatin1Char('A') || u > QLatin1Char('Z'))
            return 0;
        n = n * 26 + (u.unicode() - u'A' + 1);
        // 16384 is the last column, XFD: 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384.
        // Testing inside the loop also stops a long run of letters before the number can overflow.
        if (n > 16384)
            return 0;
    }
    return n;
}

// Parses a sheet once and keeps it for the life of the object. The rows move into maps keyed by
// number, and the emptied document is serialised to find the text before and after the cells.
// Later calls return the same TSheet, including edits not yet saved.
TExcelWorkbook::TSheet &TExcelWorkbook::LoadedSheet(int index)
{
    if (index < 0 || index >= int(sheets.size()))
        throw Exception(QStringLiteral("The workbook has no sheet %1.").arg(index + 1));
    TSheet &sheet = sheets[size_t(index)];
    if (sheet.Loaded)
        return sheet;
    TOoxmlPackage package(fileName);
    XlDoc doc = XlParse(package.ReadEntry(sheet.Part));
    xmlNode *root = xmlDocGetRootElement(doc.get());
    xmlNode *data = XlChild(root, "sheetData");
    if (!data)
        throw Exception(QStringLiteral("Sheet \"%1\" has no cells part.").arg(sheetNames.value(index)));
    if (data->ns && data->ns->prefix)
        sheet.Prefix = std::string(reinterpret_cast<const char *>(data->ns->prefix)) + ":";
    int nextRow = 1;
    for (xmlNode *r = data->children; r; r = r->next) {
        if (!IsXl(r, "row"))
            continue;
        // The row number is optional in the format: a row without one follows the previous row, so
        // after row 5 it is row 6. Cells below are counted the same way.
        const int number = XlAttr(r, "r").isEmpty() ? nextRow : XlAttr(r, "r").toInt();
        nextRow = number + 1;
        TRow &row = sheet.Rows[number];
        for (xmlAttr *a = r->properties; a; a = a->next) {
            const char *name = reinterpret_cast<const char *>(a->name);
            // The number is written again by Save from the map key. The column span is a hint that
            // cells written later could make untrue, so it is dropped.
            if (std::strcmp(name, "r") == 0 || std::strcmp(name, "spans") == 0)
                continue;
            xmlChar *v = xmlNodeListGetString(doc.get(), a->children, 1);
            row.Attributes += ' ';
            if (a->ns && a->ns->prefix)
                row.Attributes += std::string(reinterpret_cast<const char *>(a->ns->prefix)) + ":";
            row.Attributes += name;
            row.Attributes += "=\"";
            row.Attributes += reinterpret_cast<const char *>(v);
            row.Attributes += '"';
            xmlFree(v);
        }
        int nextColumn = 1;
        for (xmlNode *c = r->children; c; c = c->next) {
            if (!IsXl(c, "c"))
                continue;
            int column = nextColumn, ignored = 0;
            if (!XlAttr(c, "r").isEmpty())
                SplitReference(XlAttr(c, "r"), column, ignored);
            nextColumn = column + 1;
            if (column <= 0)
                continue;
            TCell cell;
            cell.Style = XlAttr(c, "s").isEmpty() ? -1 : XlAttr(c, "s").toInt();
            // An implied position is made explicit before the element is turned into text.
            // Otherwise a cell inserted before it on saving would shift it one column to the
            // right.
            if (XlAttr(c, "r").isEmpty())
                xmlSetProp(c, XX("r"), XX((ColumnLetters(column) + QString::number(number)).toUtf8().constData()));
            cell.Xml = NodeXml(doc.get(), c);
            row.Cells[column] = std::move(cell);
        }
    }
    // With its children gone, the element serialises in its short empty form, which is the marker
    // searched for below to split the text.
    while (data->children) {
        xmlNode *c = data->children;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    // The used range is written again by the program that opens the workbook next.
    if (xmlNode *dimension = XlChild(root, "dimension")) {
        xmlUnlinkNode(dimension);
        xmlFreeNode(dimension);
    }
    const QByteArray text = XlSerialise(doc.get());
    // The prefix belongs to the marker: a sheet using "x:" is searched for x:sheetData, and Save
    // writes the element back with the same prefix.
    const QByteArray empty = QByteArray("<") + sheet.Prefix.c_str() + "sheetData/>";
    const qsizetype at = text.indexOf(empty);
    if (at < 0)
        throw Exception(QStringLiteral("Sheet \"%1\" cannot be written.").arg(sheetNames.value(index)));
    sheet.Head = text.left(at).toStdString();
    sheet.Tail = text.mid(at + empty.size()).toStdString();
    sheet.Loaded = true;
    return sheet;
}

// Returns the cell for writing, adding the row and cell when the sheet has none; a new cell starts
// with style -1. The sheet counts as changed from here on, even before the caller writes. The
// reference stays valid while other cells are added, because std::map does not move its entries.
TExcelWorkbook::TCell &TExcelWorkbook::Cell(int sheet, int column, int row)
{
    if (column < 1 || column > 16384 || row < 1 || row > 1048576)
        throw Exception(QStringLiteral("The cell %1%2 lies outside the sheet.").arg(ColumnLetters(column)).arg(row));
    TSheet &s = LoadedSheet(sheet);
    s.Changed = true;
    return s.Rows[row].Cells[column];
}

void TExcelWorkbook::SetText(int sheet, int column, int row, const QString &text)
{
    TCell &cell = Cell(sheet, column, row);
    cell.Xml.clear();
    StartCell(cell.Xml, column, row, cell.Style);
    // Empty text keeps the cell as an element without a value, so its style, such as a border or
    // fill, survives.
    if (text.isEmpty()) {
        cell.Xml += "/>";
        return;
    }
    // Spaces at either end must be declared significant, or a program reading the sheet may trim
    // them.
    const bool preserve = text.front().isSpace() || text.back().isSpace();
    cell.Xml += preserve ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    AppendEscaped(cell.Xml, text);
    cell.Xml += "</t></is></c>";
}

void TExcelWorkbook::SetNumber(int sheet, int column, int row, double value)
{
    TCell &cell = Cell(sheet, column, row);
    cell.Xml.clear();
    StartCell(cell.Xml, column, row, cell.Style);
    char digits[32];
    cell.Xml += "><v>";
    // std::to_chars ignores the locale, so the decimal sign is a point as XML needs, and writes
    // the shortest digits that read back as the same double: 0.1 stays "0.1". The longest such
    // text has 24 characters, which fits the buffer.
    cell.Xml.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    cell.Xml += "</v></c>";
}

void TExcelWorkbook::SetDate(int sheet, int column, int row, double serial)
{
    TCell &cell = Cell(sheet, column, row);
    // The style is set first because SetNumber fetches the same map entry again and writes the
    // style it finds there.
    cell.Style = DateStyle(cell.Style);
    SetNumber(sheet, column, row, serial);
}

// Returns the cell format to use for a date: the existing one when it already shows dates,
// otherwise one shared format appended on first need. It changes only the document in memory; Save
// writes it.
int TExcelWorkbook::DateStyle(int existing)
{
    if (!styles) {
        styles = std::make_unique<TStyles>();
        TOoxmlPackage package(fileName);
        if (package.HasEntry(QLatin1String(StylesPart))) {
            styles->Doc = XlParse(package.ReadEntry(QLatin1String(StylesPart)));
            xmlNode *root = xmlDocGetRootElement(styles->Doc.get());
            std::map<int, QString> codes;
            for (xmlNode *f = XlChild(XlChild(root, "numFmts"), "numFmt"); f; f = f->next)
                if (IsXl(f, "numFmt"))
                    codes[XlAttr(f, "numFmtId").toInt()] = XlAttr(f, "formatCode");
            for (xmlNode *x = XlChild(XlChild(root, "cellXfs"), "xf"); x; x = x->next)
                if (IsXl(x, "xf")) {
                    const int id = XlAttr(x, "numFmtId").toInt();
                    // A format id without an entry in the list of codes, as with built-in formats,
                    // is judged with an empty code.
                    styles->IsDate.push_back(IsDateNumberFormat(id, codes.count(id) ? codes[id] : QString()));
                }
        }
    }
    if (existing >= 0 && existing < int(styles->IsDate.size()) && styles->IsDate[size_t(existing)])
        return existing;
    // Later cells reuse the added format, so the styles part grows by one entry at most, however
    // many dates are written.
    if (styles->Added >= 0)
        return styles->Added;
    xmlNode *xfs = styles->Doc ? XlChild(xmlDocGetRootElement(styles->Doc.get()), "cellXfs") : nullptr;
    if (!xfs)
        return existing; // a workbook without styles shows the serial number
    xmlNode *xf = xmlNewChild(xfs, xfs->ns, XX("xf"), nullptr);
    xmlSetProp(xf, XX("numFmtId"), XX("14"));
    xmlSetProp(xf, XX("fontId"), XX("0"));
    xmlSetProp(xf, XX("fillId"), XX("0"));
    xmlSetProp(xf, XX("borderId"), XX("0"));
    xmlSetProp(xf, XX("xfId"), XX("0"));
    xmlSetProp(xf, XX("applyNumberFormat"), XX("1"));
    // The index is taken before the list grows: with five formats, numbered 0 to 4, the new one is
    // 5 and the count becomes 6.
    styles->Added = int(styles->IsDate.size());
    styles->IsDate.push_back(true);
    xmlSetProp(xfs, XX("count"), XX(QByteArray::number(qsizetype(styles->IsDate.size())).constData()));
    styles->Changed = true;
    return styles->Added;
}

// Returns the whole cell element as text, not its bare value, and an empty string for a missing
// row or cell. Using find keeps a query from creating entries, and the sheet is not marked as
// changed.
QString TExcelWorkbook::CellXml(int sheet, int column, int row)
{
    const TSheet &s = LoadedSheet(sheet);
    const auto r = s.Rows.find(row);
    if (r == s.Rows.end())
        return {};
    const auto c = r->second.Cells.find(column);
    return c == r->second.Cells.end() ? QString() : QString::fromStdString(c->second.Xml);
}

// Rebuilds the changed sheets as text and replaces them together with the parts that depend on
// them. Without a changed sheet it returns before opening the file. The object stays usable
// afterwards: loaded sheets are kept and can be written to and saved again.
void TExcelWorkbook::Save()
{
    std::vector<std::pair<QString, QByteArray>> parts;
    bool changed = false;
    for (TSheet &sheet : sheets) {
        if (!sheet.Changed)
            continue;
        changed = true;
        std::string out;
        // Only a guess for reserving memory; a wrong figure costs time in copying, not
        // correctness.
        size_t estimate = sheet.Head.size() + sheet.Tail.size() + 32;
        for (const auto &[number, row] : sheet.Rows)
            estimate += 32 + row.Cells.size() * 48;
        out.reserve(estimate);
        out += sheet.Head;
        out += "<" + sheet.Prefix + "sheetData>";
        char digits[16];
        // The maps are sorted by number, which yields rows and cells in ascending order as the
        // sheet format requires, whatever the order of writing was.
        for (const auto &[number, row] : sheet.Rows) {
            // A row without cells is still written when it has attributes, since these may hold
            // its height or hidden state.
            if (row.Cells.empty() && row.Attributes.empty())
                continue;
            out += "<row r=\"";
            out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
            out += '"';
            out += row.Attributes;
            if (row.Cells.empty()) {
                out += "/>";
                continue;
            }
            out += '>';
            for (const auto &[column, cell] : row.Cells)
                out += cell.Xml;
            out += "</row>";
        }
        out += "</" + sheet.Prefix + "sheetData>";
        out += sheet.Tail;
        parts.emplace_back(sheet.Part, QByteArray(out.data(), qsizetype(out.size())));
    }
    if (!changed)
        return;
    if (styles && styles->Changed)
        parts.emplace_back(QLatin1String(StylesPart), XlSerialise(styles->Doc.get()));
    // Formulas over the written cells are worked out again when the workbook is opened: the calculation
    // chain goes, and the workbook asks for a full calculation.
    TOoxmlPackage package(fileName);
    XlDoc workbook = XlParse(package.ReadEntry(QLatin1String(WorkbookPart)));
    xmlNode *root = xmlDocGetRootElement(workbook.get());
    xmlNode *calc = XlChild(root, "calcPr");
    // The order of the workbook's children is fixed by its schema, so a new calcPr goes behind the
    // defined names, or behind the sheets when there are none.
    if (!calc) {
        xmlNode *after = XlChild(root, "definedNames");
        if (!after)
            after = XlChild(root, "sheets");
        calc = xmlNewNode(root->ns, XX("calcPr"));
        if (after)
            xmlAddNextSibling(after, calc);
        else
            xmlAddChild(root, calc);
    }
    xmlSetProp(calc, XX("fullCalcOnLoad"), XX("1"));
    parts.emplace_back(QLatin1String(WorkbookPart), XlSerialise(workbook.get()));
    QStringList removed;
    if (package.HasEntry(QLatin1String(CalcChainPart))) {
        removed << QLatin1String(CalcChainPart);
        // Drops the elements that point to the removed part, since a package must not refer to a
        // part it lacks. Matching the end of the attribute accepts a relative target as well as a
        // full path.
        auto without = [&](const char *part, const char *element, const char *attribute, const char *ending) {
            XlDoc d = XlParse(package.ReadEntry(QLatin1String(part)));
            for (xmlNode *n = xmlDocGetRootElement(d.get())->children; n;) {
                // The successor is fetched first because the node may be freed before the loop
                // moves on.
                xmlNode *next = n->next;
                if (IsXl(n, element) && XlAttr(n, attribute).endsWith(QLatin1String(ending))) {
                    xmlUnlinkNode(n);
                    xmlFreeNode(n);
                }
                n = next;
            }
            parts.emplace_back(QLatin1String(part), XlSerialise(d.get()));
        };
        without(XlContentTypes, "Override", "PartName", "/calcChain.xml");
        if (package.HasEntry(QLatin1String(WorkbookRelsPart)))
            without(WorkbookRelsPart, "Relationship", "Target", "calcChain.xml");
    }
    ReplaceOoxmlParts(fileName, parts, removed);
    // The marks are cleared only after the replacement has returned; if it throws, they remain and
    // the next Save writes the same sheets again.
    for (TSheet &sheet : sheets)
        sheet.Changed = false;
    if (styles)
        styles->Changed = false;
}
