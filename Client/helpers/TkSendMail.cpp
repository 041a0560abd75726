/*
 * Composes a mail from the object's fields and delivers it over SMTP with libcurl, through a
 * compose window supplied as a hook, or by starting the desktop's mail program. Send first
 * refreshes the fields from the attached dialog, then MAPI chooses between SendMapi and SendSmtp.
 * The SMTP way writes the whole message to a temporary file, which curl then reads while it sends.
 * The curl handle can stay open between sends, and messageFile remembers the file written last.
 * Composing is not free of side effects: it changes From, and for HTML mail also Body and the
 * stored HTML document.
 */
#include "Client/helpers/TkSendMail.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kMimeWriter.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

namespace {

QByteArray EncodedWord(const QString &text) { return MimeHeaderText(text); }

// Builds the value of an address header. An entry without a name, or whose name only repeats the
// address, is written as the bare address.
QByteArray AddressHeader(const TkMailAddressList &list)
{
    QByteArrayList parts;
    for (int i = 0; i < list.Count(); ++i) {
        const TkMailAddress &a = list.Items(i);
        if (a.Name.isEmpty() || a.Name == a.Address) {
            parts << a.Address.toUtf8();
            continue;
        }
        // A name that comes back as an encoded word, starting with "=?", must stay unquoted,
        // because mail readers do not decode such words inside quotes. For a quoted name,
        // backslashes are doubled before quotes are escaped; the other order would double the
        // backslashes just added.
        QByteArray name = EncodedWord(a.Name);
        // A plain name with a comma, quote or angle bracket would split the list: it goes in quotes.
        if (!name.startsWith("=?") && name.contains(QByteArrayView(",;<>\"()@:[]\\")))
            name = '"' + QByteArray(name).replace("\\", "\\\\").replace("\"", "\\\"") + '"';
        parts << name + " <" + a.Address.toUtf8() + ">";
    }
    return parts.join(", ");
}

// Reserved characters are escaped too, so "Q&A" becomes "Q%26A" and cannot start a new field of
// the mailto link.
QString Percent(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString AddressList(const TkMailAddressList &list)
{
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i)
        parts << Percent(list.Items(i).Address);
    return parts.join(QLatin1Char(','));
}

bool HasLineBreak(const QString &text) { return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')); }

// The closing line break makes sure that the next boundary starts a line of its own, as multipart
// delimiters must.
QByteArray Base64Lines(const QByteArray &bytes) { return Base64Encode(bytes, 76) + "\r\n"; }

// The sequence "=_" cannot occur in quoted-printable or base64 text, so a boundary never matches
// an encoded body. Its length is at most 5 + 16 + 8 = 29 characters, well below the MIME limit of
// 70. Because of the "=", it has to stand in quotes in the Content-Type header.
QByteArray NewBoundary()
{
    return "=_dv_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
           QByteArray::number(QRandomGenerator::global()->generate(), 16);
}

// A short write counts as a failure, so a message cut off by a full disk raises instead of passing
// as complete.
void Put(QIODevice &out, const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("The mail message cannot be written: %1").arg(out.errorString()));
}

// Quotes and backslashes are replaced after encoding, so the name cannot end the quoted header
// parameter early.
QByteArray QuotedFileName(const QString &path)
{
    return '"' + EncodedWord(QFileInfo(path).fileName()).replace('"', '\'').replace('\\', '_') + '"';
}

// The file is opened before anything is written, so an unreadable one raises before its part
// begins. The headers passed in must end with a line break, since the transfer encoding line is
// appended directly.
void PutFilePart(QIODevice &out, const QByteArray &boundary, const QString &path, const QByteArray &headers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The file \"%1\" of the mail cannot be read: %2").arg(path, file.errorString()));
    Put(out, "--" + boundary + "\r\n" + headers + "Content-Transfer-Encoding: base64\r\n\r\n");
    WriteBase64Lines(file, out);
}

void PutTextPart(QIODevice &out, const QByteArray &boundary, const QByteArray &contentType, const QString &text)
{
    Put(out, "--" + boundary + "\r\nContent-Type: " + contentType +
                     "\r\nContent-Transfer-Encoding: quoted-printable\r\nContent-Disposition: inline\r\n\r\n" +
                     QuotedPrintableEncode(text.toUtf8()) + "\r\n");
}

QByteArray PriorityNumber(TIdMessagePriority p)
{
    switch (p) {
    case mpHighest: return "1 (Highest)";
    case mpHigh: return "2 (High)";
    // Leaves the switch for the return below, which also serves values outside the enumeration.
    case mpNormal: break;
    case mpLow: return "4 (Low)";
    case mpLowest: return "5 (Lowest)";
    }
    return "3 (Normal)";
}

// Resolves links and ".." steps; a path that does not exist gives an empty string, which callers
// treat as not usable.
QString CanonicalOrEmpty(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// What curl reports when the server could not be reached or the secure channel not set up, as against a
// failure on an open connection.
bool IsConnectFailure(CURLcode code)
{
    // The answer decides how SendSmtp reports a failure: for these codes it shows a box and
    // returns false, unless Silent is set; other codes raise an exception.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING: return true;
    default: return false;
    }
}

// The read callback for curl. A return of 0 at the end of the file tells curl that the message is
// complete, so a read error must give the abort code instead, or a truncated mail would be sent as
// whole.
size_t ReadMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *file = static_cast<QFile *>(user);
    const qint64 got = file->read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

} // namespace

// Both steps are shared by all TkSendMail objects, and SendMapi uses them only when both are set.
std::function<bool(TSmtpProfile &)> TkSendMail::SmtpProfileStep;
std::function<bool(TkSendMail &, const TSmtpProfile &)> TkSendMail::ComposeWindowStep;

// Owns one curl handle together with the URL it was set up for. Freeing the handle also closes its
// connection, so resetting the pointer to this struct ends the SMTP session.
struct TkSendMail::TSmtpConnection
{
    CURL *curl = nullptr;
    QString url;
    ~TSmtpConnection()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

TkMailAddress &TkMailAddressList::Add()
{
    items.emplace_back();
    return items.back();
}

TkSendMail::TkSendMail(QObject *owner) : QObject(owner) {}

TkSendMail::~TkSendMail()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        Disconnect();
        // The prefix limits deletion to files named as ComposeFile names them; a "dv-mail-" draft,
        // or a mail the user saved under another name, is kept.
        if (!messageFile.isEmpty() && messageFile.startsWith(QDir::tempPath() + QStringLiteral("/dv-smtp-")))
            QFile::remove(messageFile);
    });
}

void TkSendMail::SetSMTPSSL(bool value)
{
    // Port has to be set before this call. With Port 465 the URL becomes smtps; with 587 it stays
    // smtp and the connection is upgraded. A later change of Port leaves the chosen mode as it is.
    smtpSSL = value;
    // The mode is fixed by the port at this moment: 465 speaks TLS from the start, any other upgrades.
    implicitTLS = value && Port == 465;
}

void TkSendMail::SetAuthentication(bool value)
{
    authentication = value;
    // Records that the caller has decided. Until then SendSmtp logs in exactly when Username is
    // not empty.
    authenticationSet = true;
}

// The dialog is read now and again at the start of each Send, so later edits in it reach the mail
// and overwrite fields set by hand in between.
void TkSendMail::SetkMailDialog(IkMailDialogSource *dialog)
{
    mailDialog = dialog;
    ApplyDialog();
}

void TkSendMail::ApplyDialog()
{
    if (!mailDialog)
        return;
    htmlDocument = mailDialog->HtmlDocument();
    // An empty document clears the flag, and ComposeTo then builds the HTML from Body.
    hasHtmlDocument = !htmlDocument.isEmpty();
    PlainText = mailDialog->DialogPlainText();
    MAPI = mailDialog->DialogMAPI();
    Subject = mailDialog->DialogSubject();
    Attachments = mailDialog->DialogAttachments();
    BccList = mailDialog->DialogBccList();
    Body = mailDialog->DialogBody();
    CcList = mailDialog->DialogCcList();
    From = mailDialog->DialogFrom();
    Recipients = mailDialog->DialogRecipients();
    Priority = mailDialog->DialogPriority();
    ShowDialog = false;
}

// A line break inside a header value would end the header, and the rest would be read as a further
// one. The address in the error text is simplified, which turns the break into a blank.
void TkSendMail::CheckHeaders() const
{
    if (HasLineBreak(Subject))
        throw Exception(QStringLiteral("The mail's subject holds a line break."));
    for (const TkMailAddressList *list : {&Recipients, &CcList, &BccList})
        for (int i = 0; i < list->Count(); ++i)
            if (HasLineBreak(list->Items(i).Address) || HasLineBreak(list->Items(i).Name))
                throw Exception(QStringLiteral("The mail address \"%1\" holds a line break.").arg(list->Items(i).Address.simplified()));
    for (const TkMailAddress *a : {&From, &ReceiptRecipient})
        if (HasLineBreak(a->Address) || HasLineBreak(a->Name))
            throw Exception(QStringLiteral("The mail address \"%1\" holds a line break.").arg(a->Address.simplified()));
}

// Writes the complete message to the device. Plain text is a single part, or multipart/mixed when
// there are attachments. HTML is multipart/related, holding a text and HTML alternative, then the
// embedded files, then the attachments. Bcc addresses are deliberately absent from the headers, as
// every receiver could read them there; SendSmtp passes them to the server instead.
void TkSendMail::ComposeTo(QIODevice &out)
{
    CheckHeaders();
    // The sender goes out, and stays in the property, in lower case.
    From.Address = From.Address.toLower();
    QByteArray head;
    // The sender is wrapped in a list of one, so that it gets the same encoding and quoting as the
    // other addresses.
    head += "From: " + AddressHeader([this] {
                TkMailAddressList l;
                l.Add() = From;
                return l;
            }()) + "\r\n";
    if (Recipients.Count())
        head += "To: " + AddressHeader(Recipients) + "\r\n";
    if (CcList.Count())
        head += "Cc: " + AddressHeader(CcList) + "\r\n";
    head += "Subject: " + EncodedWord(Subject) + "\r\n";
    head += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    // Everything after the first "@"; a sender without one gives an empty domain, and a fixed word
    // takes its place so that the Message-ID keeps its right-hand side.
    const QString domain = From.Address.section(QLatin1Char('@'), 1);
    head += "Message-ID: <" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "." +
            QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 16) + "@" +
            (domain.isEmpty() ? QByteArray("dalvenor") : domain.toUtf8()) + ">\r\n";
    head += "X-Priority: " + PriorityNumber(Priority) + "\r\n";
    // Normal priority gets no Importance header.
    if (Priority == mpHighest || Priority == mpHigh)
        head += "Importance: high\r\n";
    else if (Priority == mpLow || Priority == mpLowest)
        head += "Importance: low\r\n";
    if (ReceiptConfirmation) {
        // Receipts go to the sender unless another receiver is named.
        const QString receipt = ReceiptRecipient.Address.isEmpty() ? From.Address : ReceiptRecipient.Address;
        head += "Disposition-Notification-To: " + receipt.toUtf8() + "\r\n";
    }
    head += "MIME-Version: 1.0\r\n";

    const auto attachmentHeaders = [](const QString &path) {
        const QByteArray name = QuotedFileName(path);
        return "Content-Type: application/octet-stream; name=" + name +
               "\r\nContent-Disposition: attachment; filename=" + name + "\r\n";
    };
    if (PlainText) {
        const QString text = Body.join(QStringLiteral("\r\n"));
        if (Attachments.isEmpty()) {
            Put(out, head + "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: "
                            "quoted-printable\r\n\r\n" +
                             QuotedPrintableEncode(text.toUtf8()) + "\r\n");
            return;
        }
        const QByteArray mixed = NewBoundary();
        Put(out, head + "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n");
        PutTextPart(out, mixed, "text/plain; charset=\"utf-8\"", text);
        for (const QString &file : Attachments)
            PutFilePart(out, mixed, file, attachmentHeaders(file));
        Put(out, "--" + mixed + "--\r\n");
        return;
    }

    // The joined Body is kept as the document because Body is overwritten further down with the
    // processed HTML. Composing again thus starts from the unprocessed text.
    if (!hasHtmlDocument) {
        htmlDocument = Body.join(QStringLiteral("\r\n"));
        hasHtmlDocument = true;
    }
    QStringList folders;
    // Without folders of its own, the mail may embed files from the program's temporary folder.
    for (const QString &f : InlineFolders.isEmpty() ? QStringList{TempFolderPath(QString(), 0, true, true, true)}
                                                   : InlineFolders) {
        const QString c = CanonicalOrEmpty(f);
        // The slash at the end stops a folder "/tmp/mail" from also matching "/tmp/mail2/a.png".
        // Folders that do not exist, and the root itself, are left out.
        if (!c.isEmpty() && c != QLatin1String("/"))
            folders << c + QLatin1Char('/');
    }
    QStringList attached;
    for (const QString &a : Attachments)
        attached << CanonicalOrEmpty(a);
    // Tells whether a file named in the HTML may go into the mail: it must exist and be either an
    // attachment or inside one of the folders. Canonical paths are compared, so a link or ".."
    // that leads out of a folder is judged by where it ends.
    const auto mayEmbed = [&](const QString &path) {
        const QString c = CanonicalOrEmpty(path);
        if (c.isEmpty())
            return false;
        if (attached.contains(c))
            return true;
        for (const QString &folder : folders)
            if (c.startsWith(folder))
                return true;
        return false;
    };
    // Taken from the document before the inline pass, to serve readers that show no HTML.
    const QString visible = HtmlVisibleText(htmlDocument);
    const TInlineElements inlined = InlineElementPass(htmlDocument, mayEmbed);
    Body = QStringList{inlined.Html};

    // The two nested multiparts need different boundaries, or the end of the inner one would be
    // taken for a delimiter of the outer.
    const QByteArray related = NewBoundary(), alternative = NewBoundary();
    Put(out, head + "Content-Type: multipart/related; type=\"multipart/alternative\"; boundary=\"" + related +
                     "\"\r\n\r\n");
    Put(out, "--" + related + "\r\nContent-Type: multipart/alternative; boundary=\"" + alternative + "\"\r\n\r\n");
    // The order matters: in multipart/alternative the last part a reader can show is preferred, so
    // HTML follows the plain text.
    PutTextPart(out, alternative, "text/plain; Charset=\"utf-8\"", visible);
    PutTextPart(out, alternative, "text/html; Charset=\"utf-8\"", inlined.Html);
    // The alternative is closed before any file is written, so the files belong to the outer part
    // and are not taken for further versions of the text.
    Put(out, "--" + alternative + "--\r\n");
    for (const QString &line : inlined.Lines) {
        // Each line is a key and a path, split at the first "=", so the path may hold more of
        // them: "k=/tmp/a=b.png" gives "k" and "/tmp/a=b.png". The key goes out unchanged as the
        // Content-ID.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq), path = line.mid(eq + 1);
        const QByteArray name = QuotedFileName(path);
        PutFilePart(out, related, path,
                    "Content-Type: " + InlineContentType(path) + "; name=" + name +
                            "\r\nContent-Disposition: inline; filename=" + name + "\r\nContent-ID: " + key.toUtf8() +
                            "\r\n");
    }
    for (const QString &file : Attachments)
        PutFilePart(out, related, file, attachmentHeaders(file));
    Put(out, "--" + related + "--\r\n");
}

void TkSendMail::ComposeFile()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/dv-smtp-XXXXXX.eml"));
    // The file must outlive this object, because SendSmtp opens it again by name.
    file.setAutoRemove(false);
    if (!file.open())
        throw Exception(QStringLiteral("The mail message cannot be written: %1").arg(file.errorString()));
    const QString name = file.fileName();
    try {
        ComposeTo(file);
        // Flushing here brings up write errors that were still hidden in the buffer when Put
        // returned.
        if (!file.flush())
            throw Exception(QStringLiteral("The mail message cannot be written: %1").arg(file.errorString()));
    } catch (...) {
        // A half-written message is removed and the error passed on; messageFile still names the
        // earlier one.
        file.close();
        QFile::remove(name);
        throw;
    }
    file.close();
    // The earlier temporary message goes only after the new one is complete.
    if (!messageFile.isEmpty() && messageFile.startsWith(QDir::tempPath() + QStringLiteral("/dv-smtp-")))
        QFile::remove(messageFile);
    messageFile = name;
}

// Composes straight into the file the user picks. Cancelling changes nothing, and an exception
// while composing skips the Commit and leaves messageFile as it was.
void TkSendMail::SaveToFile()
{
    TFileDialogRequest request;
    request.Owner = DialogOwnerForm();
    request.Title = QStringLiteral("Shrani kot...");
    request.Filter = QStringLiteral("Sporočilo (*.eml)|*.eml");
    QString target;
    if (!Dialogs().SaveFile(request, target) || target.isEmpty())
        return;
    TWholeFile out(target);
    ComposeTo(out);
    out.Commit();
    messageFile = target;
}

void TkSendMail::Disconnect() { smtp.reset(); }

TEmailClient TkSendMail::FindDefEmailClient()
{
    QString name;
    // The user's own choice comes before the one for the whole computer; the first name that is
    // not empty wins.
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TRegistry reg(root);
        if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Clients\\mail")))
            name = reg.ReadString(QString()).trimmed();
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty()) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (!program.isEmpty()) {
            QProcess p;
            p.start(program, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
            // Blocks for at most three seconds. On a timeout the process is killed and the name
            // stays empty, which ends as ecOther.
            if (p.waitForFinished(3000))
                name = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            else
                p.kill();
            if (name.contains(QLatin1String("thunderbird"), Qt::CaseInsensitive))
                name = QStringLiteral("MOZILLA THUNDERBIRD");
        }
    }
    // Upper case makes the comparisons below independent of how the name was written.
    name = name.toUpper();
    if (name == QLatin1String("MICROSOFT OUTLOOK"))
        return ecOutlook;
    if (name == QLatin1String("OUTLOOK EXPRESS"))
        return ecOutlookExpress;
    if (name == QLatin1String("WINDOWS MAIL"))
        return ecWindowsMail;
    if (name == QLatin1String("MOZILLA THUNDERBIRD"))
        return ecMozillaThunderbird;
    return ecOther;
}

// Builds the draft for a mail program, held in memory as a whole, attachments included. Unlike
// ComposeTo it writes the Bcc header, since a draft has yet to be sent and would otherwise lose
// those receivers.
QByteArray TkSendMail::MimeText() const
{
    const QByteArray boundary = NewBoundary();
    QByteArray m;
    m += "MIME-Version: 1.0\r\n";
    // Mail headers carry the zone as a numeric offset ("+0100"), never its name.
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    // Mail programs that know this header open the file as an unsent message to edit, not as a
    // received one.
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
    // The additional text becomes a second part after the body, always as plain text.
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

// Empty fields are left out, and the "?" appears only when at least one field follows. Values are
// escaped one by one, while the separating commas, "&" and "=" stay as they are. Line breaks in
// the body travel as %0D%0A.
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

bool TkSendMail::Send(int Timeout)
{
    // Must come before the test of MAPI, which the dialog may change.
    ApplyDialog();
    if (MAPI)
        return SendMapi();
    return SendSmtp(Timeout);
}

bool TkSendMail::SendMapi()
{
    CheckHeaders();
    // Stored before the compose step runs, so the step receives an object that already knows the
    // default mail client.
    defEmailClient = FindDefEmailClient();
    // A profile that names an SMTP server gets the program's own compose window and delivers from it.
    TSmtpProfile profile;
    // The compose window is used only if both steps are set, the profile step succeeds and it
    // names a host; otherwise the desktop's mail program takes over.
    if (SmtpProfileStep && ComposeWindowStep && SmtpProfileStep(profile) && !profile.Host.isEmpty())
        return ComposeWindowStep(*this, profile);
    return SendToDesktopProgram();
}

bool TkSendMail::SendToDesktopProgram()
{
    CheckHeaders();
    // Looked up before the draft is written, so that a missing program leaves no draft behind.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        throw Exception(QStringLiteral("No mail program is set up on this computer (xdg-email is missing)."));
    const QByteArray mime = MimeText();
    QTemporaryFile draft(QDir::tempPath() + QStringLiteral("/dv-mail-XXXXXX.eml"));
    draft.setAutoRemove(false);
    // The tests run in order and stop at the first failure; messageFile is set only once the draft
    // is fully written.
    if (!draft.open() || draft.write(mime) != mime.size() || !draft.flush())
        throw Exception(QStringLiteral("The mail draft cannot be written: %1").arg(draft.errorString()));
    messageFile = draft.fileName();
    draft.close();

    // No shell: every value is one argument, and the addresses travel inside the link, so none of them
    // can be read as an option.
    QStringList args{QStringLiteral("--utf8")};
    // Absolute paths do not depend on the working directory of the started program.
    for (const QString &file : Attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    args << MailtoLink();
    // Success means that the program was started, not that the mail was sent; the user still
    // decides that there.
    if (!QProcess::startDetached(program, args)) {
        QFile::remove(messageFile);
        throw Exception(QStringLiteral("The mail program could not be started."));
    }
    return true;
}

// Returns true once curl reports the transfer as complete, and false only after the box about a
// failed connection. Other failures raise an exception. Timeout is in milliseconds, and zero or
// less keeps curl's defaults.
bool TkSendMail::SendSmtp(int Timeout)
{
    if (Host.trimmed().isEmpty())
        throw Exception(QStringLiteral("No SMTP server is set for the mail."));
    const bool useAuth = authenticationSet ? authentication : !Username.isEmpty();
    // The password never travels in the clear to another computer.
    if (useAuth && !smtpSSL && !IsLoopbackHost(Host))
        throw Exception(QStringLiteral("The SMTP log-in needs TLS: the password would travel unprotected to \"%1\".").arg(Host));
    // Comes before the envelope is built, because composing turns the sender's address to lower
    // case and MAIL FROM below uses that form.
    ComposeFile();

    QUrl url;
    url.setScheme(implicitTLS ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(Host.trimmed());
    url.setPort(quint16(Port));
    const QString urlText = url.toString();
    // An open connection is reused only for the same scheme, host and port. The options in the
    // block below are set once per handle, so new log-in data, certificates or timeouts take
    // effect only after Disconnect or another reset.
    if (smtp && smtp->url != urlText)
        smtp.reset();
    const bool fresh = !smtp;
    if (fresh) {
        smtp = std::make_unique<TSmtpConnection>();
        smtp->curl = curl_easy_init();
        if (!smtp->curl) {
            smtp.reset();
            throw Exception(QStringLiteral("The SMTP client cannot be created."));
        }
        smtp->url = urlText;
        CURL *c = smtp->curl;
        const QByteArray u = urlText.toUtf8();
        // curl copies string options, so these local byte arrays may go out of scope. It does not
        // copy the receiver list or the error buffer.
        curl_easy_setopt(c, CURLOPT_URL, u.constData());
        // Keeps curl from using signals for its timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // With CURLUSESSL_ALL a server that refuses the upgrade to TLS makes the send fail,
        // instead of letting it go on unencrypted.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(smtpSSL ? CURLUSESSL_ALL : CURLUSESSL_NONE));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate is issued for the host name in the URL.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!CAFile.isEmpty()) {
            const QByteArray ca = QFile::encodeName(CAFile);
            curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
        }
        if (useAuth) {
            const QByteArray user = Username.toUtf8(), password = Password.toUtf8();
            curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        }
        if (Timeout > 0) {
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(Timeout));
            // This option takes whole seconds, so the value is rounded up: 1500 gives (1500 + 999)
            // / 1000 = 2, and 200 gives 1 where plain division would give 0.
            curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((Timeout + 999) / 1000));
        }
    }
    CURL *c = smtp->curl;
    const QByteArray from = "<" + From.Address.toUtf8() + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    // The envelope takes the addresses of all three lists, which is how Bcc receivers get the
    // mail. Blank addresses are skipped, and repeated ones are not merged.
    curl_slist *rcpt = nullptr;
    for (const TkMailAddressList *list : {&Recipients, &CcList, &BccList})
        for (int i = 0; i < list->Count(); ++i)
            if (!list->Items(i).Address.trimmed().isEmpty())
                rcpt = curl_slist_append(rcpt, ("<" + list->Items(i).Address.trimmed().toUtf8() + ">").constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    QFile message(messageFile);
    if (!message.open(QIODevice::ReadOnly)) {
        // The list is plain C memory that no destructor frees, so it is released before the
        // exception leaves.
        curl_slist_free_all(rcpt);
        throw Exception(QStringLiteral("The mail message cannot be read: %1").arg(message.errorString()));
    }
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &message);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(c);
    // The handle may outlive this call, while the buffer, the receiver list and the file do not;
    // their pointers are taken out so that a later send cannot touch them.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    curl_slist_free_all(rcpt);
    message.close();
    // The buffer holds the more exact text, but curl may leave it empty; then the general text for
    // the code is used.
    const QString reason = QString::fromUtf8(error[0] ? error : curl_easy_strerror(code));
    if (code != CURLE_OK) {
        // A failed send leaves no half-open session behind.
        smtp.reset();
        if (IsConnectFailure(code)) {
            // In silent mode no box may appear, so the caller learns of the failed connection
            // through an exception.
            if (Silent)
                throw Exception(QStringLiteral("Unable to connect to the SMTP server \"%1\": %2").arg(Host, reason));
            ShowErrorBox(QStringLiteral("Unable to connect!"));
            return false;
        }
        throw Exception(QStringLiteral("The mail could not be sent: %1").arg(reason));
    }
    // Without DoDisconnect the session stays open for the next mail to the same server.
    if (DoDisconnect)
        smtp.reset();
    return true;
}
