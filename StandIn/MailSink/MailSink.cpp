/*
 * Accepts mail over SMTP on the loopback address and stores each accepted message as a file. A
 * listener passes the raw connection to the sink, which builds a TLS-capable socket and attaches a
 * session to it. The session cuts the input into lines and runs them through a state machine that
 * demands TLS, then login, then the mail commands in sequence; a finished message goes back to the
 * sink to be written. Certificate, key and settings are shared by the sessions, so Start must load
 * them before it opens a port.
 */
#include "StandIn/MailSink/MailSink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cstdio>
#include <stdexcept>

// Overrides the hook that would otherwise create a plain QTcpSocket, since a session needs a
// QSslSocket. The flag tells the sink which of the two ports the connection came in on.
class TMailSink::TServer : public QTcpServer
{
public:
    TServer(TMailSink *sink, bool implicitTls) : QTcpServer(sink), sink(sink), implicitTls(implicitTls) {}

protected:
    void incomingConnection(qintptr descriptor) override { sink->Accept(descriptor, implicitTls); }

private:
    TMailSink *sink;
    bool implicitTls;
};

namespace {

void Log(const QString &text)
{
    std::fprintf(stderr, "dalvenor-mailsink: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Limits input that is still waiting for its line end, outside of message data, so that a client
// sending no CRLF cannot make the buffer grow without end.
constexpr int kMaxCommandLine = 4096;

// The n-th word of a command line (0 first), "" when there is none.
QByteArray Word(const QByteArray &line, int n)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    return n < words.size() ? words[n] : QByteArray();
}

} // namespace

// One SMTP dialogue. The session is a child of its socket, so the deleteLater on disconnect frees
// both; it must not be deleted separately. It only borrows the sink and its settings.
class TSession : public QObject
{
public:
    TSession(TMailSink &sink, const TMailSinkSettings &settings, QSslSocket *socket, bool encrypted)
        : QObject(socket), sink(sink), settings(settings), socket(socket), tls(encrypted)
    {
        connect(socket, &QSslSocket::readyRead, this, [this] { Read(); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::encrypted, this, [this] { tls = true; });
        connect(socket, &QSslSocket::sslErrors, this, [](const QList<QSslError> &errors) {
            for (const QSslError &e : errors)
                Log(QStringLiteral("TLS: ") + e.errorString());
        });
        // On the TLS port the greeting waits for the handshake. The session is built before
        // encryption starts, so a greeting written here would go out in clear text to a client
        // that expects TLS.
        if (!encrypted)
            Reply("220 dalvenor-mailsink ESMTP ready");
        else
            connect(socket, &QSslSocket::encrypted, this, [this] { Reply("220 dalvenor-mailsink ESMTP ready"); });
    }

private:
    // Greeted is the state before EHLO, Hello the idle state between messages, and Rcpt means at
    // least one recipient was accepted. In the three Auth states the next line is a base64 answer
    // and not a command.
    enum class TState { Greeted, Hello, Mail, Rcpt, Data, AuthPlain, AuthUser, AuthPassword };

    void Reply(const QByteArray &line) { socket->write(line + "\r\n"); }

    void Fail(const QByteArray &reply, const QString &why)
    {
        Log(why);
        Reply(reply);
    }

    // Network reads do not follow line borders, so complete lines are taken off the buffer and the
    // remainder waits for more. After "RSET\r\nQU" the RSET runs and "QU" stays for the next call.
    void Read()
    {
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n");
            if (end < 0) {
                if (state != TState::Data && buffer.size() > kMaxCommandLine) {
                    Fail("500 line too long", QStringLiteral("a command line longer than %1 bytes").arg(kMaxCommandLine));
                    socket->disconnectFromHost();
                    buffer.clear();
                }
                return;
            }
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 2);
            if (state == TState::Data)
                DataLine(line);
            else
                Command(line);
            // A command such as QUIT may have begun closing the connection; lines sent after it
            // are then not run.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    // Without a certificate this is false throughout, so the whole dialogue may run in clear text.
    // With one it holds until the handshake has finished.
    bool NeedsTls() const { return !settings.CertificateFile.isEmpty() && !tls; }
    bool NeedsAuth() const { return !settings.User.isEmpty() && !authenticated; }

    void CheckCredentials(const QByteArray &user, const QByteArray &password)
    {
        // Returns to Hello before the comparison, so that a refused client can send AUTH again on
        // the same connection.
        state = TState::Hello;
        if (user == settings.User.toUtf8() && password == settings.Password.toUtf8()) {
            authenticated = true;
            Reply("235 2.7.0 Authentication successful");
        } else {
            Fail("535 5.7.8 Authentication credentials invalid", QStringLiteral("AUTH refused for \"%1\"").arg(QString::fromUtf8(user)));
        }
    }

    void AuthPlain(const QByteArray &encoded)
    {
        // PLAIN carries three fields separated by zero bytes: an authorization identity, the user
        // and the password. Decoded bytes "\0bob\0pw" give "", "bob" and "pw"; the first field is
        // ignored.
        const QList<QByteArray> parts = QByteArray::fromBase64(encoded).split('\0');
        // A malformed answer takes the normal refusal path, which also resets the state. The empty
        // user cannot match, because AUTH is only reached when a user is configured.
        if (parts.size() != 3)
            return CheckCredentials(QByteArray(), QByteArray("\n"));
        CheckCredentials(parts[1], parts[2]);
    }

    void Command(const QByteArray &line)
    {
        // Must come before the verb is parsed: during a login the line is credential data, even if
        // it happens to look like a command.
        switch (state) {
        case TState::AuthPlain: return AuthPlain(line);
        case TState::AuthUser:
            authUser = QByteArray::fromBase64(line);
            state = TState::AuthPassword;
            return Reply("334 UGFzc3dvcmQ6");
        case TState::AuthPassword: return CheckCredentials(authUser, QByteArray::fromBase64(line));
        default: break;
        }
        // "MAIL FROM:<x> SIZE=10" gives the verb MAIL and the rest "FROM:<x> SIZE=10". Only the
        // verb is put in upper case; the rest keeps its case for the base64 of AUTH.
        const QByteArray verb = Word(line, 0).toUpper();
        const QByteArray rest = line.mid(verb.size()).trimmed();
        if (verb == "EHLO" || verb == "HELO") {
            state = TState::Hello;
            if (verb == "HELO")
                return Reply("250 dalvenor-mailsink");
            // In a multi-line reply each line but the last has a hyphen after the code. 8BITMIME
            // is offered unconditionally and so can close the list, whichever options come before
            // it. With a certificate, AUTH shows up only in the EHLO after the handshake.
            QByteArrayList lines{"250-dalvenor-mailsink", "250-SIZE " + QByteArray::number(settings.MaxMessageSize)};
            if (NeedsTls())
                lines << "250-STARTTLS";
            else if (!settings.User.isEmpty())
                lines << "250-AUTH PLAIN LOGIN";
            lines << "250 8BITMIME";
            return Reply(lines.join("\r\n"));
        }
        if (verb == "QUIT") {
            Reply("221 2.0.0 Bye");
            socket->disconnectFromHost();
            return;
        }
        // From here on the checks act as gates, and their order matters: EHLO first, then TLS,
        // then login. The mail commands below rely on having passed all three and test only their
        // own state.
        if (state == TState::Greeted)
            return Fail("503 5.5.1 EHLO first", QStringLiteral("\"%1\" before EHLO").arg(QString::fromUtf8(verb)));
        if (verb == "STARTTLS") {
            if (!NeedsTls())
                return Fail("503 5.5.1 TLS not available now", QStringLiteral("STARTTLS without a certificate or twice"));
            // The reply is written before encryption begins, as the client waits for it in clear
            // text. The state goes back to Greeted because SMTP has the client start over with
            // EHLO after the handshake.
            Reply("220 2.0.0 Ready to start TLS");
            state = TState::Greeted;
            socket->startServerEncryption();
            return;
        }
        if (NeedsTls())
            return Fail("530 5.7.0 Must issue a STARTTLS command first",
                        QStringLiteral("\"%1\" on a connection without TLS").arg(QString::fromUtf8(verb)));
        if (verb == "AUTH") {
            if (settings.User.isEmpty() || authenticated)
                return Fail("503 5.5.1 AUTH not available", QStringLiteral("AUTH not offered"));
            const QByteArray mechanism = Word(rest, 0).toUpper();
            const QByteArray initial = Word(rest, 1);
            if (mechanism == "PLAIN") {
                // The client may send its answer along with the command and save a round trip;
                // otherwise an empty challenge asks for it and the next line is handled in the
                // AuthPlain state.
                if (!initial.isEmpty())
                    return AuthPlain(initial);
                state = TState::AuthPlain;
                return Reply("334 ");
            }
            if (mechanism == "LOGIN") {
                // LOGIN asks for user and password one after the other. A user given with the
                // command skips the first prompt.
                if (!initial.isEmpty()) {
                    authUser = QByteArray::fromBase64(initial);
                    state = TState::AuthPassword;
                    return Reply("334 UGFzc3dvcmQ6");
                }
                state = TState::AuthUser;
                return Reply("334 VXNlcm5hbWU6");
            }
            return Fail("504 5.5.4 Unrecognized authentication type",
                        QStringLiteral("AUTH %1 is not offered").arg(QString::fromUtf8(mechanism)));
        }
        if (NeedsAuth())
            return Fail("530 5.7.0 Authentication required", QStringLiteral("\"%1\" before AUTH").arg(QString::fromUtf8(verb)));
        if (verb == "RSET") {
            state = TState::Hello;
            recipients = 0;
            return Reply("250 2.0.0 OK");
        }
        if (verb == "MAIL" && state == TState::Hello && rest.toUpper().startsWith("FROM:")) {
            // An announced size is refused before any data is sent. With the default cap,
            // 209715200 passes and 209715201 does not. A missing or unreadable number passes too,
            // as DataLine counts the real bytes.
            const qsizetype size = rest.toUpper().indexOf("SIZE=");
            if (size >= 0 && Word(rest.mid(size + 5), 0).toLongLong() > settings.MaxMessageSize)
                return Fail("552 5.3.4 Message too big", QStringLiteral("a message announced above the size cap"));
            state = TState::Mail;
            recipients = 0;
            return Reply("250 2.1.0 OK");
        }
        if (verb == "RCPT" && (state == TState::Mail || state == TState::Rcpt) && rest.toUpper().startsWith("TO:")) {
            state = TState::Rcpt;
            ++recipients;
            return Reply("250 2.1.5 OK");
        }
        // Requiring Rcpt ensures at least one recipient. The buffer and the size flag are reset
        // here, so an oversized message does not affect the next one.
        if (verb == "DATA" && state == TState::Rcpt) {
            state = TState::Data;
            data.clear();
            tooBig = false;
            return Reply("354 End data with <CR><LF>.<CR><LF>");
        }
        // Catches unknown verbs as well as known ones in the wrong state. The state is logged as
        // its position in TState: DATA straight after MAIL gives 2.
        Fail("503 5.5.1 Bad sequence of commands",
             QStringLiteral("unexpected command \"%1\" (state %2)").arg(QString::fromUtf8(line.left(64))).arg(int(state)));
    }

    void DataLine(const QByteArray &line)
    {
        if (line == ".") {
            state = TState::Hello;
            // An oversized message is refused only at its final dot, since a client normally reads
            // no reply while it is sending the data.
            if (tooBig)
                return Fail("552 5.3.4 Message too big", QStringLiteral("a message above the size cap"));
            const QString file = sink.WriteMessage(data);
            data.clear();
            if (file.isEmpty())
                return Fail("451 4.3.0 Cannot store the message", QStringLiteral("the message could not be written"));
            return Reply("250 2.0.0 OK queued as " + QFile::encodeName(QDir(file).dirName()));
        }
        if (tooBig)
            return;
        // Undoes dot-stuffing: the client doubles a leading dot so that no text line looks like
        // the end mark. "..a" is stored as ".a". The CRLF that Read cut off is put back and counts
        // towards the cap.
        data += line.startsWith('.') ? line.mid(1) : line;
        data += "\r\n";
        if (data.size() > settings.MaxMessageSize) {
            // The part collected so far is dropped at once to free the memory; later lines are
            // read and ignored until the final dot.
            tooBig = true;
            data.clear();
        }
    }

    TMailSink &sink;
    const TMailSinkSettings &settings;
    QSslSocket *socket;
    bool tls = false, authenticated = false, tooBig = false;
    TState state = TState::Greeted;
    QByteArray buffer, data, authUser;
    int recipients = 0;
};

TMailSink::TMailSink(const TMailSinkSettings &s, QObject *parent) : QObject(parent), settings(s) {}
TMailSink::~TMailSink() = default;

// Throws std::runtime_error on failure. The plain port is opened first, so it may already be
// listening when opening the TLS port fails.
void TMailSink::Start()
{
    if (settings.Folder.isEmpty() || !QDir().mkpath(settings.Folder))
        throw std::runtime_error("the mail folder cannot be made");
    if (!settings.CertificateFile.isEmpty()) {
        QFile cert(settings.CertificateFile), keyFile(settings.KeyFile);
        if (!cert.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("the certificate or key file cannot be read");
        certificate = QSslCertificate(&cert, QSsl::Pem);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        // The key's type is not known in advance, so RSA is tried first and then EC. The first
        // attempt has read the file to its end, hence the seek back to the start.
        if (key.isNull())
            key = QSslKey(keyFile.seek(0) ? keyFile.readAll() : QByteArray(), QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || key.isNull())
            throw std::runtime_error("the certificate or key cannot be read");
    }
    plain = new TServer(this, false);
    if (!plain->listen(QHostAddress::LocalHost, settings.Port))
        throw std::runtime_error(("the SMTP port cannot be opened: " + plain->errorString()).toStdString());
    if (!certificate.isNull()) {
        tls = new TServer(this, true);
        if (!tls->listen(QHostAddress::LocalHost, settings.TlsPort))
            throw std::runtime_error(("the SMTPS port cannot be opened: " + tls->errorString()).toStdString());
    }
}

// With a port of 0 in the settings the system picks a free one, so callers learn the real number
// here, after Start.
quint16 TMailSink::Port() const { return plain ? plain->serverPort() : 0; }
quint16 TMailSink::TlsPort() const { return tls ? tls->serverPort() : 0; }

void TMailSink::Accept(qintptr descriptor, bool implicitTls)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Set on plain connections as well, because STARTTLS may turn one into a TLS connection later.
    // VerifyNone means that clients are not asked for a certificate.
    if (!certificate.isNull()) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(key);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(config);
    }
    // The session must exist before the handshake starts, so that its handler for the encrypted
    // signal is connected in time to send the greeting. The socket owns the session.
    new TSession(*this, settings, socket, implicitTls);
    if (implicitTls)
        socket->startServerEncryption();
}

QString TMailSink::WriteMessage(const QByteArray &data)
{
    // The running number keeps names apart when messages arrive in the same millisecond. It is
    // padded to four digits, 0001 for the first, and simply grows wider from 10000 on.
    const QString name = QStringLiteral("%1/%2-%3.eml")
                                 .arg(settings.Folder, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz")))
                                 .arg(++written, 4, 10, QLatin1Char('0'));
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        // Takes the number back so that MessagesWritten counts stored messages only. The empty
        // result makes the session answer 451, a temporary error after which a client may retry.
        --written;
        return QString();
    }
    // Emitted after the commit, so a receiver finds the complete file, and before the session
    // sends its 250 reply.
    emit MessageWritten(name);
    return name;
}
