// The gallery page "htmlfield": an article's description as an HTML field over a memo, its picture kept in
// an image table with an auto-increment key, the toolbar above it with the background colour menu open.
#include "Client/controls/kDBWebBrow.h"
#include "Client/controls/kHtmlNav.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The article's picture: a steel profile on a light ground.
QByteArray ArticlePicture()
{
    QImage image(180, 110, QImage::Format_RGB32);
    image.fill(QColor(236, 240, 244));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient steel(0, 20, 0, 90);
    steel.setColorAt(0, QColor(190, 196, 204));
    steel.setColorAt(1, QColor(96, 104, 116));
    p.setBrush(steel);
    p.setPen(QColor(60, 64, 70));
    p.drawRect(30, 20, 40, 70);
    p.drawRect(30, 70, 120, 20);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(80, 24, 96, 40), Qt::AlignCenter, QStringLiteral("L 40 × 40"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int HtmlFieldPage(QApplication &app)
{
    TClientDataSet articles;
    articles.FieldDefs()->Add("Sifra", ftString, 10);
    articles.FieldDefs()->Add("Opis", ftMemo);
    articles.CreateDataSet();
    articles.AppendRecord({Variant(QStringLiteral("PR-40")),
                           Variant(QStringLiteral("<html><head><style>.rdece { color: #b00000; } P { margin: 0; }</style></head>"
                                                  "<body><h2>Jekleni profil L 40 × 40</h2>"
                                                  "<p><img src=\"kImg#1#.png\"></p>"
                                                  "<p>Vroče valjan profil iz jekla S235, dolžina 6 m.</p>"
                                                  "<div class=\"rdece\">Zaloga: 120 kosov</div></body></html>"))});
    TClientDataSet pictures;
    pictures.FieldDefs()->Add("Id", ftAutoInc);
    pictures.FieldDefs()->Add("Slika", ftBlob);
    pictures.CreateDataSet();
    pictures.AppendRecord({Variant(), Variant(ArticlePicture())});
    TDataSource articleSource, pictureSource;
    articleSource.SetDataSet(&articles);
    pictureSource.SetDataSet(&pictures);

    QWidget w;
    w.setWindowTitle(QStringLiteral("Opis artikla"));
    auto *layout = new QVBoxLayout(&w);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *toolbar = new TkHtmlNavigator;
    auto *field = new TkDBWebBrowser;
    layout->addWidget(toolbar, 0);
    layout->addWidget(field, 1);
    toolbar->SetWebBrowser(field);
    field->Images()->SetDataSource(&pictureSource);
    field->Images()->KeyFieldName = QStringLiteral("Id");
    field->Images()->SetBlobFieldName(QStringLiteral("Slika"));
    w.resize(620, 460);
    w.show();
    // Bound once the program runs, so that the window paints while the document loads.
    QTimer::singleShot(0, field, [field, &articleSource] {
        field->SetDataSource(&articleSource);
        field->SetDataField(QStringLiteral("Opis"));
    });
    // The colour menu as the background colour button opens it.
    QTimer::singleShot(4000, toolbar, [toolbar] { toolbar->BackColorClick(); });
    return app.exec();
}
