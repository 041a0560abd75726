#pragma once

// The stand-in of the central bank's B2B service: SOAP 1.1 over HTTPS on a port of its own, client
// certificates required. GetSubjectArea answers the areas set here; SendPackage opens what came (decrypts
// with the bank's key, unpacks, checks the signature against the client CA) and records it; GetNewPackage
// hands out a queued package signed by the bank, zipped and encrypted for the user as asked; ConfirmPackage
// records the id. The certificate work is done by the openssl and xmlsec1 programs, apart from the client's.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class TNewerServerB2B
{
public:
    struct TFiles
    {
        QString ServerCert, ServerKey; // TLS
        QString ClientCa;              // the users' certificates and signatures chain to it
        QString BankCert, BankKey;     // decrypts what comes, signs what goes
        QString UserCert;              // what goes is encrypted for it
        QString WorkFolder;            // scratch files of the programs
    };
    explicit TNewerServerB2B(TFiles files);
    ~TNewerServerB2B();
    TNewerServerB2B(const TNewerServerB2B &) = delete;
    TNewerServerB2B &operator=(const TNewerServerB2B &) = delete;

    // Port 0 picks a free one; the port or -1.
    int Listen(const QString &host, int port);
    void Start();
    void Run();
    void Stop();

    struct TArea
    {
        bool NeedSign = false, NeedZip = false, NeedEncryption = false;
        int MaxFilesize = 20971520;
    };
    void SetSubjectArea(const QString &name, const TArea &area);
    // A package for GetNewPackage, prepared as the flags say when it is asked for.
    void QueuePackage(const QString &area, const QString &name, const QByteArray &xml, const TArea &form);

    // Switches for tests.
    std::atomic<int> ProxyAuthRequired{0}; // the next n requests answer 407
    std::atomic<bool> TwoEntryZip{false};  // the zipped packages hold a second entry
    std::atomic<bool> BadSignature{false}; // the signed packages are changed after signing

    struct TSent
    {
        QString SenderPackageId, RendalPackageType, PackageName;
        QByteArray Content;   // as it came, decoded from Base64
        QByteArray Document;  // after decryption and unpacking, as far as the area asks
        QString Failure;      // what could not be opened or checked, empty when all held
    };
    struct TRecord
    {
        QStringList Actions; // the SOAP action of each request
        QList<TSent> Sent;
        QStringList Confirmed;
        QStringList ClientSubjects; // the TLS client certificate's subject of each request
    };
    TRecord Record() const;

private:
    void Handle(const httplib::Request &request, httplib::Response &response);
    QByteArray Prepare(const QByteArray &xml, const QString &name, const TArea &form, QString &failure);
    void Open(TSent &sent, const TArea &area);
    // Runs a program over files of the work folder; its output on failure, "" on success.
    QString RunTool(const QString &program, const QStringList &args) const;

    TFiles files;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    mutable std::mutex lock;
    QMap<QString, TArea> areas;
    struct TQueued
    {
        QString Area, Name;
        QByteArray Xml;
        TArea Form;
    };
    QList<TQueued> queue;
    TRecord record;
    int counter = 0;
};
