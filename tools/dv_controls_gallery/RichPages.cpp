// The picture and rich-text pages of the controls gallery: "jpeg" a record's photo in the image field's
// control beside the record's name; "richedit" the rich-edit toolbar with its ruler above a data-aware rich
// edit holding a title, a centred bulleted list and an indented paragraph; "document" the document toolbar
// (menus, buttons, ruler) over a template holding a table and a highlighted hyperlink.
#include "Client/controls/JpgImg.h"
#include "Client/controls/kRVENav.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Client/controls/kRichNav.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/rtl/Variant.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// A photo as a record would hold one: a landscape drawn here and stored as JPEG.
QByteArray Photo()
{
    QImage img(640, 420, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 260);
    sky.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    sky.setColorAt(1, QColor(0xF6, 0xD3, 0x65));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(0xFF, 0xE0, 0x80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(470, 150), 50, 50);
    auto hill = [&](int base, int peak, const QColor &c) {
        QPainterPath path;
        path.moveTo(0, 420);
        path.lineTo(0, base);
        path.cubicTo(180, peak, 400, base + 60, 640, peak + 40);
        path.lineTo(640, 420);
        p.setBrush(c);
        p.drawPath(path);
    };
    hill(250, 170, QColor(0x4F, 0x7A, 0x3A));
    hill(320, 260, QColor(0x2F, 0x5A, 0x2A));
    p.setBrush(QColor(0x8A, 0x5A, 0x3A));
    p.drawRect(120, 300, 90, 60);
    p.setBrush(QColor(0xB0, 0x30, 0x30));
    p.drawPolygon(QPolygon({QPoint(110, 300), QPoint(165, 255), QPoint(220, 300)}));
    p.end();
    TCustomJPEGImage encoder;
    encoder.SetPicture(img);
    encoder.SetQuality(85);
    return encoder.SaveToBytes();
}

int JpegPage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Naziv", ftString, 40);
    ds.FieldDefs()->Add("Slika", ftBlob);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(QStringLiteral("Skladišče Kranj")), Variant(Photo())});
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Lokacija"));
    auto *form = new QFormLayout(&w);
    auto *name = new QLabel(ds.FieldByName("Naziv")->AsString());
    auto *image = new TkDBJPEGImage;
    image->setFrameShape(QFrame::StyledPanel);
    image->setFixedSize(322, 212);
    image->DBJPEGImage()->Stretch = true;
    image->DBJPEGImage()->Proportional = true;
    image->DBJPEGImage()->SetNumOfColors(TNumOfColors::TrueColor);
    image->DBJPEGImage()->SetDataSource(&src);
    image->DBJPEGImage()->SetDataField(QStringLiteral("Slika"));
    form->addRow(QStringLiteral("Naziv:"), name);
    form->addRow(QStringLiteral("Slika:"), image);
    w.resize(420, 260);
    w.show();
    return app.exec();
}

const char *const Letter =
    "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Sans;}}"
    "\\pard\\qc\\b\\fs28 Obvestilo partnerjem\\b0\\fs20\\par"
    "\\pard\\ql Spo\\'9atovani, v novem letu se spremenijo:\\par"
    "\\pard{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}\\qc rok pla\\'e8ila ra\\'e8unov,\\par"
    "{\\pntext\\'B7\\tab}naslov skladi\\'9a\\'e8a in\\par"
    "{\\pntext\\'B7\\tab}\\i urnik prevzema\\i0 .\\par"
    "\\pard\\li600\\fi-300 Podrobnosti najdete v prilogi. Za vpra\\'9aanja smo vam na voljo na "
    "\\ul info@sorvel.si\\ulnone .\\par"
    "\\pard\\qr Lep pozdrav}";

int RichEditPage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Opis", ftMemo);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(QString::fromLatin1(Letter))});
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Opis dokumenta"));
    auto *edit = new TDBRichEdit(&w);
    edit->setGeometry(10, 63, 580, 260);
    edit->SetDataSource(&src);
    edit->SetDataField(QStringLiteral("Opis"));
    auto *nav = new TkRichNavigator(&w);
    nav->SetInsertFields({QStringLiteral("Partner=«PARTNER»"), QStringLiteral("Datum=«DATUM»")});
    nav->SetRichEdit(edit);
    // The caret in the centred list, so that the toolbar shows its paragraph.
    QTextCursor caret(edit->document()->findBlockByNumber(2));
    caret.movePosition(QTextCursor::NextWord);
    edit->setTextCursor(caret);
    edit->setFocus();
    w.resize(600, 333);
    w.show();
    return app.exec();
}

const char Template[] =
    "<rvxml><style units=\"twips\"><font name=\"Normal\" fontname=\"Arial\" size=\"10\" unicode=\"1\"/>"
    "<font name=\"Naslov\" fontname=\"Arial\" size=\"14\" bold=\"1\" color=\"clNavy\" unicode=\"1\"/>"
    "<font name=\"Povezava\" fontname=\"Arial\" size=\"10\" underline=\"1\" color=\"clBlue\" jump=\"1\" "
    "unicode=\"1\"/><font name=\"Glava\" fontname=\"Arial\" size=\"10\" bold=\"1\" unicode=\"1\"/>"
    "<para name=\"Left\"/><para name=\"Centre\" align=\"center\"/></style><document>"
    "<text textstyleno=\"1\" parastyleno=\"1\">Ponudba št. §field:StDokumenta§</text>"
    "<text>Spoštovani </text><text br=\"0\" textstyleno=\"2\" tag=\"§field:Partner§\">partner</text>"
    "<text br=\"0\">, pošiljamo vam ponudbo:</text>"
    "<table rows=\"2\" cols=\"3\" width=\"-100\" cellborderwidth=\"15\" cellhpadding=\"60\">"
    "<row><cell color=\"clSilver\"><text textstyleno=\"3\">Artikel</text></cell><cell color=\"clSilver\">"
    "<text textstyleno=\"3\">Količina</text></cell><cell color=\"clSilver\"><text textstyleno=\"3\">Znesek</text>"
    "</cell></row><row rowType=\"n_row\"><cell><text>{Artikel}</text></cell><cell><text>{Kolicina}</text></cell>"
    "<cell fittocell=\"1\"><text>{Znesek}</text></cell></row></table>"
    "<text>Lep pozdrav</text></document></rvxml>";

int DocumentPage(QApplication &app)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Predloga dokumenta"));
    auto *edit = new TRichViewEdit(&w);
    edit->LoadFromBytes(QByteArray(Template));
    auto *nav = new TkRVENavigator(&w, QStringLiteral("Slovenian"));
    nav->AlignToRichViewEdit = false;
    nav->setGeometry(10, 10, 680, 96);
    edit->setGeometry(10, 108, 680, 300);
    nav->SetRichViewEdit(edit);
    nav->DoHighLight(true);
    edit->setFocus();
    w.resize(700, 420);
    w.show();
    return app.exec();
}

} // namespace

int RichPages(QApplication &app, const QString &page)
{
    if (page == QLatin1String("document"))
        return DocumentPage(app);
    if (page == QLatin1String("jpeg"))
        return JpegPage(app);
    if (page == QLatin1String("richedit"))
        return RichEditPage(app);
    return -1;
}
