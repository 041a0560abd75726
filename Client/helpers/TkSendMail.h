#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// The mail composer. Here it composes through the desktop's mail program (MAPI): the message is written
// as a .eml draft (MIME, marked unsent) and handed to xdg-email as a mailto: link with the attachments.
// Sending by SMTP is not available in this version.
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
    void Clear() { items.clear(); }

private:
    std::vector<TkMailAddress> items;
};

class TkSendMail : public QObject
{
    Q_OBJECT
public:
    explicit TkSendMail(QObject *owner = nullptr);
    ~TkSendMail() override;

    bool MAPI = false;
    bool ShowDialog = false;
    bool PlainText = false;
    QString Subject;
    QStringList Body; // HTML lines unless PlainText
    QString AdditionalBodyPlainText;
    TkMailAddressList Recipients, CcList, BccList;
    QStringList Attachments;

    // Raises Exception: a line break in the subject or an address, a missing attachment, no mail program,
    // or SMTP (not available here).
    void Send(int timeOut);

    // The draft the last Send wrote.
    const QString &MessageFile() const { return messageFile; }

    // The message as MIME text (CR LF line ends), as the draft holds it.
    QByteArray MimeText() const;
    // mailto: with every part percent-encoded.
    QString MailtoLink() const;

private:
    void CheckHeaders() const;
    QString messageFile;
};
