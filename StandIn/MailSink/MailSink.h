#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class QSslSocket;

// The stand-in SMTP server of the demo and the tests. It listens on the loopback address only: a plain
// port that offers STARTTLS (and requires it before AUTH and MAIL when a certificate is given) and, with a
// certificate, a port that speaks TLS from the start. The commands come in the order the client sends
// them (EHLO/HELO, STARTTLS, AUTH, MAIL, RCPT, DATA, RSET, QUIT); anything else is answered with an error
// and logged. Each message is written, exactly as it arrived (dot-stuffing undone), as an .eml file.
struct TMailSinkSettings
{
    QString Folder;
    QString CertificateFile, KeyFile;
    // AUTH is required when a user is set.
    QString User, Password;
    qint64 MaxMessageSize = qint64(200) * 1024 * 1024;
    quint16 Port = 0, TlsPort = 0;
};

class TMailSink : public QObject
{
    Q_OBJECT
public:
    explicit TMailSink(const TMailSinkSettings &settings, QObject *parent = nullptr);
    ~TMailSink() override;
    // Raises std::runtime_error when a port cannot be opened or the certificate not read.
    void Start();
    quint16 Port() const;
    quint16 TlsPort() const; // 0 without a certificate
    int MessagesWritten() const { return written; }

signals:
    void MessageWritten(const QString &file);

private:
    class TServer;
    friend class TSession;
    void Accept(qintptr descriptor, bool implicitTls);
    QString WriteMessage(const QByteArray &data);
    TMailSinkSettings settings;
    QSslCertificate certificate;
    QSslKey key;
    TServer *plain = nullptr, *tls = nullptr;
    int written = 0;
};
