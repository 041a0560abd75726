/*
 * Turns the markers of a report template into text, picture data or rvxml, runs the collector
 * queries, and adjusts values and page breaks while the report prints. GetMarkerValue takes each
 * marker and hands the plain kinds to EvaluateMarkerValue. Printing depends on shared state:
 * ReportBeforePrint advances Pass and restarts BandCount, pass 1 records band positions in
 * BandList, and pass 2 uses them to force new pages and gathers group sums in GroupByExpr. The
 * counted bands must therefore come in the same order in both passes.
 */
#include "Client/reports/kReportGen.h"

#include "Client/controls/kDBDuration.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/reports/kADOComps.h"
#include "Client/reports/kRVXMLParser.h"
#include "Client/reports/kReportBands.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QRSysData.h"
#include "Platform/report/QuickRep.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

// ---- debug files -------------------------------------------------------------------------------------

QString TkReportGenerator::DebugFile(const QString &Name) const
{
    // Backslashes become slashes because QDir treats only the slash as a separator on every
    // platform.
    QString folder = DebugLogPath;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(folder).filePath(Name);
}

// Kind "SQL" gives each statement its own numbered file; any other kind is appended, with a time
// stamp, to one common log. In debug mode an empty log path raises an exception, so it must be set
// before the first query.
void TkReportGenerator::DebugLog(const QString &Kind, const QString &Text)
{
    // Outside debug mode nothing is written, so the folder is not needed either.
    if (!DebugMode)
        return;
    if (DebugLogPath.isEmpty())
        throw Exception(QStringLiteral("Log path is not defined!"));
    QDir().mkpath(DebugFile(QString()));
    if (Kind == QLatin1String("SQL")) {
        // DebugDumpXml draws from the same counter, so the numbers show the order in which
        // statements and XML dumps were written.
        QFile f(DebugFile(QStringLiteral("ReportGeneratorSQL_%1.sql").arg(DebugIndex++)));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(Text.toUtf8());
        return;
    }
    QFile f(DebugFile(QStringLiteral("ReportGeneratorLog.log")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy MM dd HH:mm:ss.zzz")) + QStringLiteral(": ") +
                 Text + QStringLiteral("\r\n"))
                    .toUtf8());
}

void TkReportGenerator::DebugDumpXml(const QString &Text, const QString &Name)
{
    if (!DebugMode)
        return;
    if (DebugLogPath.isEmpty())
        throw Exception(QStringLiteral("Log path is not defined!"));
    QDir().mkpath(DebugFile(QString()));
    QFile f(DebugFile(QStringLiteral("%1_%2.xml").arg(Name).arg(DebugIndex++)));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(Text.toUtf8());
}

// The connection and the query object are created on first use and then kept. The returned data
// set belongs to the shared query, so the next call closes it: finish with the rows, or copy them,
// before asking for others.
TClientDataSet *TkReportGenerator::OpenCollectorQuery(const QString &SQL)
{
    if (!AdoConn) {
        auto connection = std::make_unique<TkADOConnection>();
        connection->ConnectionString = SQLConnectionString;
        connection->LoginPrompt = false;
        connection->CommandTimeout = 300;
        connection->Open();
        // The member is set only after Open has succeeded. If Open throws, AdoConn stays null and
        // the next call starts again with a new connection.
        AdoConn = std::move(connection);
        AdoQuery = std::make_unique<TkADOQuery>(AdoConn.get());
        AdoQuery->CommandTimeout = 300;
    }
    AdoQuery->Close();
    AdoQuery->SQL = SQL;
    // Logged before the query is opened, so a statement the server rejects is still found in the
    // debug folder.
    DebugLog(QStringLiteral("SQL"), SQL);
    AdoQuery->Open();
    return AdoQuery->DataSet();
}

// ---- markers -----------------------------------------------------------------------------------------

namespace {

// Removes each part wherever it occurs, not just at the start, and with case respected. A field
// name that itself contains "cl:" would lose those letters too.
QString WithoutAll(QString text, std::initializer_list<const char *> parts)
{
    for (const char *p : parts)
        text.remove(QString::fromUtf8(p));
    return text;
}

// Reads one value from "name=value;name=value". The first match wins and the value may hold
// further equals signs: in "a=1;b=x=y" the name b gives "x=y". The found flag separates an empty
// value from a missing name, as both return empty text.
QString PairValue(const QString &pairs, const QString &name, bool &found)
{
    found = false;
    for (const QString &pair : pairs.split(QLatin1Char(';'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq >= 0 && pair.left(eq) == name) {
            found = true;
            return pair.mid(eq + 1);
        }
    }
    return {};
}

QString NullAsEmpty(const QString &v) { return v == QLatin1String("@NULLSTRING@") ? QString() : v; }

// Cuts at the first colon only, so "a:b:c" gives "b:c"; text without a colon comes back whole.
QString AfterColon(const QString &v)
{
    const qsizetype c = v.indexOf(QLatin1Char(':'));
    return c >= 0 ? v.mid(c + 1) : v;
}

} // namespace

// Each kind has its own sources, tried in order. When they have no answer, most kinds return the
// marker's own text without the § signs, so an unresolved marker stays visible in the printed
// report. A kind not handled here gives empty text.
QString TkReportGenerator::EvaluateMarkerValue(const QString &FieldKind, const QString &FieldName)
{
    // Matches a print field by name or alias, ignoring case, and takes the value that belongs to
    // the current ReportNumber. A name that matches nothing is returned as it is.
    const auto fieldValue = [this](const QString &name) {
        QString result = name;
        if (!name.isEmpty())
            for (const TPrintField &f : PrintFields)
                if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0 || f.FieldAlias.compare(name, Qt::CaseInsensitive) == 0) {
                    result = NullAsEmpty(f.Value.value(ReportNumber));
                    break;
                }
        return result;
    };
    if (FieldKind == QLatin1String("field") || FieldKind == QLatin1String("link")) {
        const bool link = FieldKind == QLatin1String("link");
        QString name = WithoutAll(FieldName, {link ? "link:" : "field:", "§", "cl:"});
        // A link marker reads the companion column: "§link:Order§" becomes "Order_Link".
        if (link)
            name += QStringLiteral("_Link");
        QString result = fieldValue(name);
        // The data set is the second source, asked only when the print fields gave empty text. A
        // name unknown to the print fields came back as itself, so it is not empty and does not
        // get here.
        if (result.isEmpty() && ClientDataSet)
            if (TField *f = ClientDataSet->FindField(name))
                result = f->AsString();
        return result;
    }
    if (FieldKind == QLatin1String("doc") || FieldKind == QLatin1String("param")) {
        // Document markers have values only in print mode 4; param markers read the same
        // DocumentData pairs in any mode.
        if (FieldKind == QLatin1String("doc") && PrintMode != 4)
            return {};
        // The prefix stays in result and is removed only for the lookup. "§param:X§" is looked up
        // as "X", and if there is no such pair the text "param:X" is returned.
        QString result = WithoutAll(FieldName, {"§"});
        const QString name = WithoutAll(result, {FieldKind == QLatin1String("doc") ? "doc." : "param:"});
        bool found = false;
        const QString v = PairValue(DocumentData, name, found);
        return found ? v : result;
    }
    if (FieldKind == QLatin1String("filter")) {
        const QString name = WithoutAll(FieldName, {"link:", "§", "cl:"});
        // Here the name still carries its "filter:" prefix, so a print field matches only if its
        // own name has it too. The display texts below are compared without the prefix.
        for (const TPrintField &f : PrintFields)
            if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0)
                return NullAsEmpty(AfterColon(f.Value.value(0)));
        const QString plain = WithoutAll(name, {"filter:"});
        for (const QString &line : FilterDisplayTexts) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // The part up to the first colon is a caption and is dropped: the line
            // "Customer=Name:Smith" gives "Smith".
            if (eq >= 0 && line.left(eq).compare(plain, Qt::CaseInsensitive) == 0)
                return NullAsEmpty(AfterColon(line.mid(eq + 1)));
        }
        return name;
    }
    if (FieldKind == QLatin1String("system")) {
        const qsizetype colon = FieldName.indexOf(QLatin1Char(':'));
        // The length leaves out the closing § sign. "§system:ABC§" has 12 characters with the
        // colon at index 7, so mid(8, 3) gives "ABC".
        const QString name = FieldName.mid(colon + 1, FieldName.size() - colon - 2);
        const qsizetype arrow = name.indexOf(QStringLiteral("->"));
        // Three forms are told apart: "x->alias" looks for a print field by alias, a name with a
        // further colon looks for the print field "system:" plus that name, and a plain name is
        // read from the variables data set. A failed lookup in any of them falls through to the
        // marker text.
        if (arrow >= 0) {
            const QString alias = name.mid(arrow + 2);
            for (const TPrintField &f : PrintFields)
                if (f.FieldAlias.compare(alias, Qt::CaseInsensitive) == 0)
                    return f.Value.value(0);
        } else if (name.contains(QLatin1Char(':'))) {
            for (const TPrintField &f : PrintFields)
                if (f.FieldName == QStringLiteral("system:") + name)
                    return f.Value.value(0);
        } else if (auto *variables = dynamic_cast<TClientDataSet *>(ksVariableCDS)) {
            TClientDataSetRecords records(variables);
            if (LocateVariable(name, &records))
                if (TField *f = variables->FindField(QStringLiteral("FValue")))
                    return f->AsString();
        }
        return WithoutAll(FieldName, {"§"});
    }
    if (FieldKind == QStringLiteral("§")) {
        if (FieldName == QStringLiteral("§Title§"))
            return FReportTitle;
        if (FieldName == QStringLiteral("§Filters§"))
            return Filters;
        // The table holds addresses of the members, so a match returns the value they have at this
        // moment.
        const struct { const char *name; const QString *value; } user[] = {
            {"§CEMPL§", &keEmployeeId}, {"§CUSRNAME§", &UserLongName}, {"§CUSRUSERNAME§", &UserUserName},
            {"§CUSRINITIALS§", &UserInitials}, {"§CUSRINITIALSLF§", &UserInitialsLF}, {"§FULLCUSRNAME§", &FullUserLongName},
            {"§CUSREMAIL§", &UserEMAIL}, {"§CUSRPHONE§", &UserPHONE}, {"§DATABASENAME§", &SQLDatabaseName},
        };
        // The two time markers print only the time, the two day-time markers print date and time,
        // and every other date placeholder prints the date alone.
        if (IsDatePlaceholder(FieldName)) {
            const TDateTime when = EvaluateDatePlaceholder(FieldName);
            if (FieldName == QStringLiteral("§CTIME§") || FieldName == QStringLiteral("§CTIME_MIN§"))
                return FormatDateTime(FormatSettings().LongTimeFormat, when);
            if (FieldName == QStringLiteral("§CDAYTIME§") || FieldName == QStringLiteral("§CDAYTIME_MIN§"))
                return DateTimeToStr(when);
            return DateToStr(when);
        }
        if (IsFormattedDatePlaceholder(FieldName))
            return FormatDatePlaceholder(FieldName);
        if (IsUserPlaceholder(FieldName))
            return UserName;
        for (const auto &u : user)
            if (FieldName == QString::fromUtf8(u.name))
                return *u.value;
        return WithoutAll(FieldName, {"§"});
    }
    return {};
}

// Value works both ways. For barcode, qrcode, chart and image it arrives with the content to draw
// and FieldName carries the options; for the kinds passed to EvaluateMarkerValue the incoming text
// is replaced.
void TkReportGenerator::GetMarkerValue(QObject *Sender, const QString &FieldKind, const QString &FieldName, QString &Value)
{
    Q_UNUSED(Sender)
    const QString kind = FieldKind.toLower();
    if (kind == QLatin1String("barcode")) {
        Value = BarcodeValue(FieldName, Value);
    } else if (kind == QLatin1String("qrcode")) {
        Value = QrCodeValue(FieldName, Value);
    } else if (kind == QLatin1String("report")) {
        // Without a dash there is no section to fetch, and Value keeps what the caller put in.
        if (FieldName.contains(QLatin1Char('-')))
            Value = ReportSectionValue(FieldName, Value);
    } else if (kind == QLatin1String("chart")) {
        // The picture of a table marker's chart, at the item's size ("width;height").
        int width = 0, height = 0;
        QString format;
        PictureOptions(FieldName, width, height, format);
        Value = BuildChartImage(Value, width, height);
    } else if (kind == QLatin1String("image")) {
        Value = PictureValueToHex(Value);
    } else {
        Value = EvaluateMarkerValue(FieldKind, FieldName);
    }
    // Rich text in a value goes into the template as rvxml.
    if (Value.contains(QStringLiteral("{\\rtf1\\")))
        Value = RichTextToRvxml(Value, false);
    if (Value.contains(QStringLiteral("{\\rvf\\")))
        Value = RichTextToRvxml(Value, true);
}

QString TkReportGenerator::ReportSectionValue(const QString &FieldName, const QString &Value)
{
    // "§report:CODE-Section§": the section of another report definition, by its code.
    QString marker = FieldName;
    // "§report:R1-Detail§" becomes "R1-Detail", then code "R1" and section name "Detail". The
    // split is at the first dash, so a report code that contains a dash cannot be addressed this
    // way.
    marker.remove(QStringLiteral("§"));
    marker = AfterColon(marker);
    const qsizetype dash = marker.indexOf(QLatin1Char('-'));
    const QString code = marker.left(dash);
    const QString section = ReportBandTypeName(marker.mid(dash + 1));
    // A section name that ReportBandTypeName does not know, or a missing report data set, leaves
    // the value as it was. So does a code that is not found further down.
    if (section.isEmpty() || !ksReportCDS)
        return Value;
    // Locate moves the current row of the shared report data set. The bookmark puts it back on
    // both the normal and the exception path, so code that is working through that data set keeps
    // its place.
    const TBookmark kept = ksReportCDS->GetBookmark();
    QString result = Value;
    try {
        if (ksReportCDS->Locate(QStringLiteral("Code"), Variant(code), TLocateOptions()))
            if (TField *f = ksReportCDS->FindField(section))
                result = QString::fromLatin1(BlobFieldToText(*f));
    } catch (...) {
        ksReportCDS->GotoBookmark(kept);
        throw;
    }
    ksReportCDS->GotoBookmark(kept);
    return result;
}

// Converts base64 to upper-case hex digits, two per byte; empty input gives empty output.
QString TkReportGenerator::PictureValueToHex(const QString &Value)
{
    return QString::fromLatin1(QByteArray::fromBase64(Value.toLatin1()).toHex().toUpper());
}

// The options read "width;height;format". "300;200;JPG" is taken as written, "300" gives 300 x 300
// PNG, and empty text gives 400 x 300 PNG. Only text that is not a number falls back to a default;
// zero and negative sizes are passed on.
void TkReportGenerator::PictureOptions(const QString &Options, int &Width, int &Height, QString &Format)
{
    // Fewer than three parts take the defaults rather than end the report with an index error.
    const QStringList parts = Options.split(QLatin1Char(';'));
    bool ok = false;
    Width = parts.value(0).trimmed().toInt(&ok);
    if (!ok)
        Width = 400;
    Height = parts.value(1).trimmed().toInt(&ok);
    if (!ok)
        Height = 300;
    Format = parts.size() > 2 && !parts[2].trimmed().isEmpty() ? parts[2].trimmed() : QStringLiteral("PNG");
}

QString TkReportGenerator::QrCodeValue(const QString &Options, const QString &Value)
{
    int width = 0, height = 0;
    QString format;
    PictureOptions(Options, width, height, format);
    // The client lives for this one call and is released by the unique_ptr even if the request
    // throws.
    const std::unique_ptr<TNetClient> client = NewShortLivedNetClient();
    return PictureValueToHex(client->GetQrCode(Value, width, height, format));
}

QString TkReportGenerator::BarcodeValue(const QString &Options, const QString &Value)
{
    int width = 0, height = 0;
    QString format;
    PictureOptions(Options, width, height, format);
    QString type = QStringLiteral("128B"), value = Value;
    // Text before the first colon selects the barcode type; without a colon the type is 128B.
    // Content with a colon of its own therefore needs an explicit type: "128B:a:b" encodes "a:b".
    const qsizetype colon = Value.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        type = Value.left(colon);
        value = Value.mid(colon + 1);
    }
    const std::unique_ptr<TNetClient> client = NewShortLivedNetClient();
    return PictureValueToHex(client->GetBarcode(type, value, width, height, format));
}

// Works on the tree in place. The rvxml element may be the root or lie below it; a tree without
// one is left unchanged and not dumped.
void TkReportGenerator::ConvertXmlTreeUnits(TkRVXMLParser *Sender, TXMLTree &Tree, bool ToPixles)
{
    Q_UNUSED(Sender)
    TXMLTag *root = Tree.DocumentElement();
    if (root && root->Name() != QLatin1String("rvxml"))
        root = root->GetTagByName(QStringLiteral("rvxml"));
    if (!root)
        return;
    RvConvertUnits(*root, !ToPixles);
    DebugDumpXml(Tree.SaveToString(), QStringLiteral("ConvertedXML"));
}

// Both formats are first loaded into a text document and then saved as rvxml. A document that ends
// up empty gives an empty string rather than an XML shell.
QString TkReportGenerator::RichTextToRvxml(const QString &Text, bool IsNativeFormat)
{
    QTextDocument document;
    TRVStyle style;
    if (IsNativeFormat) {
        QString base64 = Text;
        // After the native header is removed the rest is base64. Qt's default decoding skips
        // characters outside that alphabet, such as a closing brace.
        base64.remove(QStringLiteral("{\\rvf\\"));
        LoadRvDocument(QByteArray::fromBase64(base64.toLatin1()), document, style);
    } else {
        RvFromRtf(Text.toUtf8(), document, style);
    }
    if (document.isEmpty())
        return {};
    return QString::fromUtf8(SaveRvxml(document, style));
}

// Returns true only for a full piece. A short read means the end of the stream, but Buffer still
// holds the last bytes and must be used.
bool TkReportGenerator::RichEditStreamReader(QIODevice &Stream, QByteArray &Buffer, qint64 Requested)
{
    Buffer = Stream.read(Requested);
    return Buffer.size() == Requested;
}

void TkReportGenerator::AppendRtfToSelection(TRichEdit *RichEdit, const QString &RtfText)
{
    QByteArray bytes = RtfText.toLatin1();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    // The control takes the text in pieces; the short last piece ends the stream.
    QByteArray rtf, piece;
    for (;;) {
        // 5000 bytes arrive as 4096 and 904, and the second piece ends the loop. Exactly 4096
        // bytes need a second read, which returns nothing.
        const bool full = RichEditStreamReader(stream, piece, 4096);
        rtf += piece;
        if (!full)
            break;
    }
    QTextDocument fragment;
    try {
        // The RTF is parsed into a separate document first, so a parse error leaves the control's
        // text untouched.
        ReadRtf(rtf, fragment);
    } catch (const ERtfError &) {
        throw Exception(QStringLiteral("Error appending RTF data."));
    }
    QTextCursor cursor = RichEdit->textCursor();
    cursor.insertFragment(QTextDocumentFragment(&fragment));
    // textCursor() returns a copy. Setting it back moves the control's cursor behind the inserted
    // text, so a following append continues there.
    RichEdit->setTextCursor(cursor);
}

// Without the view data set access is refused, just as for an id that is not listed. A successful
// check leaves the data set positioned on the view's row.
void TkReportGenerator::CheckViewPermission(int ViewId)
{
    if (!ksViewCDS || !ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(ViewId), TLocateOptions()))
        throw Exception(QStringLiteral("You do not have permission to view this data."));
}

// ---- page sizes --------------------------------------------------------------------------------------

int TkReportGenerator::MMToPixels(int mm, int ppi)
{
    // 5/127 is exactly 1/25.4, which keeps the product in whole numbers until the single division.
    // 210 mm at 96 ppi is 100800 / 127 = 793.7, so 794 pixels. The wide type keeps large sizes
    // from overflowing.
    const long long scaled = (long long)mm * 5 * ppi;
    return int(std::nearbyint(double(scaled) / 127.0)); // halves to even
}

void TkReportGenerator::GetPageSize(int &Width, int &Height, int DPI, const QString &PaperSize, const QString &IsLandscape)
{
    const QString name = PaperSize.trimmed().toUpper();
    static const struct { const char *name; int w, h; } sizes[] = {
        {"A3", 297, 420}, {"A5", 148, 210}, {"A6", 105, 148}, {"B3", 353, 500},
        {"B4", 250, 353}, {"B5", 176, 250}, {"B6", 125, 176},
    };
    // A4 is the starting value and stays in force for every name not recognised below, "A4" itself
    // included.
    int w = 210, h = 297;
    bool found = false;
    for (const auto &s : sizes)
        if (name == QLatin1String(s.name)) {
            w = s.w;
            h = s.h;
            found = true;
            break;
        }
    if (!found && name.contains(QLatin1String("CUSTOM"))) {
        // "Custom 100x150" has already been made upper case, so the rest is "100X150" and gives
        // 100 by 150 mm. A part that is not a number takes its A4 measure: "Custom 100x" is 100 by
        // 297.
        const QString rest = QString(name).remove(QStringLiteral("CUSTOM")).trimmed();
        const qsizetype x = rest.indexOf(QLatin1Char('X'));
        if (x >= 0) {
            bool ok = false;
            const int cw = rest.left(x).trimmed().toInt(&ok);
            w = ok ? cw : 210;
            const int ch = rest.mid(x + 1).trimmed().toInt(&ok);
            h = ok ? ch : 297;
        }
    } else if (!found && name.contains(QLatin1String("AUTO"))) {
        bool ok = false;
        // An automatic size names only the width: "Auto 80" gives 80 mm with the A4 height of 297.
        const int aw = QString(name).remove(QStringLiteral("AUTO")).trimmed().toInt(&ok);
        w = ok ? aw : 210;
    }
    Width = MMToPixels(w, DPI);
    Height = MMToPixels(h, DPI);
    // The swap comes last and so applies to named, custom and automatic sizes alike. A4 at 96 dpi
    // turns from 794 x 1123 into 1123 x 794. Only the exact text "1" means landscape.
    if (IsLandscape == QLatin1String("1"))
        std::swap(Width, Height);
}

// Names are compared with case respected here, unlike in GetPageSize: "a5" is not recognised and
// the page stays A4.
void TkReportGenerator::SetQuickRepPaperSize(TQuickRep *Report, const QString &PaperSize)
{
    const QString name = PaperSize.trimmed();
    Report->Page.PaperSize = QStringLiteral("A4");
    static const char *const named[] = {
        "Custom", "A4", "A4Small", "A5", "B4", "B5", "CSheet", "DSheet", "Env9", "Env10", "Env11", "Env12", "Env14",
        "Executive", "A3", "ESheet", "Folio", "Ledger", "Legal", "Letter", "LetterSmall", "Note", "qr10X14", "qr11X17",
        "Quarto", "Statement", "Tabloid",
    };
    for (const char *n : named)
        if (name == QLatin1String(n))
            Report->Page.PaperSize = name;
    if (name == QLatin1String("A6")) {
        // A6 keeps the A4 paper and prints in a 438 x 618 pixel area.
        Report->Page.PaperSize = QStringLiteral("Custom");
        // 25.4 / 96 turns pixels at 96 per inch into millimetres, giving about 115.9 by 163.5 mm.
        Report->Page.Width = 438 * 25.4 / 96;
        Report->Page.Length = 618 * 25.4 / 96;
    }
}

// ---- print-time handlers -----------------------------------------------------------------------------

void TkReportGenerator::FormatPrintedValue(QObject *Sender, QString &Value)
{
    if (auto *sys = qobject_cast<TQRSysData *>(Sender); sys && sys->Data == qrsPageNumber) {
        TQuickRep *report = sys->ParentReport();
        QString count;
        // An empty ActiveReport means the page is counted by the report itself. Otherwise
        // StepMemberPage works out the page and the count from the list of member reports.
        if (ActiveReport.isEmpty()) {
            CurrentPage = SingleReport ? SingleReport->PageNumber() : (report ? report->PageNumber() : 0);
            count = ReportPageNoList.isEmpty() ? QString::number(SingleReport ? SingleReport->PageCount() : 0)
                                               : ReportPageNoList.value(0);
        } else {
            StepMemberPage(report, MultiReportList, ReportPageNoList, ActiveReport, CurrentPage, count);
        }
        // The control's text is the pattern: with page 2 of 5, "&P / &C" prints as "2 / 5".
        Value = sys->Text;
        Value.replace(QStringLiteral("&P"), QString::number(CurrentPage)).replace(QStringLiteral("&C"), count);
    }
    if (auto *text = qobject_cast<TQRDBText *>(Sender)) {
        TField *field = text->Field();
        TDataSet *ds = text->DataSet;
        if (field && text->DataField.compare(QLatin1String("trv__Caption"), Qt::CaseInsensitive) == 0) {
            // Level, leaf and expanded state are read before the data set moves on, because
            // afterwards its fields describe the next row.
            const int level = ds->FieldByName(QStringLiteral("trv__Level"))->AsInteger() + 1;
            const bool leaf = ds->FieldByName(QStringLiteral("trv__IsLeaf"))->AsInteger() != 0;
            const TField *expanded = ds->FindField(QStringLiteral("trv__Expanded"));
            const bool isExpanded = expanded && expanded->AsInteger() != 0;
            // Each level indents by four more characters: the top level gets 3 spaces, the one
            // below it 7.
            QString prefix(level * 4 - 1, QLatin1Char(' '));
            // Looks one row ahead to choose the branch sign. A next row on the same level gives
            // "¦---"; a child, a row further up or the end of the data gives "!---".
            ds->Next();
            if (!ds->Eof() && ds->FieldByName(QStringLiteral("trv__Level"))->AsInteger() + 1 == level)
                prefix += QStringLiteral("¦---");
            else
                prefix += QStringLiteral("!---");
            // At the end of the data Next has not left the last row, so calling Prior there would
            // step back one row too many.
            if (!ds->Eof())
                ds->Prior();
            prefix += leaf ? QStringLiteral("- ") : isExpanded ? QStringLiteral("« ") : QStringLiteral("» ");
            Value = prefix + Value.trimmed();
            // Leaves before the final trim, which would strip the indentation.
            return;
        }
        if (field) {
            // The field's Tag selects how its raw value is shown; tags not listed leave the value
            // alone.
            switch (field->Tag) {
            case 1: {
                bool ok = false;
                const int v = Value.trimmed().toInt(&ok);
                // Codes 0 to 5 index this table. Code 4 has no mark and prints as the number
                // itself, as does anything outside the range or not numeric.
                static const char *const marks[] = {"x", "?", "!", "#", nullptr, "!#"};
                if (ok && v >= 0 && v <= 5 && marks[v])
                    Value = QString::fromLatin1(marks[v]);
                break;
            }
            case 3:
            case 7: {
                const int bandTag = text->ParentBand() ? text->ParentBand()->Tag : 0;
                const auto lookup = [&](const QString &code) {
                    // Entries look like "State_2_5=Open": field, tag of the band, code. The band
                    // tag lets the same field use different lists on different bands.
                    const QString key = QStringLiteral("%1_%2_%3").arg(text->DataField).arg(bandTag).arg(code);
                    for (const QString &line : nnDDListValues)
                        if (line.startsWith(key + QLatin1Char('=')))
                            return line.mid(key.size() + 1);
                    return QString();
                };
                // Several codes are translated one by one: "5;7" becomes "Open, Closed" if both
                // are listed. Codes without an entry are left out, and a single unknown code
                // prints as blank.
                if (Value.contains(QLatin1Char(';'))) {
                    QStringList texts;
                    for (const QString &part : Value.split(QLatin1Char(';')))
                        if (const QString t = lookup(part); !t.isEmpty())
                            texts << t;
                    Value = texts.join(QStringLiteral(", "));
                } else {
                    Value = lookup(Value);
                }
                break;
            }
            case 9:
            case 10:
                // Taken from the field's number, not from the text already formatted in Value.
                Value = DurationToText(Variant(field->AsFloat()), false);
                break;
            default:
                break;
            }
        }
    }
    // Sums are gathered in pass 2 only, so amounts from the measuring pass do not enter the
    // totals.
    if (auto *expr = qobject_cast<TQRExpr *>(Sender); expr && Pass == 2) {
        const QString name = expr->objectName();
        if (name.startsWith(QLatin1String("FSUMTYPE")) && name.size() > 13 && name[8] == QLatin1Char('3') &&
            (name.mid(9, 2) == QLatin1String("17") || name.mid(9, 2) == QLatin1String("21"))) {
            // The control name carries the data. In "FSUMTYPE31701Amount_" the group index is "01"
            // and the field part, without its last character, is "Amount". The size check above
            // guarantees there is a character to drop.
            const QString index = name.mid(11, 2);
            const QString fieldPart = name.mid(13).chopped(1);
            const auto keyAt = [&](const QString &idx) {
                const QString key = fieldPart + idx + QLatin1Char('=');
                for (int i = 0; i < GroupByExpr.size(); ++i)
                    if (GroupByExpr[i].startsWith(key))
                        return i;
                return -1;
            };
            const auto number = [](QString text) {
                // Thousand separators must go before the decimal separator becomes a point. With
                // "1.234,5" the other order would delete the new decimal point as well. Text that
                // cannot be read counts as 0.
                text.remove(FormatSettings().ThousandSeparator);
                text.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
                return text.trimmed().toDouble();
            };
            const int groups = int(FGroupBy.size());
            // The last group level delivers the amounts. Each one is added to the total "99" and
            // to every outer level. With two groups, amounts of 10 and 5 leave "Amount99=15" and
            // "Amount00=15".
            if (index == QStringLiteral("%1").arg(groups - 1, 2, 10, QLatin1Char('0'))) {
                const double v = number(Value);
                QStringList keys{QStringLiteral("99")};
                for (int g = 0; g <= groups - 2; ++g)
                    keys << QStringLiteral("%1").arg(g, 2, 10, QLatin1Char('0'));
                for (const QString &k : keys) {
                    const int at = keyAt(k);
                    if (at < 0)
                        GroupByExpr << fieldPart + k + QLatin1Char('=') + QString::number(v, 'g', 17);
                    else
                        GroupByExpr[at] = fieldPart + k + QLatin1Char('=') +
                                          QString::number(GroupByExpr[at].mid(fieldPart.size() + 3).toDouble() + v, 'g', 17);
                }
            } else {
                const int at = keyAt(index);
                if (at < 0) {
                    Value.clear();
                } else {
                    // An outer level prints its collected total and then removes the entry, so the
                    // next group starts from nothing. The "99" total is not touched by this and
                    // goes on growing until its own control prints. Without an entry the value is
                    // blank.
                    const double v = GroupByExpr[at].mid(fieldPart.size() + 3).toDouble();
                    Value = expr->Mask.isEmpty() ? QString::number(v, 'g', 15) : FormatFloat(expr->Mask, v);
                    GroupByExpr.removeAt(at);
                }
            }
        }
    }
    Value = Value.trimmed();
}

void TkReportGenerator::SubDetailRecordTypeBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    // The same band object is printed for many records, so the colour is reset first; otherwise a
    // grey row would colour the rows after it.
    Sender->Color = Qt::white;
    const quint32 bits = StyleBandByRecordType(Sender, true, true, PrintBand);
    // The tests run in rising order and the last one that applies wins: bits 32 and 64 together
    // give medium grey.
    if (bits & 32)
        Sender->Color = QColor(0xF0, 0xF0, 0xF0); // button face
    if (bits & 64)
        Sender->Color = QColor(0xA0, 0xA0, 0xA4); // medium grey
    if (bits & 128)
        Sender->Color = QColor(0x80, 0x80, 0x80); // grey
}

// Drops the line when the data text in its first control is blank or has no field. A band without
// controls, or with another kind of control first, keeps the PrintBand it came with.
void TkReportGenerator::NonBlankLineBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    if (Sender->ControlCount() == 0)
        return;
    if (auto *text = qobject_cast<TQRDBText *>(Sender->Control(0))) {
        TField *f = text->Field();
        PrintBand = f && !f->AsString().trimmed().isEmpty();
    }
}

// Restarts the expression named "ZapSt" for each group. It is expected as the first control of the
// band that holds this band's second control; if any link of that chain is absent, nothing is
// reset.
void TkReportGenerator::GroupBandBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    if (Sender->ControlCount() > 1)
        if (qobject_cast<TQRExpr *>(Sender->Control(1)))
            if (TQRBand *container = Sender->Control(1)->ParentBand(); container && container->ControlCount() > 0)
                if (auto *number = qobject_cast<TQRExpr *>(container->Control(0));
                    number && number->objectName() == QLatin1String("ZapSt"))
                    number->Reset();
    // The band must still be counted, because page-break tracking matches bands between the passes
    // by their ordinal number.
    TrackBandBeforePrint(Sender, PrintBand);
}

// Lets the band print once per report by remembering the name of the last report that printed it.
// ReportBeforePrint clears that name, so the band appears again in the next pass. The report needs
// a non-empty object name, since an empty one would equal the cleared value.
void TkReportGenerator::SlipBandBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    const QString name = SingleReport ? SingleReport->objectName() : Sender->ParentReport()->objectName();
    PrintBand = FooterReportPrinted != name;
    FooterReportPrinted = name;
}

void TkReportGenerator::ReportBeforePrint(TQuickRep *Sender, bool &PrintReport)
{
    Q_UNUSED(PrintReport)
    const bool composite = MultiReport != nullptr && !MultiReportList.empty();
    // A single report advances the pass at each start. In a composite only the first member does,
    // so all members share one pass number.
    if (Pass == 0 || !composite || MultiReportList.front() == Sender)
        ++Pass;
    BandCount = 0;
    if (composite && Pass == 2) {
        SingleReport = Sender;
        // ReportBandLists runs parallel to MultiReportList: the member's position selects the band
        // positions measured for it. A report not in the list gets an index past the end and keeps
        // the current BandList.
        const auto at = std::find(MultiReportList.begin(), MultiReportList.end(), Sender);
        const size_t index = size_t(at - MultiReportList.begin());
        if (index < ReportBandLists.size())
            BandList = ReportBandLists[index];
    }
    FooterReportPrinted.clear();
}

namespace {

// Distance below the top margin, so positions on different pages can be compared with each other
// and with the page length.
double PositionOnPage(const TQuickRep *report)
{
    return report->CurrentY() - TQuickRep::MMToPixels(report->Page.TopMargin);
}

} // namespace

// Pass 1 only notes where each band starts. Pass 2 finds the same band by its ordinal number and
// decides, from the measured positions, whether to begin a new page before it.
void TkReportGenerator::TrackBandBeforePrint(TQRBand *Sender, bool &PrintBand)
{
    Q_UNUSED(PrintBand)
    TQRBand *typed = Sender->ParentBandOfChild();
    const TQRBandType type = typed->BandType;
    if (type == rbTitle || type == rbPageHeader || type == rbPageFooter)
        return;
    TQuickRep *report = Sender->ParentReport();
    ++BandCount;
    if (Pass == 1) {
        TBandInfoType info;
        info.Band = Sender;
        info.BandType = type;
        info.StartPosition = PositionOnPage(report);
        info.StartPage = report->PageNumber();
        BandList.push_back(info);
        return;
    }
    // Checked after BandCount was raised: a band with tag 99 is never moved itself but still keeps
    // its number, so later bands meet their own entries.
    if (int(BandList.size()) < BandCount || Sender->Tag == 99)
        return;
    const double L = report->PageLength();
    TBandInfoType &R = BandList[size_t(BandCount - 1)];
    const bool isLast = BandCount == int(BandList.size());
    if (isLast) {
        // For a band that runs onto the next page, L + end - start is its height. With L = 1000,
        // start 800 and end 100 it is 300, below the limit of 400, so the band moves to a new page
        // as a whole.
        if (R.EndPage >= 0 && R.EndPage != R.StartPage && L + R.EndPosition - R.StartPosition < L * 2 / 5) {
            report->NewPage();
            ++R.StartPage;
        }
        return;
    }
    TBandInfoType &N = BandList.back();
    const bool secondToLast = BandCount == int(BandList.size()) - 1;
    const double height = R.EndPosition - R.StartPosition;
    // Keeps the closing band from standing alone: if it would split across pages, the short band
    // before it, starting in the last third of the page, moves over with it.
    if (secondToLast && N.StartPage == R.EndPage && R.StartPage == R.EndPage && N.StartPage != N.EndPage &&
        R.StartPosition > L * 2 / 3 && height < L / 3) {
        // Records that the last band now starts one page later. If it ran over just one page end,
        // its start and end pages are now equal, and its own turn does not force a second new
        // page.
        ++N.StartPage;
        report->NewPage();
        return;
    }
    if (type == rbGroupHeader || type == rbColumnHeader) {
        if (R.StartPage == R.EndPage && (N.StartPage == R.StartPage || N.StartPage == R.StartPage + 1) &&
            R.StartPosition > L * 3 / 4 && height < L / 3) {
            // Height of the report's last band, with a page length added if it crosses a page end.
            // For L = 900, a header at 700 and a last band from 820 to 100, this is 180; that is
            // under 300, so the header starts a new page.
            const double need = N.StartPage == N.EndPage ? N.EndPosition - N.StartPosition : L + N.EndPosition - N.StartPosition;
            if (L / 3 > need) {
                ++N.StartPage;
                report->NewPage();
            }
        }
    }
}

// Completes in pass 1 the entry that TrackBandBeforePrint opened for the same band.
void TkReportGenerator::TrackBandAfterPrint(TQRBand *Sender, bool BandPrinted)
{
    Q_UNUSED(BandPrinted)
    if (Pass != 1 || BandCount < 1 || int(BandList.size()) < BandCount)
        return;
    TBandInfoType &R = BandList[size_t(BandCount - 1)];
    // Titles, page headers and page footers open no entry, so the newest one may belong to another
    // band and must not be overwritten.
    if (R.Band != Sender)
        return;
    TQuickRep *report = Sender->ParentReport();
    R.EndPosition = PositionOnPage(report);
    R.EndPage = report->PageNumber();
}

// The order of MultiReportList matters afterwards: its first member advances the pass in
// ReportBeforePrint, and each position selects that member's band list.
void TkReportGenerator::CompositeAddReports(TQRCompositeReport *Sender)
{
    AddMemberReports(Sender, MultiReportList, ActiveReport);
}
