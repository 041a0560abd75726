#include "Client/helpers/TkSendMail.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

namespace {

QByteArray EncodedWord(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            ascii = false;
    return ascii ? text.toLatin1() : "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray AddressHeader(const TkMailAddressList &list)
{
    QByteArrayList parts;
    for (int i = 0; i < list.Count(); ++i) {
        const TkMailAddress &a = list.Items(i);
        if (a.Name.isEmpty() || a.Name == a.Address)
            parts << a.Address.toUtf8();
        else
            parts << EncodedWord(a.Name) + " <" + a.Address.toUtf8() + ">";
    }
    return parts.join(", ");
}

QString Percent(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString AddressList(const TkMailAddressList &list)
{
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i)
        parts << Percent(list.Items(i).Address);
    return parts.join(QLatin1Char(','));
}

bool HasLineBreak(const QString &text) { return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')); }

QByteArray Base64Lines(const QByteArray &bytes) { return Base64Encode(bytes, 76) + "\r\n"; }

} // namespace

TkMailAddress &TkMailAddressList::Add()
{
    items.emplace_back();
    return items.back();
}

TkSendMail::TkSendMail(QObject *owner) : QObject(owner) {}
TkSendMail::~TkSendMail() = default;

void TkSendMail::CheckHeaders() const
{
    if (HasLineBreak(Subject))
        throw Exception(QStringLiteral("The mail's subject holds a line break."));
    for (const TkMailAddressList *list : {&Recipients, &CcList, &BccList})
        for (int i = 0; i < list->Count(); ++i)
            if (HasLineBreak(list->Items(i).Address) || HasLineBreak(list->Items(i).Name))
                throw Exception(QStringLiteral("The mail address \"%1\" holds a line break.").arg(list->Items(i).Address.simplified()));
}

QByteArray TkSendMail::MimeText() const
{
    const QByteArray boundary = "=_dv_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray m;
    m += "MIME-Version: 1.0\r\n";
    // Mail headers carry the zone as a numeric offset ("+0100"), never its name.
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "X-Unsent: 1\r\n";
    if (Recipients.Count())
        m += "To: " + AddressHeader(Recipients) + "\r\n";
    if (CcList.Count())
        m += "Cc: " + AddressHeader(CcList) + "\r\n";
    if (BccList.Count())
        m += "Bcc: " + AddressHeader(BccList) + "\r\n";
    m += "Subject: " + EncodedWord(Subject) + "\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += PlainText ? "Content-Type: text/plain; charset=UTF-8\r\n" : "Content-Type: text/html; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += Base64Lines(Body.join(QStringLiteral("\r\n")).toUtf8());
    if (!AdditionalBodyPlainText.isEmpty()) {
        m += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        m += Base64Lines(AdditionalBodyPlainText.toUtf8());
    }
    for (const QString &file : Attachments) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The attachment \"%1\" cannot be read: %2").arg(file, f.errorString()));
        const QByteArray name = EncodedWord(QFileInfo(file).fileName()).replace('"', "'");
        m += "--" + boundary + "\r\n";
        m += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += Base64Lines(f.readAll());
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

QString TkSendMail::MailtoLink() const
{
    QString link = QStringLiteral("mailto:") + AddressList(Recipients);
    QStringList query;
    if (CcList.Count())
        query << QStringLiteral("cc=") + AddressList(CcList);
    if (BccList.Count())
        query << QStringLiteral("bcc=") + AddressList(BccList);
    if (!Subject.isEmpty())
        query << QStringLiteral("subject=") + Percent(Subject);
    const QString body = Body.join(QStringLiteral("\r\n"));
    if (!body.isEmpty())
        query << QStringLiteral("body=") + Percent(body);
    if (!query.isEmpty())
        link += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return link;
}

void TkSendMail::Send(int timeOut)
{
    Q_UNUSED(timeOut); // the mail program is started and left to the user; nothing waits on it
    if (!MAPI)
        throw Exception(QStringLiteral("Sending mail by SMTP is not available in this version."));
    CheckHeaders();
    // Looked up before the draft is written, so that a missing program leaves no draft behind.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        throw Exception(QStringLiteral("No mail program is set up on this computer (xdg-email is missing)."));
    const QByteArray mime = MimeText();
    QTemporaryFile draft(QDir::tempPath() + QStringLiteral("/dv-mail-XXXXXX.eml"));
    draft.setAutoRemove(false);
    if (!draft.open() || draft.write(mime) != mime.size() || !draft.flush())
        throw Exception(QStringLiteral("The mail draft cannot be written: %1").arg(draft.errorString()));
    messageFile = draft.fileName();
    draft.close();

    // No shell: every value is one argument, and the addresses travel inside the link, so none of them
    // can be read as an option.
    QStringList args{QStringLiteral("--utf8")};
    for (const QString &file : Attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    args << MailtoLink();
    if (!QProcess::startDetached(program, args)) {
        QFile::remove(messageFile);
        throw Exception(QStringLiteral("The mail program could not be started."));
    }
}
