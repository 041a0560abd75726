/*
 * Turns stored rich-text sections into finished output: a section is read from the report dataset,
 * its § markers are replaced by values, and the document becomes either a printed band or a mail
 * body. Both paths share one load step, which expands markers in the document first and then goes
 * over the table cells as plain text. Document and style live only for the call, while the results
 * stay in members, BandStream for the band and HTMLContent for the mail. Link targets are expanded
 * for mail only, after loading.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kProjectFolders.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRBand.h"
#include "Platform/report/QuickRep.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/RvXhtml.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"

#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString RvkSign = QStringLiteral("§");

// A replacement that keeps giving a longer text would never end; no section holds this many markers.
constexpr int RvkMaxMarkerPasses = 10000;

// Every fragment of the document, table cells included, in order (positions taken before any change).
std::vector<std::pair<int, int>> RvFragments(const QTextDocument &document)
{
    std::vector<std::pair<int, int>> out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.emplace_back(it.fragment().position(), it.fragment().length());
    return out;
}

// Judges the picture by its leading bytes. Anything not recognised, empty data included, is named
// .png.
QString RvPictureExtension(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8"))
        return QStringLiteral(".jpg");
    if (bytes.startsWith("GIF8"))
        return QStringLiteral(".gif");
    if (bytes.startsWith("BM"))
        return QStringLiteral(".bmp");
    return QStringLiteral(".png");
}

} // namespace

void TkReportGenerator::ExpandRichViewMarkers(QTextDocument &Document, const QString &Kind)
{
    // For a kind such as "field" the search text is "§field"; for the bare sign it is the sign
    // alone, which matches a marker of whatever kind.
    const QString search = Kind == RvkSign ? RvkSign : RvkSign + Kind;
    const QString kind = Kind == RvkSign ? RvkSign : Kind;
    QTextCursor caret(&Document);
    for (int pass = 0; pass < RvkMaxMarkerPasses; ++pass) {
        const QTextCursor found = Document.find(search, caret, QTextDocument::FindCaseSensitively);
        if (found.isNull())
            break;
        const int start = found.selectionStart();
        QTextCursor marker(&Document);
        const QTextCursor close = Document.find(RvkSign, found.selectionEnd(), QTextDocument::FindCaseSensitively);
        marker.setPosition(start);
        // Without a closing sign only the opening text that was found is selected and evaluated.
        marker.setPosition(close.isNull() ? found.selectionEnd() : close.selectionEnd(), QTextCursor::KeepAnchor);
        const QString text = marker.selectedText();
        const QString value = EvaluateMarkerValue(kind, text);
        if (!value.isEmpty() || !text.contains(QLatin1String("cl:"))) {
            if (value == text)
                break; // an unchanged marker ends this kind's pass
            marker.insertText(value);
            // The search goes on behind the inserted value, so markers inside a value are not
            // expanded in the same pass.
            caret = marker;
            continue;
        }
        // An empty value with "cl:": the marker's lines go.
        QTextCursor lines(&Document);
        lines.setPosition(Document.findBlock(start).position());
        const QTextBlock last = Document.findBlock(marker.selectionEnd());
        // Selecting up to the start of the next block takes the line break along, so no empty line
        // stays behind.
        if (last.next().isValid()) {
            lines.setPosition(last.next().position(), QTextCursor::KeepAnchor);
        } else {
            // A block's length counts its separator, hence the - 1 to stay within the document.
            lines.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
            if (lines.selectionStart() > 0) {
                // The last line: its break before it goes instead.
                const int from = lines.selectionStart() - 1;
                const int to = lines.selectionEnd();
                lines.setPosition(from);
                lines.setPosition(to, QTextCursor::KeepAnchor);
            }
        }
        lines.removeSelectedText();
        caret = lines;
    }
}

// Works on plain text and searches from the start after each replacement, so markers brought in by
// a value are expanded too. The pass limit stops values that keep producing markers.
QString TkReportGenerator::ExpandTextMarkers(const QString &Text)
{
    QString text = Text;
    for (const char *k : {"§field", "§link", "§system", "§"}) {
        const QString kind = QString::fromUtf8(k);
        for (int pass = 0; pass < RvkMaxMarkerPasses; ++pass) {
            const qsizetype at = text.indexOf(kind);
            if (at < 0)
                break;
            // A marker that is never closed ends the work on its kind and stays in the text.
            const qsizetype close = text.indexOf(RvkSign, at + 1);
            if (close < 0)
                break;
            const QString marker = text.mid(at, close - at + 1);
            const QString value = EvaluateMarkerValue(kind == RvkSign ? RvkSign : kind.mid(1), marker);
            const QString before = text;
            // Replaces every identical marker at once. When the text stays the same, the next pass
            // would find the same marker again, so the loop ends.
            text.replace(marker, value);
            if (text == before)
                break;
        }
    }
    return text;
}

void TkReportGenerator::ExpandHyperlinkMarkers(QTextDocument &Document)
{
    // The positions stay valid through the loop because only formats change, never the text.
    for (const auto &[position, length] : RvFragments(Document)) {
        QTextCursor c(&Document);
        c.setPosition(position);
        c.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextCharFormat format = c.charFormat();
        // The cursor reports the format before its position: the fragment's own is at its first letter.
        QTextCursor first(&Document);
        first.setPosition(position + 1);
        format = first.charFormat();
        const QString tag = format.anchorHref();
        if (!tag.contains(RvkSign))
            continue;
        // Holds nothing but the link target, so merging it leaves font, colour and the rest of the
        // fragment as they were.
        QTextCharFormat changed;
        changed.setAnchorHref(ExpandTextMarkers(tag));
        c.mergeCharFormat(changed);
    }
}

// Replaces the whole content of Document and throws when the dataset or the field is missing.
void TkReportGenerator::LoadRichViewSection(const QString &Section, QTextDocument &Document, TRVStyle &Style)
{
    TField *field = ksReportCDS ? ksReportCDS->FindField(Section) : nullptr;
    if (!field)
        throw Exception(QStringLiteral("Field '%1' not found").arg(Section));
    const QByteArray bytes = field->DataType() == ftBlob ? field->AsBytes() : field->AsString().toUtf8();
    Document.clear();
    LoadRvDocument(bytes, Document, Style);
    // The named kinds must go first, because the bare sign in the last call would match their
    // markers as well.
    ExpandRichViewMarkers(Document, QStringLiteral("field"));
    ExpandRichViewMarkers(Document, QStringLiteral("system"));
    ExpandRichViewMarkers(Document, RvkSign);
    // Texts in table cells, from the last to the first.
    std::vector<std::pair<int, int>> cells;
    for (const auto &[position, length] : RvFragments(Document)) {
        QTextCursor c(&Document);
        c.setPosition(position);
        if (c.currentTable())
            cells.emplace_back(position, length);
    }
    // Going backwards, a replacement of another length shifts only text already handled, so the
    // positions still waiting remain right.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        QTextCursor c(&Document);
        c.setPosition(it->first);
        c.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        const QString text = c.selectedText();
        if (!text.contains(RvkSign))
            continue;
        const QString expanded = ExpandTextMarkers(text);
        if (expanded != text) {
            QTextCursor first(&Document);
            // Takes the format of the fragment's first letter, so the new text keeps the look of
            // the old.
            first.setPosition(it->first + 1);
            c.insertText(expanded, first.charFormat());
        }
    }
    RvSyncStyles(Document, Style);
}

void TkReportGenerator::AddRichViewSectionBand(TQRBand *Band, const QString &Section)
{
    QTextDocument document;
    TRVStyle style;
    LoadRichViewSection(Section, document, style);
    // The band's content is stored before its control is added. The control is as wide as the
    // parent report's band, or 0 without a parent.
    BandStream = SaveRvNative(document, style);
    AddPrintControl(Band, Band, QString(), QString(), QString(), 7, 0, 0,
                    Band->ParentReport() ? int(Band->ParentReport()->BandWidth()) : 0, 10, true, false, 2);
}

void TkReportGenerator::BuildMailBody(const QString &Section)
{
    QTextDocument document;
    TRVStyle style;
    LoadRichViewSection(Section, document, style);
    ExpandHyperlinkMarkers(document);
    // Pictures go to files whose names are made here (prefix and number), never taken from the document.
    const QString prefix = HTMLImgPrefix.isEmpty() ? QStringLiteral("img") : HTMLImgPrefix;
    QString folder = HTMLImgPath;
    // Without a configured picture path the files go to a temporary folder, which belongs to the
    // application or the database depending on CallFromClient.
    if (folder.isEmpty())
        folder = TempFolderPath(CallFromClient ? ApplicationId : SQLDatabaseName, kuaSessionId, true, false, false);
    int number = 0;
    // Runs once per picture while the XHTML is written, giving names such as img1.png and
    // img2.jpg. It captures locals by reference, so it must not outlive this method.
    const TRvPictureHook hook = [&](const QByteArray &bytes, const QString &, int, int) -> QString {
        const QString name = prefix + QString::number(++number) + RvPictureExtension(bytes);
        QDir().mkpath(folder);
        WriteWholeFile(QDir(folder).filePath(name), bytes);
        // The text refers to the file by its path in the temporary folder, or by a folder
        // placeholder and the name when HTMLImgPath is set.
        return HTMLImgPath.isEmpty() ? QDir(folder).filePath(name) : QStringLiteral("#kntMsgAttachmentFolder#") + name;
    };
    HTMLContent = QString::fromUtf8(RvToXhtml(document, style, hook));
}
