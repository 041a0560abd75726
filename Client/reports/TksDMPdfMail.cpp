// A report mailed as a PDF file: written from its prepared pages and attached to a new mail of the
// desktop's mail program.
#include "Client/session/TksDM.h"

#include "Client/helpers/TkSendMail.h"
#include "Client/reports/kReportRunner.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>

namespace {

// The Slovenian letters as plain ones, so that the name is a file name on every mail program's side.
QString MailNameLetters(QString text)
{
    static const std::pair<QChar, const char *> letters[] = {
            {QChar(0x010D), "c"}, {QChar(0x0107), "c"}, {QChar(0x0111), "dj"}, {QChar(0x0161), "s"}, {QChar(0x017E), "z"},
            {QChar(0x010C), "C"}, {QChar(0x0106), "C"}, {QChar(0x0110), "Dj"}, {QChar(0x0160), "S"}, {QChar(0x017D), "Z"},
    };
    for (const auto &[letter, plain] : letters)
        text.replace(letter, QLatin1String(plain));
    return text;
}

} // namespace

void TksDM::OnSend(QObject *Sender)
{
    // 1
    auto *report = qobject_cast<TQuickRep *>(Sender);
    if (!report)
        return;
    // 2: the name stays one level of the session's folder.
    QString name = report->Description.isEmpty() ? QString() : MailNameLetters(report->Description.first()).trimmed();
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.replace(c, QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Att001");
    // 3, 4
    SendPDFMail(this, SessionTempFolder() + name + QStringLiteral(".pdf"), QString(), name, report);
}

void TksDM::SendPDFMail(QObject *Sender, const QString &FileName, const QString &Naslov, const QString &Zadeva,
                        TQuickRep *List)
{
    // 1
    TPDFDocument pdf;
    pdf.FileName = FileName;
    TkSendMail mail(Sender);
    mail.MAPI = true;
    mail.ShowDialog = true;
    // 2
    if (!Naslov.isEmpty())
        mail.Recipients.Add().Name = Naslov;
    // 3
    QuickRepToPDF(pdf, List);
    if (!QFile::exists(FileName))
        throw Exception(DoLocalize(-1, QStringLiteral("Datoteke \"%s1%\" ni moč zapisati."), {FileName}));
    // 5: the mail program reads the file after Send has returned; it goes with the session.
    AddToTempFiles(FileName);
    // 4
    mail.Subject = Zadeva;
    mail.Attachments = {FileName};
    mail.Send(-1);
}
