// The documents' windows: the PDF preview, the question before a certificate signs a document, and the
// confirmation with the link to the certificate's details.
#include "tools/WindowShot.h"

#include "Client/transport/TNetClient.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/documents/TkMailDialog.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/ui/DialogService.h"

#include <QTemporaryDir>
#include <QFile>
#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>

namespace {

// A one-page invoice in the picture's language.
QByteArray SampleInvoice(const QString &language)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    QFont title = p.font();
    title.setPointSize(20);
    title.setBold(true);
    p.setFont(title);
    p.drawText(50, 80, TText{u"Račun 2026-0142", u"Invoice 2026-0142"}.In(language));
    QFont body = p.font();
    body.setPointSize(11);
    body.setBold(false);
    p.setFont(body);
    const QStringList lines = TText{u"Sorvel d.o.o., Dunajska cesta 5, 1000 Ljubljana\n\nKupec: Trgovina Čebelica d.d.\n"
                                    u"Datum: 15.12.2026\n\nMoka T-500, 25 kg          40 × 18,50      740,00\n"
                                    u"Kvas, 500 g                120 × 4,25      510,00\n\nSkupaj za plačilo:                       1.250,00 EUR",
                                    u"Sorvel d.o.o., Dunajska cesta 5, 1000 Ljubljana\n\nCustomer: Trgovina Čebelica d.d.\n"
                                    u"Date: 15.12.2026\n\nFlour T-500, 25 kg         40 × 18.50      740.00\n"
                                    u"Yeast, 500 g               120 × 4.25      510.00\n\nTotal due:                               1,250.00 EUR"}
                                      .In(language)
                                      .split(QLatin1Char('\n'));
    int y = 130;
    for (const QString &line : lines) {
        p.drawText(50, y, line);
        y += 18;
    }
    p.drawRect(40, 40, 515, y);
    p.end();
    return bytes;
}

std::unique_ptr<QWidget> PdfPreviewShot(const QString &language)
{
    auto form = std::make_unique<TPDFPreviewFrm>();
    form->LoadData(QString::fromLatin1(SampleInvoice(language).toBase64()), true);
    form->PrintBtn->setText(TText{u"Natisni", u"Print"}.In(language));
    form->CloseBtn->setText(TText{u"Zapri", u"Close"}.In(language));
    form->setWindowTitle(TText{u"Predogled", u"Preview"}.In(language));
    form->resize(800, 600);
    return form;
}

int SignConfirmShot(const QString &language)
{
    return ConfirmDelete(TText{u"Podpis z digitalnim potrdilom Ana Novak (Sorvel CA, velja do 31.12.2027)?",
                               u"Sign with the digital certificate Ana Novak (Sorvel CA, valid until 31.12.2027)?"}
                                 .In(language));
}

int SignLinkShot(const QString &language)
{
    return ShowLinkMessageDialog(
            TText{u"Z digitalnim potrdilom podpisujete pogodbo 2026-17\nz Mlinom Kranj d.o.o.",
                  u"You are signing contract 2026-17\nwith Mlin Kranj d.o.o. with your digital certificate."}
                    .In(language),
            TText{u"Potrditev", u"Confirmation"}.In(language), TMsgDlgType::mtConfirmation,
            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
            {TText{u"Podpiši", u"Sign"}.In(language), TText{u"Prekliči", u"Cancel"}.In(language)},
            TText{u"Kliknite tukaj za podrobnosti digitalnega potrdila", u"Click here for the certificate's details"}
                    .In(language),
            [] {});
}

} // namespace

// The compose window with a record's link, two addresses, an attachment and a high priority.
std::unique_ptr<QWidget> MailDialogShot(const QString &language)
{
    static TkMailDialog dialog;
    dialog.Language = language;
    dialog.VisibleComps = kFrom | kTo | kCc | kBcc;
    dialog.CCReadOnly = false;
    dialog.PlainText = true;
    dialog.From.Address = QStringLiteral("demo@sorvel-demo.si");
    dialog.Recipients.Clear();
    TkMailAddress &to = dialog.Recipients.Add();
    to.Name = QStringLiteral("Ana Novak");
    to.Address = QStringLiteral("ana@sorvel-demo.si");
    dialog.CcList.Clear();
    dialog.CcList.Add().Address = QStringLiteral("racunovodstvo@sorvel-demo.si");
    dialog.Subject = TText{u"Partner: Trgovina Čebelica d.d.", u"Partner: Trgovina Čebelica d.d."}.In(language);
    dialog.Body = TText{u"Pozdravljeni,\n\npošiljam bližnjico do partnerja:\n"
                        u"dv:SorvelDemo?ConnectionType=HTTP&ViewId=2&PositionId=3&ActivePage=1\n\nLep pozdrav",
                        u"Hello,\n\nhere is the link to the partner:\n"
                        u"dv:SorvelDemo?ConnectionType=HTTP&ViewId=2&PositionId=3&ActivePage=1\n\nBest regards"}
                          .In(language)
                          .split(QLatin1Char('\n'));
    dialog.InsertFields = {QStringLiteral("Partner=Trgovina Čebelica d.d."), QStringLiteral("Datum=15.12.2026")};
    dialog.Priority = mpHigh;
    dialog.Attachments = {QStringLiteral("/tmp/Racun-2026-0142.pdf")};
    return std::unique_ptr<QWidget>(dialog.CreateForm(false, nullptr));
}

// The document editor on a contract template: a field marker, a row-type table and a misspelled word.
std::unique_ptr<QWidget> RVEditorShot(const QString &language)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Pogodba.xml"));
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\">"
                "<font name=\"Normal\" fontname=\"Arial\" size=\"11\" unicode=\"1\"/>"
                "<font name=\"Heading\" fontname=\"Arial\" size=\"16\" bold=\"1\" unicode=\"1\"/>"
                "<font name=\"Link\" fontname=\"Arial\" size=\"11\" jump=\"1\" color=\"clBlue\" unicode=\"1\"/>"
                "<para name=\"Left\"/></style><document>"
                "<text textstyleno=\"1\">Pogodba o sodelovanju</text>"
                "<text>Partner: </text><text br=\"0\" textstyleno=\"2\" tag=\"§field:Naziv§\">Naziv</text>"
                "<text>Kraj in datum: Ljubljana, §CDAY§</text>"
                "<text>Stranki se dogovorita o dobavi blaga in storitev po ceniku, ki je priloga te pogoodbe.</text>"
                "<table rows=\"2\" cols=\"2\"><row><cell><text>Artikel</text></cell><cell><text>Količina</text></cell></row>"
                "<row><cell><text textstyleno=\"2\" tag=\"{n_row}{text:cl:}\">N_ROW</text><text br=\"0\"> {Naziv}</text></cell>"
                "<cell><text>{Kolicina}</text></cell></row></table>"
                "</document></rvxml>")
                        .toUtf8());
    f.close();
    auto e = std::make_unique<TRVEditor>();
    e->FileName = file;
    e->kdsDocumentVersionId = 501;
    e->CheckedOut = true;
    e->Title = QStringLiteral("Pogodba.xml");
    e->SetLanguage(language == QLatin1String("SVN") ? QStringLiteral("Slovenian") : QStringLiteral("English (US)"));
    e->resize(1000, 640);
    return e;
}

// The library's syntax editor on a template marker, with its completion tables.
int SyntaxEditorShot(const QString &)
{
    TNetClient client(nullptr, QApplication::applicationDirPath());
    client.OpenSyntaxEditor(0, QStringLiteral("SELECT p.Naziv, p.Kraj\nFROM Partner p\nWHERE (p.Id = §field:PartnerId§)\n"
                                              "-- §system:Firma§"),
                            QString(), -1, true, false, true, QString());
    return 0;
}

std::vector<TShot> DocumentShots()
{
    return {{"pdf-preview", PdfPreviewShot},
            {"sign-confirm", nullptr, SignConfirmShot},
            {"sign-link", nullptr, SignLinkShot},
            {"mail-dialog", MailDialogShot},
            {"rveditor", RVEditorShot},
            {"syntax-editor", nullptr, SyntaxEditorShot}};
}
