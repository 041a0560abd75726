/*
 * Builds a QuickReport from the stored report record: section texts with "§" markers are expanded,
 * cut into bands and joined by headers, footers, a summary and a list table or payment slip.
 * GenerateBandReport sets up the run and its clean-up, then BuildBandReports makes one report per
 * print id, or a single one without ids. Sections pass through AddSectionBands, which hands each
 * text piece to ExpandRichTextMarkers before it becomes a control. The steps share members such as
 * BandStream, ReportFont, HeaderOffset and ReportNumber, so these must be set before the calls
 * that depend on them. Page size and margins come first, since later positions are computed from
 * them.
 */
#include "Client/reports/kReportGen.h"

#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kSystemVariables.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRImage.h"
#include "Platform/report/QRPrintable.h"
#include "Platform/report/QRRichText.h"
#include "Platform/report/QRRichView.h"
#include "Platform/report/QuickRep.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QRandomGenerator>
#include <QWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace {

// A null data set and a missing column both give an empty string, so callers can treat "not set"
// and "not there" alike and need no check of their own.
QString BdReportText(TDataSet *ds, const QString &name)
{
    const TField *f = ds ? ds->FindField(name) : nullptr;
    return f ? f->AsString() : QString();
}

// Lets column names be written as plain literals; they are taken as Latin-1.
QString BdReportText(TDataSet *ds, const char *name) { return BdReportText(ds, QLatin1String(name)); }

// Blob columns come back untouched, since they may hold RTF; other columns are turned into UTF-8,
// which is why readers of non-RTF bytes decode with fromUtf8. A null or missing column gives an
// empty array.
QByteArray BdSectionBytes(TDataSet *ds, const QString &name)
{
    const TField *f = ds ? ds->FindField(name) : nullptr;
    if (!f || f->IsNull())
        return {};
    return f->DataType() == ftBlob ? f->AsBytes() : f->AsString().toUtf8();
}

// "@NULLSTRING@" marks a null among the print values; turned into an empty string it prints as
// nothing and also sets off the "cl:" line removal.
QString BdNullAsEmpty(const QString &v) { return v == QLatin1String("@NULLSTRING@") ? QString() : v; }

// Gives the alignment number that AddPrintControl takes last: 2 for centred, 1 for right, 0 for
// the rest, justified text included.
int BdAlignmentOf(const QTextBlock &block)
{
    const Qt::Alignment a = block.blockFormat().alignment();
    if (a & Qt::AlignHCenter)
        return 2;
    if (a & Qt::AlignRight)
        return 1;
    return 0;
}

// The average height of a letter of the text at the report's zoom: one is where the sum starts.
int BdAverageLetterHeight(const QTextDocument &document, int zoom)
{
    // The average is weighted by fragment length. With 10 letters of height 20 and 30 of height 12
    // the sum is 1 + 200 + 360 = 561, and 561 / 40 gives 14 after integer division. A text without
    // fragments returns 0, which callers must keep apart from the -1 they use for "no rich text".
    long long sum = 1;
    int count = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const double h = QRText::LineHeight(fragment.charFormat().font()) * zoom / 100;
            sum += std::lround(h) * fragment.length();
            count += fragment.length();
        }
    return count > 0 ? int(sum / count) : 0;
}

// The piece [from, to) of a document as a document of its own.
void BdCopyPiece(const QTextDocument &source, int from, int to, QTextDocument &target)
{
    // QTextCursor takes only a non-const document; the cast is sound as long as this cursor just
    // selects and copies. The positions are offsets into the source's toPlainText().
    QTextCursor c(const_cast<QTextDocument *>(&source));
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    target.clear();
    QTextCursor(&target).insertFragment(c.selection());
}

// The marker that starts at "at": its text up to the closing "§" and the position after it; false
// without a closing "§".
bool BdMarkerAt(const QString &text, int at, int skip, QString &content, int &end)
{
    // "skip" covers the opening sign, the kind and its separator. For "§field:Name§" at 0 with
    // skip 7 the closing sign is found at 11, content becomes "Name" and end is 12. On failure
    // content and end keep their old values.
    const qsizetype close = text.indexOf(QChar(0x00A7), at + skip);
    if (close < 0)
        return false;
    content = text.mid(at + skip, close - at - skip);
    end = int(close) + 1;
    return true;
}

} // namespace

// ---- plain sections --------------------------------------------------------------------------------------

void TkReportGenerator::AddSectionBands(const QString &Kind, int &Position, int Limit, bool WholeText,
                                        const QString &Section, TQRBand *&Band)
{
    // Each level reads and parses the section anew. Positions still agree between levels because
    // the same bytes give the same text, so the report record must stay put while the recursion
    // runs.
    const QByteArray bytes = BdSectionBytes(ksReportCDS, Section);
    if (bytes.trimmed().isEmpty())
        return;
    QTextDocument buffer;
    if (IsRtf(bytes))
        ReadRtf(bytes, buffer);
    else
        buffer.setPlainText(QString::fromUtf8(bytes));
    const QString text = buffer.toPlainText();
    if (text.isEmpty())
        return;
    // A Limit of 0 has two meanings, told apart by WholeText: the first call wants the entire
    // text, while a marker at the very start of the section makes the level below receive a truly
    // empty range that must print nothing.
    if (Limit == 0 && WholeText)
        Limit = int(text.size());
    static const QStringList levels{QStringLiteral("table"), QStringLiteral("picture"), QStringLiteral("PageBreak"),
                                    QStringLiteral("PageNumber")};
    const int level = int(levels.indexOf(Kind));
    const QString search = QStringLiteral("§") + Kind;
    while (Position < Limit) {
        // A marker at or past Limit lies outside the range given to this level and is left to the
        // caller, which goes on from Position.
        qsizetype found = text.indexOf(search, Position);
        if (found >= Limit)
            found = -1;
        if (level < 3) {
            if (found >= 0)
                AddSectionBands(levels[level + 1], Position, int(found), false, Section, Band);
            else
                AddSectionBands(levels[level + 1], Position, Limit, true, Section, Band);
        } else {
            // The deepest level copies the text into a document of its own. Expanding markers
            // changes lengths, and doing so in buffer would shift the positions that Position,
            // Limit and found refer to.
            const int end = found >= 0 ? int(found) : Limit;
            QTextDocument piece;
            BdCopyPiece(buffer, Position, end, piece);
            Position = end;
            if (!piece.toPlainText().isEmpty()) {
                // ExpandRichTextMarkers reports a barcode through these two members, so a request
                // from an earlier piece must be cleared first. One request is kept per piece: a
                // later barcode marker replaces an earlier one.
                BarcodeRequest.clear();
                BarcodeFontSize = 0;
                ExpandRichTextMarkers(piece);
                QTextCursor tail(&piece);
                tail.movePosition(QTextCursor::End);
                QTextCharFormat blanks;
                blanks.setFont(ReportFont);
                tail.insertText(QStringLiteral("  "), blanks);
                // The call that adds the text control passes only empty strings, so the expanded
                // RTF has to be in BandStream beforehand.
                BandStream = WriteRtf(piece);
                AddSectionBand(Band);
                AddPrintControl(Band, Band, QString(), QString(), QString(), 2, 0, 0, int(SingleReport->BandWidth()), 10,
                                true, false, 0);
                if (!BarcodeRequest.isEmpty()) {
                    // The request reads as two numbers and a field. "12:40:ItemCode" passes 12 and
                    // 40 and looks up ItemCode; a bare "ItemCode" gives 0 for both, as the text is
                    // no number and the second part is missing.
                    const QStringList parts = BarcodeRequest.split(QLatin1Char(':'));
                    const QString field = parts.last();
                    QString code;
                    bool known = false;
                    for (const TPrintField &f : PrintFields)
                        if (f.FieldName.compare(field, Qt::CaseInsensitive) == 0 ||
                            f.FieldAlias.compare(field, Qt::CaseInsensitive) == 0) {
                            code = f.Value.value(ReportNumber);
                            known = true;
                            break;
                        }
                    // An unknown field or a null value adds no barcode, while the text control of
                    // the piece stays.
                    if (known && code != QLatin1String("@NULLSTRING@"))
                        AddPrintControl(Band, Band, code, QString(), QString(), 8, parts.value(0).toInt(),
                                        parts.value(1).toInt(), BarcodeFontSize, 0, false, false,
                                        BdAlignmentOf(piece.begin()));
                }
            }
        }
        if (found < 0)
            break;
        QString content;
        int end = 0;
        // The content runs from after the kind and its separator to the closing "§".
        if (!BdMarkerAt(text, int(found), int(search.size()) + 1, content, end)) {
            // Without a closing sign this is no marker. Stepping past the opening sign keeps the
            // loop from finding the same place again, and the letters after it are printed as
            // ordinary text.
            Position = int(found) + 1;
            continue;
        }
        const QTextBlock block = buffer.findBlock(int(found));
        QTextCursor at(&buffer);
        // A cursor's character format is that of the character before it, so one step past the
        // sign reads the format of the sign itself.
        at.setPosition(int(found) + 1);
        const QTextCharFormat markerFormat = at.charFormat();
        if (Kind == QLatin1String("table")) {
            // One part is the table, two are caption and table, three are caption, text for an
            // empty table, and table. "Orders:None:OrderList" gives caption "Orders", empty text
            // "None" and table "OrderList"; parts after the third are ignored.
            const QStringList parts = content.split(QLatin1Char(':'));
            QString table, caption, empty;
            if (parts.size() == 1) {
                table = parts[0];
            } else if (parts.size() == 2) {
                caption = parts[0];
                table = parts[1];
            } else {
                caption = parts[0];
                empty = parts[1];
                table = parts[2];
            }
            const QString language = Report_Language.isEmpty() ? QString() : QStringLiteral("_") + Report_Language;
            // Here the code must equal the default report's name, with the language suffix if a
            // language is set. The list font then comes from the report record, and a size that is
            // missing or not positive leaves the current one. In other reports the marker's own
            // formatting sets the list font.
            if (DMx_Print && BdReportText(ksReportCDS, "Code") == QStringLiteral("DEFAULT_REPORT") + language) {
                ReportFont.setFamily(BdReportText(ksReportCDS, "FontName"));
                if (const int size = BdReportText(ksReportCDS, "FontSize").toInt(); size > 0)
                    ReportFont.setPointSize(size);
            } else {
                FontFromTextAttributes(markerFormat, ReportFont);
            }
            AddListTable(table, caption, empty, Band);
        } else if (Kind == QLatin1String("picture")) {
            // The picture needs an open client data set, a variable found under the marker's
            // content and a filled ImageValue. If one of these is missing, no band is added and
            // the marker simply disappears.
            auto *variables = dynamic_cast<TClientDataSet *>(ksVariableCDS);
            if (variables && variables->Active()) {
                TClientDataSetRecords records(variables);
                if (LocateVariable(content, &records))
                    if (const TField *image = variables->FindField(QStringLiteral("ImageValue")); image && !image->IsNull()) {
                        // A blob column holds the picture's bytes as they are; a text column holds
                        // them as Base64.
                        QByteArray picture = image->DataType() == ftBlob ? image->AsBytes()
                                                                         : QByteArray::fromBase64(image->AsString().toLatin1());
                        if (!picture.isEmpty()) {
                            BandStream = picture;
                            AddSectionBand(Band);
                            const int bottom = AddPrintControl(Band, Band, QString(), QString(), QString(), 3, 0, 0, 0, 0, true,
                                                               false, BdAlignmentOf(block));
                            // AddPrintControl returns the lower edge of the picture, and the band
                            // closes two units below it.
                            Band->Height = bottom + 2;
                        }
                    }
            }
        } else if (Kind == QLatin1String("PageBreak")) {
            // The break is carried by a band of its own, one unit high, since the new page is a
            // property of a band.
            AddSectionBand(Band);
            Band->Height = 1;
            Band->ForceNewPage = true;
        } else if (Kind == QLatin1String("PageNumber")) {
            FontFromTextAttributes(markerFormat, ReportFont);
            AddSectionBand(Band);
            // The control spans the full band width so that the marker's paragraph alignment has
            // room to take effect. The marker's content travels along as the control's text.
            Band->Height = AddPrintControl(Band, Band, content, QStringLiteral("PageNumber"), QString(), 4, 0, 0,
                                           Band->ParentReport() ? int(Band->ParentReport()->BandWidth()) : 0, 0, false,
                                           false, BdAlignmentOf(block));
        }
        // One character after the closing sign is passed over as well, the line break when the
        // marker ends its line, so the next piece does not open with an empty line.
        Position = end + 1;
    }
}

// Replaces the markers in place, in five passes whose order matters: a name that one pass does not
// know stays in the text for a later one. Each loop reads the plain text again after a replacement
// because the positions have moved, and "from" carries on behind what was handled. An unclosed
// marker ends its pass.
void TkReportGenerator::ExpandRichTextMarkers(QTextDocument &Buffer)
{
    const QString sign = QStringLiteral("§");
    // The value of a field or filter marker replaces it; "cl:" with an empty value takes the rest of its line.
    // Returns where the search goes on: after the value, so that a value is never expanded again.
    const auto replaceMarker = [&](int at, int end, const QString &value, bool cl) -> int {
        QTextCursor c(&Buffer);
        c.setPosition(at);
        c.setPosition(end, QTextCursor::KeepAnchor);
        // A value that is itself RTF is inserted as a formatted fragment; as plain text its
        // control words would be printed.
        if (value.contains(QLatin1String("{\\rtf1\\"))) {
            c.removeSelectedText();
            QTextDocument fragment;
            ReadRtf(value.toLatin1(), fragment);
            c.insertFragment(QTextDocumentFragment(&fragment));
        } else {
            c.insertText(value);
        }
        const int after = c.position();
        // With an empty Fax, "Fax §field:cl:Fax§ (home)\nB" becomes "Fax \nB": what stands before
        // the marker remains. "A\n§field:cl:Fax§\nB" becomes "A\nB", since there the line break
        // goes too.
        if (cl && value.isEmpty()) {
            const QString text = Buffer.toPlainText();
            // The line ends at whichever comes first, a paragraph separator or a newline, and at
            // the end of the text if there is neither.
            qsizetype stop = text.indexOf(QChar::ParagraphSeparator, at);
            const qsizetype newline = text.indexOf(QLatin1Char('\n'), at);
            if (stop < 0 || (newline >= 0 && newline < stop))
                stop = newline;
            if (stop < 0)
                stop = text.size();
            // A marker alone on its line takes the line with it.
            if (stop == at && Buffer.findBlock(at).position() == at && stop < text.size())
                ++stop;
            QTextCursor d(&Buffer);
            d.setPosition(at);
            d.setPosition(int(stop), QTextCursor::KeepAnchor);
            d.removeSelectedText();
            return at;
        }
        return after;
    };
    // Print fields win over the data set, by name or alias without regard to case. ReportNumber
    // picks the value belonging to the print id being built; the data set gives its current
    // record. The found flag is needed because an empty value is a valid answer and must still
    // replace the marker.
    const auto printFieldValue = [this](const QString &name, bool &found) {
        found = false;
        for (const TPrintField &f : PrintFields)
            if (f.FieldName.compare(name, Qt::CaseInsensitive) == 0 || f.FieldAlias.compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                return BdNullAsEmpty(f.Value.value(ReportNumber));
            }
        if (ClientDataSet && ClientDataSet->Active())
            if (TField *f = ClientDataSet->FindField(name)) {
                found = true;
                return f->AsString();
            }
        return QString();
    };

    // 1. Field markers, barcode requests among them.
    for (int from = 0;;) {
        const QString text = Buffer.toPlainText();
        const qsizetype at = text.indexOf(sign + QStringLiteral("field"), from);
        QString name;
        int end = 0;
        // 7 is the length of "§field:"; the "§filter:" and "§system:" markers are one longer and
        // use 8.
        if (at < 0 || !BdMarkerAt(text, int(at), 7, name, end))
            break;
        const bool cl = name.contains(QLatin1String("cl:"));
        name.remove(QStringLiteral("cl:"));
        if (name.contains(QLatin1String("barcode:"))) {
            // The marker is removed and only noted in BarcodeRequest, as a barcode is a separate
            // control that AddSectionBands adds once the text stands.
            BarcodeRequest = name.mid(name.indexOf(QLatin1String("barcode:")) + 8);
            QTextCursor c(&Buffer);
            c.setPosition(int(at) + 1);
            BarcodeFontSize = int(c.charFormat().font().pointSizeF());
            // A point size set explicitly on the text wins over the size reported by the font.
            if (c.charFormat().fontPointSize() > 0)
                BarcodeFontSize = int(c.charFormat().fontPointSize());
            c.setPosition(int(at));
            c.setPosition(end, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            // The text behind the removed marker has moved up to this position, so the search goes
            // on exactly here.
            from = int(at);
            continue;
        }
        bool found = false;
        const QString value = printFieldValue(name, found);
        if (!found) {
            // The unknown marker stays as it is; the pass over all "§" pairs gets to see it again.
            from = end;
            continue;
        }
        from = replaceMarker(int(at), end, value, cl);
    }
    // 2. and 5. Filter markers: the print fields "filter:", then the filters' display texts.
    const auto filters = [&](bool displayTexts) {
        for (int from = 0;;) {
            const QString text = Buffer.toPlainText();
            const qsizetype at = text.indexOf(sign + QStringLiteral("filter"), from);
            QString name;
            int end = 0;
            if (at < 0 || !BdMarkerAt(text, int(at), 8, name, end))
                break;
            const bool cl = name.contains(QLatin1String("cl:"));
            name.remove(QStringLiteral("cl:"));
            bool found = false;
            QString value;
            if (!displayTexts) {
                for (const TPrintField &f : PrintFields)
                    if (f.FieldName.compare(QStringLiteral("filter:") + name, Qt::CaseInsensitive) == 0) {
                        // Filter values are taken at index 0, not at ReportNumber, so they are the
                        // same in each report of a composite. The part up to the first colon is
                        // cut off: "5:Acme" gives "Acme", and a value without a colon stays whole.
                        QString v = f.Value.value(0);
                        v = v.mid(v.indexOf(QLatin1Char(':')) + 1);
                        value = BdNullAsEmpty(v);
                        found = true;
                        break;
                    }
                if (!found && ClientDataSet && ClientDataSet->Active())
                    if (TField *f = ClientDataSet->FindField(name)) {
                        value = f->AsString();
                        found = true;
                    }
            } else {
                for (const QString &line : FilterDisplayTexts) {
                    // A line has the form name=key:text, so "Customer=5:Acme" answers the marker
                    // "§filter:Customer§" with "Acme".
                    const qsizetype eq = line.indexOf(QLatin1Char('='));
                    if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
                        QString v = line.mid(eq + 1);
                        v = v.mid(v.indexOf(QLatin1Char(':')) + 1);
                        value = BdNullAsEmpty(v);
                        found = true;
                        break;
                    }
                }
            }
            if (!found) {
                from = end;
                continue;
            }
            const QStringList company = CompanyAddressFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            bool isCompany = false;
            for (const QString &c : company)
                isCompany = isCompany || c.compare(name, Qt::CaseInsensitive) == 0;
            // The address layout applies to the display-text pass and to the fields in
            // CompanyAddressFields. An empty company value also takes the plain way, so that "cl:"
            // still works for it.
            if (!displayTexts || !isCompany || value.isEmpty()) {
                from = replaceMarker(int(at), end, value, cl);
                continue;
            }
            // A company's address: the name in bold, its words on lines, the post code and town at the end.
            QTextCursor c(&Buffer);
            c.setPosition(int(at));
            c.setPosition(end, QTextCursor::KeepAnchor);
            QTextCharFormat plain = c.charFormat();
            c.removeSelectedText();
            // The first word of the value is dropped. "17 Acme Mainstreet SI 1000 Town" leaves
            // five words: "Acme" in bold, "Mainstreet" on its own line, then after an empty line
            // "SI -1000" in bold and "Town" in normal weight.
            const QStringList words = value.mid(value.indexOf(QLatin1Char(' ')) + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QTextCharFormat bold = plain;
            bold.setFontWeight(QFont::Bold);
            plain.setFontWeight(QFont::Normal);
            bool isBold = false;
            const qsizetype n = words.size();
            for (qsizetype i = 0; i < n; ++i) {
                // The first word is tested before the places counted from the end, so a single
                // word is just the bold name. The empty line and the bold pair need at least four
                // words, as n - 3 would otherwise fall on the first word or before it.
                if (i == 0) {
                    c.insertText(words[i], bold);
                    c.insertText(QStringLiteral(" "), plain);
                } else {
                    if (i == n - 1) {
                        c.insertText(QStringLiteral(" "), isBold ? bold : plain);
                        isBold = false;
                    } else if (i == n - 2) {
                        c.insertText(QStringLiteral("-"), isBold ? bold : plain);
                    } else if (i == n - 3) {
                        c.insertText(QStringLiteral("\n\n"), plain);
                        isBold = true;
                    } else {
                        c.insertText(QStringLiteral("\n"), plain);
                    }
                    c.insertText(words[i], isBold ? bold : plain);
                }
                c.insertText(QStringLiteral(" "), isBold ? bold : plain);
            }
            // The search goes on behind the inserted address, so "§" signs inside it are not taken
            // for markers.
            from = c.position();
        }
    };
    filters(false);
    // 3. System variables, or a print field by its alias.
    for (int from = 0;;) {
        const QString text = Buffer.toPlainText();
        const qsizetype at = text.indexOf(sign + QStringLiteral("system"), from);
        QString name;
        int end = 0;
        if (at < 0 || !BdMarkerAt(text, int(at), 8, name, end))
            break;
        const QString marker = text.mid(at, end - at);
        const QString value = EvaluateMarkerValue(QStringLiteral("system"), marker);
        // Getting the marker's own text back without its signs means that no value was found; the
        // marker is then left for the next pass.
        if (value == QString(marker).remove(sign)) {
            from = end;
            continue;
        }
        from = replaceMarker(int(at), end, value, false);
    }
    // 4. The placeholders between two "§" signs.
    for (int from = 0;;) {
        const QString text = Buffer.toPlainText();
        const qsizetype at = text.indexOf(sign, from);
        QString name;
        int end = 0;
        if (at < 0 || !BdMarkerAt(text, int(at), 1, name, end))
            break;
        const QString marker = text.mid(at, end - at);
        const QString value = EvaluateMarkerValue(sign, marker);
        // Names starting with "filter" are left for the last pass, which knows the display texts.
        // An empty pair of signs, or a value equal to the name, leaves the text unchanged.
        if (name.isEmpty() || value == name || name.startsWith(QLatin1String("filter"))) {
            from = end;
            continue;
        }
        from = replaceMarker(int(at), end, value, false);
    }
    filters(true);
}

// ---- the band report ---------------------------------------------------------------------------------------

void TkReportGenerator::GenerateBandReport()
{
    const int ids = PrintProcessor.IsNull() ? 0 : PrintProcessor.Print_Id().Count();
    // Without print ids one report is still built, from the data set or the report record alone.
    const int count = std::max(1, ids);
    Pass = 0;
    // Several print ids make one composite, also for a data-set report: a report per id, none lost.
    if (count > 1) {
        FReportType = rtComposite;
        MultiReport = new TQRCompositeReport(WinControl);
        MultiReport->OnAddReports = [this](TQRCompositeReport *sender) { CompositeAddReports(sender); };
        MultiReportList.clear();
        ReportPageNoList.clear();
        ReportBandLists.clear();
    }
    if (ClientDataSet) {
        // The position is kept in CDSBookM and the controls are switched off before building. This
        // method switches them on again only when building fails.
        ClientDataSet->DisableControls();
        CDSBookM = ClientDataSet->GetBookmark();
    }
    GroupByExpr.clear();
    const QString language = Report_Language.isEmpty() ? QString() : QStringLiteral("_") + Report_Language;
    const QString code = BdReportText(ksReportCDS, "Code");
    // The name may be a part of the code here. With language "en" the code must contain
    // "DEFAULT_REPORT_en" or "DEFAULT_REPORT_RV_en" for the view to decide on page and font.
    const bool viewDecides = DMx_Print && (code.contains(QStringLiteral("DEFAULT_REPORT") + language) ||
                                           code.contains(QStringLiteral("DEFAULT_REPORT_RV") + language));
    // The layout merged into the view for the page goes back when the report is built (also on failure):
    // the view's cached definitions must not keep it.
    const auto undo = ScopeGuard([this] {
        // SP and ViewSP hold the results of the two merges; 0 or more in either means there is
        // something to undo. The guard is set up before building starts, so a failure between the
        // two merges is covered too.
        if ((ApplyOverwritesApplied && ksLayoutId != -1) || SP >= 0 || ViewSP >= 0) {
            ApplyOverwritesApplied = true;
            UndoLayoutOverrides();
        }
    });
    // A report that fails leaves nothing half-made behind.
    const auto dropAll = [this] {
        // A report enters MultiReportList only when it is finished. One that failed halfway is
        // missing there and is deleted here; one already listed is left to the loop below,
        // otherwise it would be deleted twice.
        if (SingleReport && std::find(MultiReportList.begin(), MultiReportList.end(), SingleReport) == MultiReportList.end())
            delete SingleReport;
        SingleReport = nullptr;
        for (TQuickRep *r : MultiReportList)
            delete r;
        MultiReportList.clear();
        delete MultiReport;
        MultiReport = nullptr;
        ReportPageNoList.clear();
        ReportBandLists.clear();
        BandList.clear();
        // Back to a single report, so that the next run does not start as a composite whose object
        // is gone.
        FReportType = rtSingle;
        if (ClientDataSet && ClientDataSet->ControlsDisabled())
            ClientDataSet->EnableControls();
    };
    try {
        BuildBandReports(count, ids, viewDecides);
    } catch (...) {
        dropAll();
        throw;
    }
    FReportGenerated = true;
    if (MultiReport) {
        // A composite has more than one report, so the list cannot be empty here. The title is
        // that of the report built last, as each turn of the build sets FReportTitle.
        ActiveReport = MultiReportList.front()->objectName();
        CurrentPage = 0;
        MultiReport->ReportTitle = FReportTitle;
        // The job is on A4, turned when any of its reports lies.
        MultiReport->Page = TQRPage();
        MultiReport->Page.PaperSize = QStringLiteral("A4");
        for (const TQuickRep *r : MultiReportList)
            if (r->Page.Orientation == poLandscape)
                MultiReport->Page.Orientation = poLandscape;
    }
}

// Builds one report per turn into SingleReport, top to bottom. The order is binding: page and
// margins give the band width, the page header gives HeaderOffset, which places the address, and
// "chain" leads from the title through body and summary to the list table. An exception is left to
// the caller, which removes what was built.
void TkReportGenerator::BuildBandReports(int count, int ids, bool viewDecides)
{
    const auto text = [this](const char *name) { return BdReportText(ksReportCDS, name); };
    const auto present = [this](const char *name) {
        return ksReportCDS && ksReportCDS->FindField(QLatin1String(name)) && !BdReportText(ksReportCDS, name).isEmpty();
    };
    for (int n = 0; n < count; ++n) {
        // 1. The report.
        ReportNumber = n;
        ActiveReport.clear();
        BandList.clear();
        // The page header adds to this value, so a height left over from the previous report would
        // push the address too far up.
        HeaderOffset = 0;
        SingleReport = new TQuickRep(FOwner);
        SingleReport->BeforePrint = [this](TQuickRep *sender, bool &print) { ReportBeforePrint(sender, print); };
        if (PrintMode == 2 && UserBinCode > 0)
            SingleReport->PrinterSettings.PaperSource = UserBinCode;
        SingleReport->setObjectName(QStringLiteral("Report%1%2").arg(n).arg(QRandomGenerator::global()->bounded(100000)));
        CheckViewPermission(ksViewId);
        FReportTitle = BdReportText(ksViewCDS, "Caption");
        QStringList company;
        if (ksViewSpecCDS && ksViewSpecCDS->Active()) {
            // The loop moves the cursor of a data set that others use as well; the bookmark puts
            // it back afterwards. The names collected are the fields whose filter texts
            // ExpandRichTextMarkers sets as company addresses.
            const TBookmark here = ksViewSpecCDS->GetBookmark();
            for (ksViewSpecCDS->First(); !ksViewSpecCDS->Eof(); ksViewSpecCDS->Next())
                if (BdReportText(ksViewSpecCDS, "ksViewId").toInt() == ksViewId &&
                    BdReportText(ksViewSpecCDS, "ksSfkId").trimmed() == QLatin1String("112"))
                    company << BdReportText(ksViewSpecCDS, "FieldName");
            if (!here.isEmpty() && ksViewSpecCDS->BookmarkValid(here))
                ksViewSpecCDS->GotoBookmark(here);
        }
        CompanyAddressFields = company.join(QLatin1Char(';'));

        // 2. The page: by the view for a grid's default report, else by the report.
        QString fontName = text("FontName");
        int fontSize = text("FontSize").toInt();
        if (viewDecides) {
            if (ksLayoutId != -1 && ksLayoutCDS) {
                if (ksViewSpecCDS)
                    SP = MergeLayoutIntoViewSpec(ksLayoutId, ksViewSpecCDS, ksLayoutCDS);
                if (auto *views = dynamic_cast<TClientDataSet *>(ksViewCDS))
                    ViewSP = MergeLayoutIntoView(ksLayoutId, views, ksLayoutCDS);
                // Brings both data sets to the records that the titles, fonts and orientation
                // below are read from.
                ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(ksViewId), TLocateOptions());
                ksLayoutCDS->Locate(QStringLiteral("ksLayoutId"), Variant(ksLayoutId), TLocateOptions());
                // The first filled title wins: ClientTitle, then the layout's Print_Caption, then
                // its Caption. If all are empty, the view's caption set earlier stays.
                if (!ClientTitle.isEmpty())
                    FReportTitle = ClientTitle;
                else if (!BdReportText(ksLayoutCDS, "Print_Caption").isEmpty())
                    FReportTitle = BdReportText(ksLayoutCDS, "Print_Caption");
                else if (!BdReportText(ksLayoutCDS, "Caption").isEmpty())
                    FReportTitle = BdReportText(ksLayoutCDS, "Caption");
            }
            if (!BdReportText(ksViewCDS, "Print_FontName").isEmpty())
                fontName = BdReportText(ksViewCDS, "Print_FontName");
            if (BdReportText(ksViewCDS, "Print_FontSize").toInt() > 0)
                fontSize = BdReportText(ksViewCDS, "Print_FontSize").toInt();
            // A filled Print_Landscape member overrides the view's column; only "1" means
            // landscape.
            const QString landscape = Print_Landscape.isEmpty() ? BdReportText(ksViewCDS, "Print_Landscape") : Print_Landscape;
            SingleReport->Page.Orientation = landscape == QLatin1String("1") ? poLandscape : poPortrait;
        } else {
            FReportTitle = text("Caption");
            SingleReport->Page.Orientation = text("Landscape") == QLatin1String("1") ? poLandscape : poPortrait;
            SetQuickRepPaperSize(SingleReport, text("PaperSize"));
        }
        SingleReport->Font = QFont(fontName.isEmpty() ? QStringLiteral("Arial") : fontName);
        SingleReport->Font.setPointSize(fontSize > 0 ? fontSize : 10);

        // 3. The title from the report's file-name pattern.
        if (!text("ReportFileNameField").isEmpty()) {
            QString title;
            const bool byIds = ids > 0;
            TClientDataSet empty;
            // With print ids the references are resolved through PrintProcessor for this
            // ReportNumber, and an empty data set stands in for the real one, whose current record
            // need not belong to the id. Backslashes are taken out of the result.
            ExpandFieldReferences(text("ReportFileNameField"), byIds ? static_cast<TDataSet *>(&empty) : ClientDataSet, false,
                                  title, nullptr, ReportNumber, byIds ? &PrintProcessor : nullptr, QStringLiteral("["),
                                  QStringLiteral("]"), 2, TReferenceQuoting::AsWritten);
            FReportTitle = title.remove(QLatin1Char('\\'));
        }
        SingleReport->ReportTitle = FReportTitle;

        // 4. Font, zoom and margins; measures in pixels from here on.
        ReportFont = SingleReport->Font;
        // Evens out the screen's resolution: 96 dpi gives p = 100 and zoom 100, 144 dpi gives p =
        // 150 and zoom 66. The check on p prevents a division by zero.
        const int p = int(QRText::MeasureDevice()->logicalDpiX() / 96.0 * 100);
        SingleReport->Zoom = p > 0 ? int(100.0 / p * 100) : 100;
        // A blank column keeps the page's own margin, whereas "0" really sets it to zero.
        const auto margin = [&](const char *name, double &target) {
            if (!text(name).trimmed().isEmpty())
                target = text(name).toDouble();
        };
        margin("TopMargin", SingleReport->Page.TopMargin);
        margin("BottomMargin", SingleReport->Page.BottomMargin);
        margin("LeftMargin", SingleReport->Page.LeftMargin);
        margin("RightMargin", SingleReport->Page.RightMargin);
        SingleReport->Units = qruPixels;
        const int leftMargin = int(TQuickRep::MMToPixels(SingleReport->Page.LeftMargin));
        const int topMargin = int(TQuickRep::MMToPixels(SingleReport->Page.TopMargin));
        const int bandWidth = int(SingleReport->BandWidth());
        const int zoom = SingleReport->Zoom;
        // Returns the average letter height and sets lines to the number of paragraphs; wrapped
        // lines do not count. For a control without a rich text document it returns -1 and leaves
        // lines alone, so callers give lines a usable start value.
        const auto richHeight = [zoom](TQRPrintable *c, int &lines) {
            auto *rich = qobject_cast<TQRRichText *>(c);
            if (!rich || !rich->Document())
                return -1;
            rich->Document()->setTextWidth(rich->Width);
            lines = rich->Document()->blockCount();
            return BdAverageLetterHeight(*rich->Document(), zoom);
        };

        // 5. The first-page header with the address window.
        TQRBand *title = nullptr;
        TQRPrintable *address = nullptr;
        const bool hasAddress = !text("Address_Plain").trimmed().isEmpty();
        if (!text("FirstPageHeader_Plain").isEmpty() || present("RT_FirstPageHeader") || hasAddress) {
            title = new TQRBand(SingleReport, rbTitle);
            title->Height = 1;
            if (present("RT_FirstPageHeader")) {
                AddRichViewSectionBand(title, QStringLiteral("RT_FirstPageHeader"));
            } else {
                int position = 0;
                // AddSectionBands moves the band it is given along the chain; a copy keeps title
                // pointing at the first band.
                TQRBand *band = title;
                AddSectionBands(QStringLiteral("table"), position, 0, true, QStringLiteral("FirstPageHeader"), band);
            }
            TQRPrintable *first = title->ControlCount() > 0 ? title->Control(0) : nullptr;
            int lines = 0;
            if (const int h = first ? richHeight(first, lines) : -1; h >= 0) {
                // One line more than there are paragraphs: a letter height of 16 and 3 paragraphs
                // give 64. The band follows only if this is its sole control, as others may reach
                // lower.
                first->Height = h * (lines + 1);
                if (title->ControlCount() == 1)
                    title->Height = first->Height;
            }
            if (hasAddress) {
                // The address window needs at least 260 of height, whatever the header text takes
                // up.
                title->Height = std::max({title->Height, 260.0, first ? first->Height : 0.0});
                if (qobject_cast<TQRRichText *>(first) && !qobject_cast<TQRRichView *>(first)) {
                    // The header text moves to the right half to clear the address on the left.
                    // With a band width of 700 it starts at 360 and is 340 wide, while the address
                    // gets a width of 290.
                    first->Left = bandWidth / 2 + 10;
                    first->Width = bandWidth / 2 - 10;
                    first->AutoStretch = false;
                }
                QTextDocument buffer;
                const QByteArray bytes = BdSectionBytes(ksReportCDS, QStringLiteral("Address"));
                if (IsRtf(bytes))
                    ReadRtf(bytes, buffer);
                else
                    buffer.setPlainText(QString::fromUtf8(bytes));
                ExpandRichTextMarkers(buffer);
                BandStream = WriteRtf(buffer);
                // The band begins inside the margins, so they are subtracted to measure 75 and 160
                // from the edge of the paper. With a left margin of 38 the control's left is 37.
                AddPrintControl(title, title, QString(), QString(), QString(), 2, 75 - leftMargin, 160 - topMargin,
                                bandWidth / 2 - 60, 140, true, false, 0);
                address = title->Control(title->ControlCount() - 1);
            }
        }

        // 6. The page header.
        TQRBand *pageHeader = nullptr;
        if (present("RT_PageHeader")) {
            pageHeader = new TQRBand(SingleReport, rbPageHeader);
            pageHeader->Height = 10;
            AddRichViewSectionBand(pageHeader, QStringLiteral("RT_PageHeader"));
            if (pageHeader->ControlCount() > 0)
                if (auto *view = qobject_cast<TQRRichView *>(pageHeader->Control(0)))
                    HeaderOffset += int(view->NeededHeight(view->PrintText()));
        }
        if (!text("PageHeader_Plain").isEmpty()) {
            // With both kinds of header present, the plain one is a child of the rich one and
            // prints below it; otherwise it is the page header itself.
            TQRBand *band = pageHeader ? static_cast<TQRBand *>(new TQRChildBand(SingleReport, pageHeader))
                                       : new TQRBand(SingleReport, rbPageHeader);
            band->Height = 1;
            int position = 0;
            TQRBand *chain = band;
            AddSectionBands(QStringLiteral("table"), position, 0, true, QStringLiteral("PageHeader"), chain);
            TQRPrintable *first = band->ControlCount() > 0 ? band->Control(0) : nullptr;
            int lines = 1;
            int h = first ? richHeight(first, lines) : -1;
            if (h >= 0 && lines == 1)
                band->Height = h;
            // Without rich text the band's height stands in for the letter height, and lines is
            // still 1, so the header counts with its full height.
            if (h < 0)
                h = int(band->Height);
            TQRImage *picture = nullptr;
            for (TQRPrintable *c : band->Controls())
                if (auto *image = qobject_cast<TQRImage *>(c))
                    picture = image;
            // With letter height 16, 3 paragraphs, a picture 80 high and a top margin of 38, an
            // offset of 0 becomes 32 + 80 - 38 + 20 = 94. Without the picture it would grow by 48.
            if (picture)
                HeaderOffset = h * (lines - 1) + HeaderOffset + int(picture->Height) - topMargin + 20;
            else
                HeaderOffset += h * lines;
            if (!pageHeader)
                pageHeader = band;
        }
        if (title && pageHeader && address) {
            // The header's height is taken off so that the address keeps its place on the paper.
            // With a top margin of 38 and an offset of 48 the top goes from 122 to 114, and the
            // title band shrinks by 8, though not below its first control. The top stops at 0
            // under a very high header.
            const int top = std::max(0, 200 - topMargin - HeaderOffset);
            const int move = top - int(address->Top);
            if (move != 0) {
                address->Top = top;
                title->Height = std::max(title->Control(0)->Height, title->Height + move);
            }
        }

        // 7. The body, 8. the summary.
        TQRBand *chain = title;
        if (present("RT_Body")) {
            AddSectionBand(chain);
            AddRichViewSectionBand(chain, QStringLiteral("RT_Body"));
        } else if (!text("Body").isEmpty()) {
            int position = 0;
            AddSectionBands(QStringLiteral("table"), position, 0, true, QStringLiteral("Body"), chain);
        }
        if (present("Summary_Plain") || present("RT_Summary")) {
            AddSectionBand(chain);
            AddRichViewSectionBand(chain, present("RT_Summary") ? QStringLiteral("RT_Summary") : QStringLiteral("Summary"));
        }

        // 9. The page footer.
        const QString type = text("ReportType");
        // These three types end in a payment slip in place of the list table, and their plain page
        // footer is left out. A footer in RT_PageFooter is still printed.
        const bool slip = type == QLatin1String("4") || type == QLatin1String("5") || type == QLatin1String("7");
        TQRBand *pageFooter = nullptr;
        if ((!text("PageFooter_Plain").isEmpty() && !slip) || present("RT_PageFooter")) {
            pageFooter = new TQRBand(SingleReport, rbPageFooter);
            pageFooter->Height = 1;
            if (present("RT_PageFooter")) {
                AddRichViewSectionBand(pageFooter, QStringLiteral("RT_PageFooter"));
                if (pageFooter->ControlCount() > 0) {
                    TQRPrintable *c = pageFooter->Control(0);
                    c->Height = c->NeededHeight(c->PrintText());
                    pageFooter->Height = std::max(pageFooter->Height, c->Height);
                }
            } else {
                int position = 0;
                TQRBand *band = pageFooter;
                AddSectionBands(QStringLiteral("table"), position, 0, true, QStringLiteral("PageFooter"), band);
            }
            // The page keeps room for the footer's bands as they print: each as high as its content.
            for (TQRBand *b = pageFooter; b; b = b->ChildBand)
                for (TQRPrintable *c : b->Controls()) {
                    c->Height = std::max(c->Height, c->NeededHeight(c->PrintText()));
                    b->Height = std::max(b->Height, c->Top + c->Height);
                }
        }

        // 10. The end: a payment slip, or the list table of the grid.
        if (slip) {
            // The slip hangs below an existing page footer as its child, or becomes the page
            // footer itself, so it sits at the foot of the page in both cases.
            TQRBand *slipBand = pageFooter ? static_cast<TQRBand *>(new TQRChildBand(SingleReport, pageFooter))
                                           : new TQRBand(SingleReport, rbPageFooter);
            slipBand->BeforePrint = [this](TQRBand *b, bool &print) { SlipBandBeforePrint(b, print); };
            if (type == QLatin1String("7"))
                AddUpnSlip(slipBand);
            else if (type == QLatin1String("4"))
                AddPosPolSlip(slipBand);
            else
                AddPlNalSlip(slipBand);
        } else {
            AddListTable(QString(), QString(), QString(), chain);
        }

        // 11. The pages are counted once, laid out without being drawn: output prepares them again
        // knowing their count.
        SingleReport->CountPages();
        const int pages = SingleReport->PageCount();
        if (MultiReport) {
            // From here on the list owns the report, and dropAll relies on that. The bands are
            // stored at the same index, before the next turn clears BandList.
            MultiReportList.push_back(SingleReport);
            ReportBandLists.push_back(BandList);
        }
        ReportPageNoList << QString::number(pages);
    }
}
