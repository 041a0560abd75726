/*
 * Builds a banded list report in two stages. The constructor creates the bands and controls once
 * and hooks up the callbacks that decide, while printing, whether a band appears and what a label
 * says. The caller then sets the public fields and the data sets of Detail1 and Detail2 and calls
 * Pripravi, which sizes the bands, fills the firm header and creates the column controls from the
 * data sets' fields. During printing the callbacks share the row counters and the first-ask flags,
 * which are reset at the start of a run. BuildColumns adds controls without removing earlier ones,
 * so Pripravi belongs once to each report object.
 */
#include "Client/reports/VrDokPr.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRImage.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRRichText.h"
#include "Platform/report/QRShape.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QRSysData.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Returns the same pointer, so that a control can be created, named and stored in one expression.
// The names matter at run time: sysZapStPrint picks its counter from a name that begins with that
// of the detail band.
template <class T> T *Named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Works on a copy and keeps the size at 1 or more, because Qt does not accept a point size of zero
// or less. A list font of 8 reduced by 2 gives 6; one of 2 gives 0 and is raised to 1.
QFont Sized(const QFont &font, int points)
{
    QFont f(font);
    f.setPointSize(std::max(1, points));
    return f;
}

// Decides which columns take a display mask and can be summed. Integer fields are not among these
// types, so a listed integer column shows the field's own value in the footer instead of a SUM.
bool IsFloat(const TField *f)
{
    return f->DataType() == ftFloat || f->DataType() == ftBCD || f->DataType() == ftFMTBcd || f->DataType() == ftCurrency;
}

QString DisplayFormatOf(const TField *f)
{
    const auto *numeric = dynamic_cast<const TNumericField *>(f);
    return numeric ? numeric->DisplayFormat : QString();
}

// Looks a field up in a list such as "Amount=1;Note", ignoring case; the first match wins. Amount
// gives "1". Note gives an empty kind with listed set to true, which is how the caller tells an
// entry without a kind from a field that is absent.
QString SumKind(const QString &sums, const QString &field, bool &listed)
{
    listed = false;
    for (const QString &entry : sums.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char('='), 0, 0).trimmed();
        if (name.compare(field, Qt::CaseInsensitive) == 0) {
            listed = true;
            return entry.section(QLatin1Char('='), 1).trimmed();
        }
    }
    return {};
}

} // namespace

// The page settings come first because the bounds below are taken from BandWidth(). What depends
// on the caller's settings, such as fonts, orientation and most band heights, is left to Pripravi.
TVrstaDokPrn::TVrstaDokPrn(QObject *owner) : TQuickRep(owner)
{
    setObjectName(QStringLiteral("VrstaDokPrn"));
    Font = QFont(QStringLiteral("Times New Roman"));
    Font.setPointSize(10);
    Units = qruMM;
    Page.PaperSize = QStringLiteral("A4");

    PageHeader = Named(new TQRBand(this, rbPageHeader), "PageHeader");
    PageHeader->Height = 40;
    Glava = Named(new TQRImage(PageHeader), "Glava");
    Glava->SetBounds(0, 0, BandWidth(), 36);
    GlavaRT = Named(new TQRRichText(PageHeader), "GlavaRT");
    GlavaRT->Enabled = false;
    GlavaRT->SetBounds(0, 0, BandWidth() / 2, 20);
    StranSD = Named(new TQRSysData(PageHeader), "StranSD");
    StranSD->Text = QStringLiteral("Stran: ");
    StranSD->Alignment = taRightJustifyQR;
    StranSD->SetBounds(BandWidth() - 150, 0, 150, 17);
    QRSysData2 = Named(new TQRSysData(PageHeader), "QRSysData2");
    QRSysData2->Data = qrsDate;
    // The date follows the caption as the page number follows "Stran: ".
    QRSysData2->Text = QStringLiteral("Datum izpisa: ");
    QRSysData2->Alignment = taRightJustifyQR;
    QRSysData2->SetBounds(BandWidth() - 150, 17, 150, 17);

    // The bands below form a chain, each the child of the one before: PageHeader, FirstPageHeader,
    // FirstPageHead, PageHead. Their callbacks split them by page number, the first two children
    // for page 1 and PageHead for the pages after it.
    FirstPageHeader = Named(new TQRChildBand(this, PageHeader), "FirstPageHeader");
    FirstPageHeader->Enabled = false;
    NaslovRT = Named(new TQRRichText(FirstPageHeader), "NaslovRT");
    NaslovRT->SetBounds(0, 0, BandWidth(), 17);
    FirstPageHeaderRT = Named(new TQRRichText(FirstPageHeader), "FirstPageHeaderRT");
    FirstPageHeaderRT->SetBounds(0, 17, BandWidth(), 17);
    FirstPageHeader->BeforePrint = [this](TQRBand *, bool &p) { p = PageNumber() == 1; };
    FirstPageHead = Named(new TQRChildBand(this, FirstPageHeader), "FirstPageHead");
    FirstPageHead->BeforePrint = [this](TQRBand *, bool &p) { p = PageNumber() == 1; };
    PageHead = Named(new TQRChildBand(this, FirstPageHead), "PageHead");
    PageHead->BeforePrint = [this](TQRBand *, bool &p) { p = PageNumber() > 1; };

    TitleB = Named(new TQRBand(this, rbTitle), "TitleB");
    TitleB->Height = 40;
    RepTitle = Named(new TQRLabel(TitleB), "RepTitle");
    RepTitle->Font.setBold(true);
    RepTitle->Font.setPointSize(12);
    RepTitle->Alignment = taCenterQR;
    RepTitle->SetBounds(0, 2, BandWidth() - 5, 20);
    Filtri = Named(new TQRLabel(TitleB), "Filtri");
    Filtri->Font.setBold(true);
    Filtri->SetBounds(0, 22, BandWidth() - 5, 17);
    Filtri->AutoStretch = true;
    // With neither a title nor a filter text the band is refused, so it leaves no blank strip
    // above the list.
    TitleB->BeforePrint = [this](TQRBand *, bool &p) { p = !RepTitle->Caption.isEmpty() || !Filtri->Caption.isEmpty(); };

    Detail1 = Named(new TQRSubDetail(this), "Detail1");
    Header1 = Named(new TQRGroup(this), "Header1");
    // Header1 is tied to Detail1 twice, as a group through Master and as the list's header through
    // HeaderBand. This is why its BeforePrint has to sort out two asks.
    Header1->Master = Detail1;
    Header1->ReprintOnNewPage = true;
    Header1->Frame.DrawTop = Header1->Frame.DrawBottom = true;
    Detail1->HeaderBand = Header1;
    Footer1 = Named(new TQRBand(this, rbGroupFooter), "Footer1");
    Footer1->Enabled = false;
    Footer1->Frame.DrawTop = true;
    Detail1->FooterBand = Footer1;
    Header1->BeforePrint = [this](TQRBand *, bool &p) {
        // Asked once as the list's header and once as its group: the first ask of a run is refused.
        p = PrintHeader1 && !PrintFirsTime1;
        // Nothing sets this flag again until the next run starts, so after the first refusal
        // PrintHeader1 alone decides.
        PrintFirsTime1 = false;
    };
    GroupByHeader = Named(new TQRGroup(this), "GroupByHeader");
    GroupByHeader->Master = Detail1;
    GroupByHeader->Enabled = false;
    NazivGroupBy = Named(new TQRLabel(GroupByHeader), "NazivGroupBy");
    NazivGroupBy->Font.setBold(true);
    NazivGroupBy->SetBounds(2, 2, BandWidth() - 4, 17);
    // Writes the first word of the field's label and the current value: the label "City name" with
    // the value "Ljubljana" prints "City: Ljubljana". With an empty label the value stands alone,
    // and without a data set or a matching field the line is empty.
    NazivGroupBy->OnPrint = [this](QObject *, QString &value) {
        TDataSet *ds = Detail1->DataSet;
        TField *f = ds ? ds->FindField(GroupByField) : nullptr;
        if (!f) {
            value.clear();
            return;
        }
        const QString label = f->DisplayLabel();
        value = (label.isEmpty() ? QString() : label.section(QLatin1Char(' '), 0, 0) + QStringLiteral(": ")) + f->DisplayText();
    };
    GroupByFooter = Named(new TQRBand(this, rbGroupFooter), "GroupByFooter");
    GroupByFooter->Enabled = false;
    GroupByHeader->FooterBand = GroupByFooter;
    // The count is that of the whole data set, not of the group: a list of one row gets no
    // subtotal, while a group of one row in a longer list does.
    GroupByFooter->BeforePrint = [this](TQRBand *, bool &p) { p = Detail1->DataSet && Detail1->DataSet->RecordCount() > 1; };

    Detail2 = Named(new TQRSubDetail(this), "Detail2");
    Header2 = Named(new TQRGroup(this), "Header2");
    Header2->Master = Detail2;
    Header2->ReprintOnNewPage = true;
    Header2->Frame.DrawTop = Header2->Frame.DrawBottom = true;
    HeaderCrta2 = Named(new TQRShape(Header2), "HeaderCrta2");
    HeaderCrta2->Shape = qrsHorLine;
    HeaderCrta2->Enabled = false;
    Detail2->HeaderBand = Header2;
    Footer2 = Named(new TQRBand(this, rbGroupFooter), "Footer2");
    Footer2->Frame.DrawTop = true;
    FooterCrta2 = Named(new TQRShape(Footer2), "FooterCrta2");
    FooterCrta2->Shape = qrsHorLine;
    FooterCrta2->Enabled = false;
    Detail2->FooterBand = Footer2;
    Header2->BeforePrint = [this](TQRBand *, bool &p) {
        // The same double ask as for Header1, with the added condition that there are rows. In a
        // master-detail print a master row without details thus gets no captions.
        p = PrintHeader2 && !PrintFirsTime2 && Detail2->DataSet && !Detail2->DataSet->IsEmpty();
        PrintFirsTime2 = false;
    };
    Detail2->BeforePrint = [this](TQRBand *, bool &p) { p = Detail2->DataSet && !Detail2->DataSet->IsEmpty(); };
    Footer2->BeforePrint = [this](TQRBand *, bool &p) { p = Detail2->DataSet && !Detail2->DataSet->IsEmpty(); };
    // Detail2 can run once for each master row, so its header flag has to be set again after each
    // footer. Otherwise both asks of the next header would be accepted.
    Footer2->AfterPrint = [this](TQRBand *, bool) { PrintFirsTime2 = true; };
    // In a master-detail print the numbering of the detail rows starts again at 1 after each
    // master row. Otherwise it runs on through the whole second list.
    Detail1->AfterPrint = [this](TQRBand *, bool) {
        if (MasterDetail)
            ZapSt2 = 1;
    };
    PageMidd = Named(new TQRChildBand(this, Footer2), "PageMidd");
    PageFoot = Named(new TQRChildBand(this, PageMidd), "PageFoot");

    PageFooter = Named(new TQRBand(this, rbPageFooter), "PageFooter");
    PageFooter->Height = 0;
    PageFooter->AlignToBottom = true;
    Noga = Named(new TQRImage(PageFooter), "Noga");
    Noga->SetBounds(0, 0, BandWidth(), 0);
    NogaB = Named(new TQRChildBand(this, PageFooter), "NogaB");
    NogaB->Enabled = false;

    BeforePrint = [this](TQuickRep *, bool &p) { VrstaDokPrnBeforePrint(p); };
}

TVrstaDokPrn::~TVrstaDokPrn() = default;

// Estimates a width from a character count without measuring text: 5 per character when the font
// is smaller than the reference font, otherwise 7. Ten characters take 50 in a 6 point font
// against an 8 point header, and 70 when the sizes are equal.
double TVrstaDokPrn::CharWidth(int n, const QFont &font, const QFont &headerFont)
{
    // Report pixels are 96 per inch, so the font's pixels per inch over 96 is 1.
    return double(n) * (font.pointSizeF() < headerFont.pointSizeF() ? 5 : 7);
}

// Scales the font's line height by the zoom and rounds down. A height of 13.8 gives 13 at zoom 100
// and 6 at zoom 50.
double TVrstaDokPrn::LineHeight(const QFont &font) const
{
    return std::floor(QRText::LineHeight(font) * Zoom / 100.0);
}

// Runs at the start of each print. Without the reset a second run of the same object would
// continue the row numbers and accept both asks of Header1. PrintReport keeps the value it came
// with.
void TVrstaDokPrn::VrstaDokPrnBeforePrint(bool &PrintReport)
{
    Q_UNUSED(PrintReport)
    ZapSt1 = ZapSt2 = 1;
    PrintFirsTime1 = PrintFirsTime2 = true;
}

// Each call uses up a number, giving "1.", "2." and so on, so it must be called once for each
// printed row. The label's name, given in BuildColumns, selects the counter: a prefix of "Detail2"
// takes ZapSt2, anything else ZapSt1.
void TVrstaDokPrn::sysZapStPrint(QObject *sender, QString &value)
{
    const bool second = sender->objectName().startsWith(QLatin1String("Detail2"));
    int &counter = second ? ZapSt2 : ZapSt1;
    value = QStringLiteral("%1.").arg(counter++);
}

// Collects name, activity, address, phones and account in that order. The separators go only
// between parts that exist: a street without a city has no comma. The department is joined to the
// activity, as in "Trade - Shop 2", and does not appear without one.
QStringList TVrstaDokPrn::FirmHeaderLines() const
{
    // An unset Variable callback reads as empty for each code, so the list is then empty. Trimming
    // makes a value of blanks count as missing.
    const auto var = [this](const char *code) { return Variable ? Variable(QString::fromLatin1(code)).trimmed() : QString(); };
    QStringList lines;
    const QString department = var("Company_Department");
    if (!var("Company_Name").isEmpty())
        lines << var("Company_Name");
    if (!var("Company_Activity").isEmpty())
        lines << (department.isEmpty() ? var("Company_Activity") : var("Company_Activity") + QStringLiteral(" - ") + department);
    QStringList address;
    for (const char *c : {"Company_Street", "Company_City"})
        if (!var(c).isEmpty())
            address << var(c);
    if (!address.isEmpty())
        lines << address.join(QStringLiteral(", "));
    QStringList phones;
    if (!var("Company_Telephone").isEmpty())
        phones << QStringLiteral("Tel.: ") + var("Company_Telephone");
    if (!var("Company_Fax").isEmpty())
        phones << QStringLiteral("Fax: ") + var("Company_Fax");
    if (!phones.isEmpty())
        lines << phones.join(QStringLiteral(", "));
    if (!var("Company_Account").isEmpty())
        lines << QStringLiteral("TR: ") + var("Company_Account");
    return lines;
}

// A logo, when there is one, replaces the text header entirely; the two controls share the same
// place, so exactly one is enabled. Either way the height of PageHeader is set here to fit the
// content.
void TVrstaDokPrn::BuildFirmHeader()
{
    if (!CompanyLogo.isNull()) {
        Glava->Enabled = true;
        GlavaRT->Enabled = false;
        // Fits the logo inside the band and the image height without distorting it. With a height
        // of 36 and enough width, a 400 by 100 logo becomes 144 by 36, and the band is made 40
        // high.
        const QSizeF fit = QSizeF(CompanyLogo.size()).scaled(QSizeF(BandWidth() - 4, Glava->Height), Qt::KeepAspectRatio);
        Glava->Picture = CompanyLogo;
        Glava->Stretch = true;
        Glava->KeepAspect = true;
        Glava->Transparent = true;
        Glava->SetBounds(0, 0, fit.width(), fit.height());
        PageHeader->Height = fit.height() + 4;
        return;
    }
    Glava->Enabled = false;
    GlavaRT->Enabled = true;
    QTextDocument *doc = GlavaRT->Document();
    doc->clear();
    QTextCursor cursor(doc);
    const auto var = [this](const char *code) { return Variable ? Variable(QString::fromLatin1(code)).trimmed() : QString(); };
    const QString department = var("Company_Department");
    // A cleared document still holds one empty block. The first line is written into it and only
    // later lines insert a block, which avoids a blank line at the top.
    bool first = true;
    const auto line = [&](const QList<QPair<QString, bool>> &runs, int points) {
        if (!first)
            cursor.insertBlock();
        first = false;
        for (const auto &run : runs) {
            QTextCharFormat format;
            format.setFontFamilies({GlavaRT->Font.family()});
            format.setFontPointSize(points);
            format.setFontWeight(run.second ? QFont::Bold : QFont::Normal);
            cursor.insertText(run.first, format);
        }
    };
    // Without a department the firm's name is the heading, bold at 12 points. With one the name is
    // plain at 10 points and the bold goes to the department on the activity line.
    if (!var("Company_Name").isEmpty())
        line({{var("Company_Name"), department.isEmpty()}}, department.isEmpty() ? 12 : 10);
    if (!var("Company_Activity").isEmpty()) {
        if (department.isEmpty())
            line({{var("Company_Activity"), false}}, 10);
        else
            line({{var("Company_Activity"), false}, {QStringLiteral(" - ") + department, true}}, 10);
    }
    // The remaining lines come from FirmHeaderLines. Name and activity were already written above
    // with their own formatting, so they are recognised by their text and skipped here.
    const QStringList lines = FirmHeaderLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &l = lines[i];
        if (l == var("Company_Name") || (!var("Company_Activity").isEmpty() && l.startsWith(var("Company_Activity"))))
            continue;
        line({{l, false}}, 10);
    }
    GlavaRT->Left = 0;
    GlavaRT->Height = 1;
    GlavaRT->NeededHeight(QString()); // lays the text out at the control's width
    // The document's size is meaningful only after the layout above. An empty text still counts as
    // one line, and the band does not go below 36: a text of 20 gives a band of 36, one of 60
    // gives 60.
    const double textHeight = std::max(QRText::LineHeight(GlavaRT->Font), doc->size().height());
    GlavaRT->Height = textHeight;
    PageHeader->Height = std::max(textHeight, 36.0);
}

// Walks the fields from left to right and places caption, value and any total at the same
// horizontal position, so that the three bands line up. Fonts, data set and the group footer's
// Enabled must be set before, since they are read here.
void TVrstaDokPrn::BuildColumns(const Columns &c)
{
    TDataSet *ds = c.Detail->DataSet;
    const QFont headerFont = c.Header->Font;
    const QFont detailFont = c.Detail->Font;
    // Spacing between columns is one character wide: 7 for a header in the list font, 5 for the
    // smaller font of a master-detail print.
    const double gap = CharWidth(1, headerFont, Header1->Font);
    const double right = BandWidth();
    double pos = c.Start, offset = 0, rowHeight = 0;
    const QStringList icons = c.IconFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QList<TQRShape *> lines;
    // The number column is four characters wide. In the list font that is 28, so with a start of 2
    // the first field begins at 2 + 28 + 7 = 37.
    if (c.PrintNumber) {
        auto *head = new TQRLabel(c.Header);
        head->Caption = QStringLiteral("# ");
        head->Alignment = taRightJustifyQR;
        head->SetBounds(pos, 2, CharWidth(4, headerFont, Header1->Font), LineHeight(headerFont));
        auto *number = new TQRLabel(c.Detail);
        number->setObjectName(c.Detail->objectName() + QStringLiteral("ZSyyy"));
        number->Caption = QStringLiteral("# ");
        number->Alignment = taRightJustifyQR;
        number->SetBounds(pos, 1, CharWidth(4, detailFont, Header1->Font), LineHeight(detailFont));
        number->OnPrint = [this](QObject *s, QString &v) { sysZapStPrint(s, v); };
        rowHeight = number->Height;
        pos += number->Width + gap;
    }
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField *f = ds->Fields(i);
        // The group field is left out because its value stands in the group header. This test
        // applies to both data sets, so a field of the same name in the second one is left out
        // too.
        if (!f->Visible || icons.contains(f->FieldName(), Qt::CaseInsensitive) ||
            (!GroupByField.isEmpty() && f->FieldName().compare(GroupByField, Qt::CaseInsensitive) == 0))
            continue;
        const double width = CharWidth(std::max(1, f->DisplayWidth()), detailFont, Header1->Font);
        // Moves to a new line when the column would pass the right edge: at position 650 a width
        // of 70 does not fit into 700. A field that is first on its line stays there even when too
        // wide, as a new line would give it no more room. Later lines begin at the start position,
        // below the row number.
        if (pos + width > right && pos > c.Start) {
            pos = c.Start;
            offset += rowHeight;
        }
        const TQRAlignment align = f->Alignment == taRightJustify ? taRightJustifyQR
                                   : f->Alignment == taCenter      ? taCenterQR
                                                                   : taLeftJustifyQR;
        auto *text = new TQRDBText(c.Detail);
        text->DataSet = ds;
        text->DataField = f->FieldName();
        text->Alignment = align;
        // A field tagged 50 may grow in height with its text; the others keep one line.
        text->AutoStretch = f->Tag == 50;
        if (IsFloat(f))
            text->Mask = DisplayFormatOf(f);
        text->SetBounds(pos, offset + 1, width, LineHeight(detailFont));
        // Without row numbers a row takes its text's height, so that rows are never 0 high.
        rowHeight = std::max(rowHeight, text->Height);
        auto *caption = new TQRLabel(c.Header);
        caption->Caption = f->DisplayLabel();
        caption->Alignment = align;
        caption->AutoStretch = true;
        caption->SetBounds(pos, offset + 2, width, LineHeight(headerFont));
        bool listed = false;
        const QString kind = SumKind(c.Sums, f->FieldName(), listed);
        // Expressions name the field together with its data set, such as "Orders.Amount", or by
        // the field name alone when the data set has no object name.
        const QString qualified = ds->objectName().isEmpty() ? f->FieldName() : ds->objectName() + QLatin1Char('.') + f->FieldName();
        // For float fields the kind chooses the total: 1 and 5 sum the column, 2 sums only rows by
        // their IsLeaf factor, 3 shows the field's value and 4 the constant -1. Under kind 2, rows
        // of 100, 60 and 40 with IsLeaf 0, 1 and 1 total 100; it needs a named data set with that
        // field. An empty or other kind creates no total.
        if (listed) {
            QString expression;
            if (IsFloat(f)) {
                if (kind == QLatin1String("1") || kind == QLatin1String("5"))
                    expression = QStringLiteral("SUM(%1)").arg(qualified);
                else if (kind == QLatin1String("2"))
                    expression = QStringLiteral("SUM(%1.IsLeaf * %2)").arg(ds->objectName(), qualified);
                else if (kind == QLatin1String("4"))
                    expression = QStringLiteral("-1");
                else if (kind == QLatin1String("3"))
                    expression = qualified;
            } else {
                expression = qualified;
            }
            if (!expression.isEmpty()) {
                auto *total = new TQRExpr(c.Footer);
                total->Font.setBold(true);
                total->Expression = expression;
                // The total starts afresh once printed, so that in a master-detail print each
                // master row gets the sum of its own details.
                total->ResetAfterPrint = true;
                total->Master = c.Detail;
                total->Alignment = align;
                if (IsFloat(f))
                    total->Mask = DisplayFormatOf(f);
                total->SetBounds(pos, offset + 5, width, LineHeight(detailFont));
            }
            // The second data set passes no group footer, and Pripravi enables the first one's
            // only when grouping and sums are both set. The subtotal does not look at the kind: a
            // listed float field is summed here even when it has no total in the footer.
            if (c.GroupFooter && c.GroupFooter->Enabled) {
                auto *sub = new TQRExpr(c.GroupFooter);
                sub->Font.setBold(true);
                sub->Expression = IsFloat(f) ? QStringLiteral("SUM(%1)").arg(qualified) : qualified;
                sub->ResetAfterPrint = true;
                sub->Master = c.Detail;
                sub->Alignment = align;
                if (IsFloat(f))
                    sub->Mask = DisplayFormatOf(f);
                sub->SetBounds(pos, 5, width, LineHeight(detailFont));
            }
        }
        pos += width + gap;
    }
    // Covers the lines above, the current line and a margin: two lines of 13 give 13 + 13 + 2 =
    // 28.
    c.Detail->Height = offset + rowHeight + 2;
    // A row of more than one line is closed by a light line under it: its later lines would otherwise read
    // as the next row's.
    if (offset > 0) {
        c.Detail->Frame.DrawBottom = true;
        c.Detail->Frame.Color = QColor(0xC0, 0xC0, 0xC0);
    }
    // Header and footer hold as many lines as a row, so they grow with it: a row of 28 needs at
    // least 30 and 36. Taking the maximum keeps a larger height set by Pripravi.
    c.Header->Height = std::max(c.Header->Height, c.Detail->Height + 2);
    c.Footer->Height = std::max(c.Footer->Height, c.Detail->Height + 8);
}

// Turns the public settings into a printable layout. The order counts: fonts come before line
// heights, and the group footer is enabled before BuildColumns looks at it. The result is true on
// every path that returns.
bool TVrstaDokPrn::Pripravi()
{
    ZapSt1 = ZapSt2 = 1;
    QFont list(FontName.isEmpty() ? QStringLiteral("Tahoma") : FontName);
    list.setPointSize(FontSize < 1 ? 8 : FontSize);
    Header1->Font = list;
    Page.Orientation = LandScape ? poLandscape : poPortrait;
    // The band has a place on page 1 only if there is a firm title or some text for it.
    FirstPageHeader->Enabled = !NaslovFirma.isEmpty() || !FirstPageHeaderRT->Document()->isEmpty();
    Detail1->Font = Footer1->Font = list;
    const double line = LineHeight(list);
    Header1->Height = line + 4;
    Detail1->Height = line + 2;
    Footer1->Height = line + 10;
    TDataSet *master = Detail1->DataSet;
    // Grouping needs both a field name and a master data set. The group expression names the field
    // in the same way as the column expressions do.
    if (!GroupByField.isEmpty() && master) {
        GroupByHeader->Enabled = true;
        GroupByHeader->Expression =
            (master->objectName().isEmpty() ? QString() : master->objectName() + QLatin1Char('.')) + GroupByField;
        GroupByFooter->Enabled = !SumFields1.isEmpty();
        GroupByHeader->Font = GroupByFooter->Font = list;
        NazivGroupBy->Font = list;
        // Assigning the list font has just replaced the bold font from the constructor, so bold is
        // set again.
        NazivGroupBy->Font.setBold(true);
        GroupByHeader->Height = Header1->Height;
        GroupByFooter->Height = Footer1->Height;
    }
    // Details print under each master row in a font two points smaller, which also makes CharWidth
    // use its narrower step. The header's frame is cleared and the footer's top line switched off,
    // with the two line shapes taking their place.
    if (MasterDetail) {
        Detail2->Master = Detail1;
        const QFont smaller = Sized(list, list.pointSize() - 2);
        Header2->Font = Detail2->Font = Footer2->Font = smaller;
        Header2->Frame = TQRFrame();
        Footer2->Frame.DrawTop = false;
        HeaderCrta2->Enabled = true;
        FooterCrta2->Enabled = !SumFields2.isEmpty();
    } else {
        // With the report itself as master, the second data set prints as a list of its own rather
        // than under each row of Detail1.
        Detail2->Master = this;
        Header2->Font = Detail2->Font = Footer2->Font = list;
    }
    const double line2 = LineHeight(Header2->Font);
    Header2->Height = line2 + 4;
    Detail2->Height = line2 + 2;
    Footer2->Height = line2 + 10;
    HeaderCrta2->SetBounds(0, Header2->Height - 4, BandWidth(), 1);
    FooterCrta2->SetBounds(0, 0, BandWidth(), 1);
    BuildFirmHeader();
    if (master) {
        BuildColumns({Detail1, Header1, Footer1, GroupByFooter, PrintNumber1, SumFields1, IconFieldsM, 2});
        Footer1->Enabled = !SumFields1.isEmpty();
    } else {
        Header1->Enabled = Detail1->Enabled = Footer1->Enabled = false;
    }
    if (Detail2->DataSet) {
        // Detail columns start at 50 in a master-detail print, which indents them under the master
        // row. Footer2 then stays enabled even without sums; its AfterPrint is what sets the
        // header flag again for the next master row.
        BuildColumns({Detail2, Header2, Footer2, nullptr, PrintNumber2, SumFields2, IconFieldsD, MasterDetail ? 50.0 : 2.0});
        Footer2->Enabled = !SumFields2.isEmpty() || MasterDetail;
        if (!SumFields2.isEmpty())
            Footer2->Height += 5;
        Header2->Height += 1;
    } else {
        Header2->Enabled = Detail2->Enabled = Footer2->Enabled = false;
    }
    // The constructor took these widths before the orientation was known, so they are set again
    // from the current band width to keep the title centred.
    RepTitle->Width = Filtri->Width = BandWidth() - 5;
    return true;
}

// Switches off the optional text control and the additional bands around the list. Pripravi does
// not enable them again, so a caller who wants one must do so after this call.
void TVrstaDokPrn::OvrednotiPolja(const QStringList &Values)
{
    Q_UNUSED(Values)
    FirstPageHeaderRT->Enabled = false;
    FirstPageHead->Enabled = false;
    PageHead->Enabled = false;
    PageMidd->Enabled = false;
    PageFoot->Enabled = false;
}

// Empties the rich texts after use. The firm header's text is written again only by
// BuildFirmHeader, so a print after this call would lack it.
void TVrstaDokPrn::Zakljuci()
{
    GlavaRT->Document()->clear();
    NaslovRT->Document()->clear();
}
