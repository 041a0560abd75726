#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// The mail component. With MAPI it hands the message to the desktop's mail program: a .eml draft (MIME,
// marked unsent) and xdg-email with a mailto: link and the attachments; when the connection profile names
// an SMTP server, the program's own compose window takes the message instead and it goes out over SMTP.
// Without MAPI it composes the MIME message itself (multipart/related over multipart/alternative, the
// HTML's local images inline) and delivers it over SMTP through libcurl: TLS 1.2 or newer, peer and host
// always verified, STARTTLS required when TLS is asked for on a port other than 465.
class TkMailAddress
{
public:
    QString Name;
    QString Address;
};

class TkMailAddressList
{
public:
    TkMailAddress &Add();
    int Count() const { return int(items.size()); }
    const TkMailAddress &Items(int i) const { return items[size_t(i)]; }
    TkMailAddress &Items(int i) { return items[size_t(i)]; }
    void Clear() { items.clear(); }

private:
    std::vector<TkMailAddress> items;
};

enum TIdMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum TEmailClient { ecOutlook, ecOutlookExpress, ecWindowsMail, ecMozillaThunderbird, ecOther };

// What the mail dialog hands over once the user confirmed it (the dialog lives with the documents).
class IkMailDialogSource
{
public:
    virtual ~IkMailDialogSource() = default;
    virtual QString HtmlDocument() const = 0;
    virtual bool DialogPlainText() const = 0;
    virtual bool DialogMAPI() const = 0;
    virtual QString DialogSubject() const = 0;
    virtual QStringList DialogAttachments() const = 0;
    virtual QStringList DialogBody() const = 0;
    virtual const TkMailAddressList &DialogRecipients() const = 0;
    virtual const TkMailAddressList &DialogCcList() const = 0;
    virtual const TkMailAddressList &DialogBccList() const = 0;
    virtual TkMailAddress DialogFrom() const = 0;
    virtual TIdMessagePriority DialogPriority() const = 0;
};

// The SMTP server of the connection profile, for mail the user composes in the program.
struct TSmtpProfile
{
    QString Host;
    int Port = 25;
    bool SSL = false;
    QString Username, Password, CAFile;
    QString FromAddress;
};

class TkSendMail : public QObject
{
    Q_OBJECT
public:
    explicit TkSendMail(QObject *owner = nullptr);
    ~TkSendMail() override;

    bool MAPI = false;
    bool ShowDialog = false;
    bool ReceiptConfirmation = false;
    TkMailAddress From;
    TkMailAddress ReceiptRecipient;
    bool PlainText = false;
    QString Subject;
    QStringList Body; // HTML lines unless PlainText
    QString AdditionalBodyPlainText;
    TkMailAddressList Recipients, CcList, BccList;
    QStringList Attachments;
    QString Username, Password, Host;
    // Set before SMTPSSL: the TLS mode follows the port at that moment.
    qint16 Port = 25;
    TIdMessagePriority Priority = mpNormal;
    bool DoDisconnect = true;
    bool Silent = false;
    // The authorities that vouch for the SMTP server's certificate; empty: the system's.
    QString CAFile;
    // Folders whose files the HTML may embed (besides the attachments); empty: the program's temporary
    // folders. Any other local file stays a plain reference, so HTML from elsewhere cannot mail it away.
    QStringList InlineFolders;

    void SetSMTPSSL(bool value);
    bool SMTPSSL() const { return smtpSSL; }
    bool ImplicitTLS() const { return implicitTLS; }
    void SetAuthentication(bool value);
    bool Authentication() const { return authentication; }
    void SetkMailDialog(IkMailDialogSource *dialog);
    IkMailDialogSource *kMailDialog() const { return mailDialog; }
    TEmailClient DefEmailClient() const { return defEmailClient; }

    // True when the message was handed over. SMTP: a connection that fails shows "Unable to connect!" and
    // gives false, or with Silent raises; a failure while sending raises. Timeout > 0 (ms) bounds the
    // connection and each answer of the server.
    bool Send(int Timeout);
    // Composes the message and offers "Shrani kot..." for a .eml file.
    void SaveToFile();
    void Disconnect();

    // The MIME message as the last Send or SaveToFile wrote it (kept until the component goes).
    const QString &MessageFile() const { return messageFile; }
    // Composes the MIME message into out (file parts streamed from disk); HTML bodies are rewritten with
    // their inline parts as Send does.
    void ComposeTo(QIODevice &out);
    // The draft for the desktop's mail program (CR LF line ends).
    QByteArray MimeText() const;
    // mailto: with every part percent-encoded.
    QString MailtoLink() const;

    // The .eml draft and xdg-email, whatever the profile names.
    bool SendToDesktopProgram();

    // The registry's (or the desktop's) default mail program.
    static TEmailClient FindDefEmailClient();

    // Where the program's own compose window and the profile's SMTP server come from; unset, a MAPI send
    // goes to the desktop's mail program.
    static std::function<bool(TSmtpProfile &)> SmtpProfileStep;
    static std::function<bool(TkSendMail &, const TSmtpProfile &)> ComposeWindowStep;

private:
    void CheckHeaders() const;
    bool SendMapi();
    bool SendSmtp(int Timeout);
    void ApplyDialog();
    void ComposeFile();
    bool smtpSSL = false, implicitTLS = false;
    bool authentication = false, authenticationSet = false;
    IkMailDialogSource *mailDialog = nullptr;
    TEmailClient defEmailClient = ecOutlook;
    QString htmlDocument;
    bool hasHtmlDocument = false;
    QString messageFile;
    struct TSmtpConnection;
    std::unique_ptr<TSmtpConnection> smtp;
};
