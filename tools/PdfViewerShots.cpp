// The PDF viewer with the first invoice's signed version from the stand-in (page 1 of 3, the versions menu
// open), the signing form with a drawn signature over a contract with its placeholder picture, and the
// certificate choice over the demo user's certificates (shot-cert-choice-SVN.png).
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/documents/kSignatureE.h"
#include "Client/session/TksDM.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

TStandInLogOn &PdfLogOn(const QString &language)
{
    static TStandInLogOn logOn;
    logOn.LogIn(ShotUser(language));
    return logOn;
}

std::unique_ptr<QWidget> PdfViewerShot(const QString &language)
{
    PdfLogOn(language);
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(language == QLatin1String("SVN") ? QStringLiteral("Dokument računa") : QStringLiteral("Invoice document"));
    auto *box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    auto *viewer = new TkPDFViewer(window.get());
    box->addWidget(viewer);
    viewer->LoadComponents();
    viewer->SetLanguage(language);
    viewer->SetImages(ksDM->EditImages.get());
    window->resize(1000, 720);
    viewer->LoadPDF(3801, 30, 1, -1, {}, -1, -1);
    QTimer::singleShot(800, viewer, [viewer] {
        viewer->pdf_ver_menu->popup(viewer->pdf_versions->mapToGlobal(QPoint(0, viewer->pdf_versions->height())));
    });
    return window;
}

std::unique_ptr<QWidget> PdfSignShot(const QString &language)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pogodba.pdf"));
    {
        // A contract of one page with a blank picture where the signature goes.
        QPdfWriter writer(file);
        writer.setResolution(72);
        writer.setTitle(QStringLiteral("Pogodba 2026-17"));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Sans Serif"), 14));
        int y = 60;
        for (const QString &line : {QStringLiteral("Pogodba 2026-17"),
                                    QStringLiteral("Mlin Kranj d.o.o. in Sorvel d.o.o. se dogovorita o dobavi moke."),
                                    QStringLiteral("Cena: 18,50 EUR za vrečo 25 kg"), QString(), QStringLiteral("Podpis kupca")}) {
            painter.drawText(50, y, line);
            y += 24;
        }
        QImage placeholder(200, 50, QImage::Format_RGB32);
        placeholder.fill(Qt::white);
        painter.drawImage(QPoint(50, y), placeholder);
    }
    auto form = std::make_unique<TPDFPreviewSignForm>();
    form->FileName = file;
    form->ManualSignImageIndex = -1;
    form->ManualSignatureMinPoints = 10;
    form->pdfViewer->SetLanguage(language);
    form->setWindowTitle(TText{u"Podpis pogodbe", u"Signing the contract"}.In(language));
    form->NextBtn->setText(TText{u"Podpiši", u"Sign"}.In(language));
    form->CancelBtn->setText(TText{u"Prekliči", u"Cancel"}.In(language));
    form->ClearBtn->setText(TText{u"Počisti", u"Clear"}.In(language));
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        form->LoadData(QString::fromLatin1(in.readAll().toBase64()), true);
    form->resize(1000, 720);
    // A signature as a hand writes it: two strokes.
    TkSignatureEdit *box = form->SignatureEdit;
    for (int i = 0; i <= 40; ++i)
        box->Points.append({30 + i * 7, 60 + int(25 * std::sin(i / 3.0)), i == 40});
    for (int i = 0; i <= 20; ++i)
        box->Points.append({120 + i * 9, 85 - i, i == 20});
    box->Signed = true;
    return form;
}

// The choice of a certificate for signing, over a personal store of the demo user's two certificates made
// here; it shows modally, so the picture is taken while it waits.
int CertChoiceShot(const QString &language)
{
    static QTemporaryDir stores;
    MakePersonalCertStore(stores.path(), {{QStringLiteral("Ana Novak"), 365}, {QStringLiteral("Ana Novak - podpis"), 730}},
                          QStringLiteral("Sorvel d.o.o."));
    PdfLogOn(language);
    // The pick list is the program's select wizard.
    RegisterActionWizards();
    ksDM->SelectUserCert(TText{u"Podpis pogodbe", u"Signing the contract"}.In(language), 0, nullptr);
    return 0;
}

} // namespace

std::vector<TShot> PdfViewerShots()
{
    return {{"pdf-viewer", PdfViewerShot}, {"pdf-sign", PdfSignShot}, {"cert-choice", nullptr, CertChoiceShot}};
}
