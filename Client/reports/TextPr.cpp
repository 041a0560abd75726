/*
 * Lays out a plain-text report in its constructor: the bands first, then the items on them, placed
 * from the band width. Captions and lines are filled in afterwards, and the two handlers set here
 * read them when printing begins.
 */
#include "Client/reports/TextPr.h"

#include "Platform/report/QRImage.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRSysData.h"

namespace {

template <class T> T *NamedTextPrn(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace

TTextPrn::TTextPrn(QObject *owner) : TQuickRep(owner)
{
    setObjectName(QStringLiteral("TextPrn"));
    PageHeaderBand = NamedTextPrn(new TQRBand(this, rbPageHeader), "PageHeaderBand");
    PageHeaderBand->Height = 0;
    Glava = NamedTextPrn(new TQRImage(PageHeaderBand), "Glava");
    Glava->SetBounds(0, 0, BandWidth(), 0);
    PageHeaderBand->BeforePrint = [](TQRBand *, bool &) {};
    PageNumberBand = NamedTextPrn(new TQRChildBand(this, PageHeaderBand), "PageNumberBand");
    PageNumberBand->Height = 20;
    PageNumber = NamedTextPrn(new TQRSysData(PageNumberBand), "PageNumber");
    PageNumber->Text = QStringLiteral("Stran ");
    PageNumber->SetBounds(0, 2, 150, 17);
    DateTime = NamedTextPrn(new TQRSysData(PageNumberBand), "DateTime");
    DateTime->Data = qrsDateTime;
    DateTime->Alignment = taRightJustifyQR;
    DateTime->SetBounds(BandWidth() - 200, 2, 200, 17);

    QRBand1 = NamedTextPrn(new TQRBand(this, rbTitle), "QRBand1");
    QRBand1->Height = 50;
    TextTitle = NamedTextPrn(new TQRLabel(QRBand1), "TextTitle");
    TextTitle->Font = QFont(QStringLiteral("Times New Roman"));
    TextTitle->Font.setPointSize(16);
    TextTitle->Font.setBold(true);
    TextTitle->SetBounds(0, 2, BandWidth(), 26);
    TextSubTitle = NamedTextPrn(new TQRLabel(QRBand1), "TextSubTitle");
    TextSubTitle->SetBounds(0, 28, BandWidth(), 18);
    ChildBand5 = NamedTextPrn(new TQRChildBand(this, QRBand1), "ChildBand5");
    ChildBand5->Height = 20;
    Text = NamedTextPrn(new TQRLabel(ChildBand5), "Text");
    Text->Font = QFont(QStringLiteral("Courier New"));
    Text->Font.setPointSize(10);
    // The label grows downwards with its lines; with wrapping off, a line ends where the text
    // itself ends it.
    Text->AutoStretch = true;
    Text->WordWrap = false;
    Text->SetBounds(0, 0, BandWidth(), 17);

    // The bounds above come from the page as it stood at construction. A caller may still turn it
    // to landscape, so these widths are taken again before printing.
    BeforePrint = [this](TQuickRep *, bool &) {
        TextTitle->Width = TextSubTitle->Width = BandWidth();
        Text->Width = BandWidth();
    };
    // One filled caption is enough to keep the title band; with both empty it is left out.
    QRBand1->BeforePrint = [this](TQRBand *, bool &print) {
        print = !TextTitle->Caption.isEmpty() || !TextSubTitle->Caption.isEmpty();
    };
}

// The lines become one caption, parted by line feeds; an empty list gives an empty caption.
void TTextPrn::SetLines(const QStringList &lines) { Text->Caption = lines.join(QLatin1Char('\n')); }
