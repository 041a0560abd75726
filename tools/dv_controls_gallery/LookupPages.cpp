// The gallery page "lookup": an invoice's partner as key, status image and description; a two-row lookup
// with the description under the key; and one with the key hidden, the description alone.
#include "Client/controls/kSQLLookup.h"
#include "Platform/ui/ImageList.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// Status pictures: 0 a green dot (active), 1 a red one (blocked).
QPixmap StatusDot(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(140));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return pixmap;
}

TkSQLLookup *MakeLookup(QWidget *parent, int keyLength, int textLength, const QString &key, const QString &text)
{
    auto *lookup = new TkSQLLookup(parent);
    lookup->LookupKeyField = QStringLiteral("PartnerId");
    lookup->LookupCaptionFields = QStringList{QStringLiteral("Naziv")};
    lookup->KeyLength = keyLength;
    lookup->TextLength = textLength;
    lookup->SetValues(QString(), key, QString(), text, QStringLiteral("0"), true);
    return lookup;
}

} // namespace

int LookupPage(QApplication &app)
{
    TImageList images(16, 16);
    images.Add(StatusDot(QColor(60, 170, 80)));
    images.Add(StatusDot(QColor(210, 60, 50)));
    QWidget w;
    w.setWindowTitle(QStringLiteral("Izbor iz šifranta"));
    auto *form = new QFormLayout(&w);
    auto *partner = MakeLookup(&w, 6, 24, QStringLiteral("1002"), QStringLiteral("Kovinarstvo Kranj d.o.o."));
    partner->LookupImageIndexField = QStringLiteral("StatusSlika");
    partner->Images = &images;
    auto *blocked = MakeLookup(&w, 6, 24, QStringLiteral("1007"), QStringLiteral("Mlin Celje d.d."));
    blocked->LookupImageIndexField = QStringLiteral("StatusSlika");
    blocked->Images = &images;
    blocked->SetValues(QString(), QStringLiteral("1007"), QString(), QStringLiteral("Mlin Celje d.d."),
                       QStringLiteral("1"), true);
    auto *twoRows = MakeLookup(&w, 8, 30, QStringLiteral("SI56 0201"), QStringLiteral("NLB d.d., Ljubljana"));
    twoRows->TwoRowStyle = true;
    auto *hiddenKey = MakeLookup(&w, 0, 28, QStringLiteral("3"), QStringLiteral("Potrjen"));
    hiddenKey->SetEditButtonVisible(false);
    auto *readOnly = MakeLookup(&w, 6, 24, QStringLiteral("1002"), QStringLiteral("Kovinarstvo Kranj d.o.o."));
    readOnly->SetReadOnly(true);
    for (TkSQLLookup *lookup : {partner, blocked, twoRows, hiddenKey, readOnly})
        lookup->RepositionComps();
    form->addRow(QStringLiteral("Partner:"), partner);
    form->addRow(QStringLiteral("Dobavitelj:"), blocked);
    form->addRow(QStringLiteral("Banka:"), twoRows);
    form->addRow(QStringLiteral("Status:"), hiddenKey);
    form->addRow(QStringLiteral("Samo za branje:"), readOnly);
    w.resize(480, 220);
    w.show();
    partner->SetFocus();
    return app.exec();
}
