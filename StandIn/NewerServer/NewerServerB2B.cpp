/*
 * Serves a SOAP package exchange over HTTPS with client certificates. Listen binds the port, Start
 * or Run takes requests, and Handle picks the operation from the SOAPAction header. A package sent
 * in goes through Open, which decrypts, unzips and verifies it as its subject area asks; a queued
 * package goes out through Prepare, which signs, zips and encrypts in the opposite order. The
 * cryptography is left to the openssl and xmlsec1 programs, working on files in the work folder.
 * Requests run on the server's threads, so the areas, the queue, the record and the package
 * counter are used under one lock.
 */
#include "StandIn/NewerServer/NewerServerB2B.h"

#include "Platform/os/ZipBytes.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLParser.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <httplib.h>
#include <libxml/tree.h>
#include <openssl/x509.h>

namespace {

// Used in three places that have to agree: the prefix of the SOAPAction header, the namespace of
// the request element and the namespace of the reply.
const char *const kB2BContractNs = "http://b2b.rendal.invalid/2014/08/RendalB2BWS";
const char *const kB2BXadesNs = "http://uri.etsi.org/01903/v1.1.1#";

// Uses up one count of a switch. A failed exchange reloads n, so the loop tries again with the
// current value and two threads cannot take the same count. With 2 set, two calls return true and
// the third false; the counter does not fall below zero.
bool TakeB2BSwitch(std::atomic<int> &counter)
{
    int n = counter.load();
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}

QByteArray B2BEscaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

// The result is inserted as markup, so callers escape the texts in it beforehand with B2BEscaped.
QByteArray SoapReply(const QString &operation, const QByteArray &result)
{
    const QByteArray op = operation.toUtf8();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<s:Body><" + op + "Response xmlns=\"" + kB2BContractNs + "\"><" + op + "Result>" + result + "</" + op
           + "Result></" + op + "Response></s:Body></s:Envelope>";
}

QByteArray Status(const QString &code, const QString &message = QString())
{
    QByteArray s = "<StatusCode>" + B2BEscaped(code) + "</StatusCode>";
    if (!message.isEmpty())
        s += "<ErrorMessage>" + B2BEscaped(message) + "</ErrorMessage>";
    return s;
}

// Searches depth first in document order and returns the first match below parent, not parent
// itself. Names are compared without their namespace, so a caller that cares has to check ns on
// the node. A null parent finds nothing.
const xmlNode *FirstElement(const xmlNode *parent, const char *name)
{
    for (const xmlNode *c = parent ? parent->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(c->name, reinterpret_cast<const xmlChar *>(name)) == 0)
            return c;
        if (const xmlNode *found = FirstElement(c, name))
            return found;
    }
    return nullptr;
}

// A missing element and an empty one both read as empty text. The buffer from xmlNodeGetContent
// belongs to the caller, hence the xmlFree after the copy.
QString ElementText(const xmlNode *root, const char *name)
{
    const xmlNode *n = FirstElement(root, name);
    if (!n)
        return QString();
    xmlChar *s = xmlNodeGetContent(n);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(s));
    xmlFree(s);
    return text;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Gives the subject in OpenSSL's one-line form, cut to fit the buffer, or an empty text when there
// is no certificate. SSL_get1_peer_certificate hands over a reference of its own, which X509_free
// gives back.
QString SubjectOf(const SSL *ssl)
{
    if (!ssl)
        return QString();
    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (!cert)
        return QString();
    char buffer[512] = {0};
    X509_NAME_oneline(X509_get_subject_name(cert), buffer, sizeof buffer);
    X509_free(cert);
    return QString::fromUtf8(buffer);
}

} // namespace

// The folder path is taken from the member, as the parameter f has been moved from by then.
TNewerServerB2B::TNewerServerB2B(TFiles f) : files(std::move(f)) { QDir().mkpath(files.WorkFolder); }

// The thread has to be joined before the members go, because destroying a joinable std::thread
// ends the process.
TNewerServerB2B::~TNewerServerB2B() { Stop(); }

// Binds without taking requests yet; Start or Run has to follow. Returns the bound port, which for
// port 0 is the one the system chose, or -1 when the certificates do not load or the port cannot
// be bound.
int TNewerServerB2B::Listen(const QString &host, int port)
{
    // These named arrays keep the encoded paths alive while the server's constructor reads the
    // pointers into them.
    const QByteArray c = QFile::encodeName(files.ServerCert), k = QFile::encodeName(files.ServerKey),
                     ca = QFile::encodeName(files.ClientCa);
    http = std::make_unique<httplib::SSLServer>(c.constData(), k.constData(), ca.constData());
    if (!http->is_valid())
        return -1;
    http->set_read_timeout(20);
    http->set_keep_alive_timeout(2);
    http->set_payload_max_length(size_t(64) * 1024 * 1024);
    // Any path is accepted, because the SOAPAction header and not the URL chooses the operation.
    http->Post(R"(.*)", [this](const httplib::Request &request, httplib::Response &response) { Handle(request, response); });
    const std::string h = host.toStdString();
    return port == 0 ? http->bind_to_any_port(h) : (http->bind_to_port(h, port) ? port : -1);
}

// Returns once the server is running, so the caller can connect straight away and a Stop that
// follows finds a server to stop. Listen must have succeeded before.
void TNewerServerB2B::Start()
{
    thread = std::thread([this] { http->listen_after_bind(); });
    while (!http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void TNewerServerB2B::Run() { http->listen_after_bind(); }

// stop() comes first since it is what makes listen_after_bind return; joining before it would wait
// for ever. A second call finds no joinable thread and a call before Listen finds no server, so
// neither does harm.
void TNewerServerB2B::Stop()
{
    if (http)
        http->stop();
    if (thread.joinable())
        thread.join();
}

void TNewerServerB2B::SetSubjectArea(const QString &name, const TArea &area)
{
    std::lock_guard g(lock);
    areas[name] = area;
}

void TNewerServerB2B::QueuePackage(const QString &area, const QString &name, const QByteArray &xml, const TArea &form)
{
    std::lock_guard g(lock);
    queue.push_back({area, name, xml, form});
}

// Hands out a copy made under the lock, so the caller can read it while requests go on adding to
// the original.
TNewerServerB2B::TRecord TNewerServerB2B::Record() const
{
    std::lock_guard g(lock);
    return record;
}

// An empty text means success; anything else is the reason. The channels are merged so that what
// the tool wrote to stderr is part of that reason. A program that cannot be started, or runs
// longer than 60 seconds, is reported as not finished.
QString TNewerServerB2B::RunTool(const QString &program, const QStringList &args) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(files.WorkFolder);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return program + QStringLiteral(" did not finish.");
    if (p.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    return QString();
}

// Undoes the layers from the outside in: encryption, archive, signature. The outcome is left in
// sent.Failure, which stays empty when each step the area asks for succeeds.
void TNewerServerB2B::Open(TSent &sent, const TArea &area)
{
    QByteArray data = sent.Content;
    const QString dir = files.WorkFolder + QLatin1Char('/');
    if (area.NeedEncryption) {
        WriteAll(dir + QStringLiteral("in.cms"), data);
        // Removes the output of an earlier package, so that it cannot be read as the result of
        // this one.
        QFile::remove(dir + QStringLiteral("out.bin"));
        const QString failure = RunTool(QStringLiteral("openssl"),
                                        {QStringLiteral("cms"), QStringLiteral("-decrypt"), QStringLiteral("-binary"),
                                         QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), dir + QStringLiteral("in.cms"),
                                         QStringLiteral("-recip"), files.BankCert, QStringLiteral("-inkey"), files.BankKey,
                                         QStringLiteral("-out"), dir + QStringLiteral("out.bin")});
        if (!failure.isEmpty()) {
            sent.Failure = failure;
            return;
        }
        data = ReadAll(dir + QStringLiteral("out.bin"));
    }
    if (area.NeedZip) {
        try {
            const std::vector<TZipBytesEntry> entries = UnzipEntries(data, area.MaxFilesize);
            // A package is exactly one document, so an empty archive is refused just like one with
            // two entries.
            if (entries.size() != 1) {
                sent.Failure = QStringLiteral("The archive holds %1 entries.").arg(entries.size());
                return;
            }
            data = entries.front().Data;
        } catch (const Exception &e) {
            sent.Failure = e.Message();
            return;
        }
    }
    // Set ahead of the signature check, so a document whose signature fails is still kept in the
    // record next to its failure.
    sent.Document = data;
    if (area.NeedSign) {
        WriteAll(dir + QStringLiteral("signed.xml"), data);
        // The Id attribute of SignedProperties is declared as an ID because there is no DTD to say
        // so, and references to "#..." could not be resolved otherwise. References are limited to
        // the document itself, so nothing is fetched from files or the network, and the signer's
        // certificate has to chain to the client CA.
        sent.Failure = RunTool(QStringLiteral("xmlsec1"),
                               {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), files.ClientCa,
                                QStringLiteral("--id-attr:Id"), QString::fromLatin1(kB2BXadesNs) + QStringLiteral(":SignedProperties"),
                                QStringLiteral("--enabled-reference-uris"), QStringLiteral("empty,same-doc"),
                                dir + QStringLiteral("signed.xml")});
    }
}

QByteArray TNewerServerB2B::Prepare(const QByteArray &xml, const QString &name, const TArea &form, QString &failure)
{
    const QString dir = files.WorkFolder + QLatin1Char('/');
    QByteArray data = xml;
    if (form.NeedSign) {
        // An enveloped signature template at the end of the document element.
        const qsizetype close = data.lastIndexOf("</");
        if (close < 0) {
            failure = QStringLiteral("The package is no document.");
            return QByteArray();
        }
        // The empty DigestValue, SignatureValue and X509Certificate are filled in by xmlsec1. The
        // empty URI refers to the whole document, and the enveloped-signature transform leaves the
        // signature itself out of the digest.
        const QByteArray tmpl =
                "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
                "<Reference URI=\"\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
                "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>"
                "</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo></Signature>";
        // The last "</" opens the root's end tag, so the signature becomes the root's last child:
        // in "<a><b/></a>" it goes in at index 7. A root written as "<a/>" has no end tag and was
        // refused above.
        data.insert(close, tmpl);
        WriteAll(dir + QStringLiteral("tmpl.xml"), data);
        QFile::remove(dir + QStringLiteral("bank-signed.xml"));
        failure = RunTool(QStringLiteral("xmlsec1"), {QStringLiteral("--sign"), QStringLiteral("--privkey-pem"),
                                                      files.BankKey + QLatin1Char(',') + files.BankCert, QStringLiteral("--output"),
                                                      dir + QStringLiteral("bank-signed.xml"), dir + QStringLiteral("tmpl.xml")});
        if (!failure.isEmpty())
            return QByteArray();
        data = ReadAll(dir + QStringLiteral("bank-signed.xml"));
        if (BadSignature) {
            // One letter of the signed text changed: the digest no longer matches.
            const qsizetype at = data.indexOf('>', data.indexOf("?>") + 2) + 1;
            if (at > 0 && at < data.size())
                data.insert(at, "x");
        }
    }
    try {
        if (form.NeedZip) {
            std::vector<TZipBytesEntry> entries{{name.isEmpty() ? QStringLiteral("package.xml") : name, data}};
            // Works only for areas that zip. Open would refuse such an archive, as it takes a
            // single entry.
            if (TwoEntryZip)
                entries.push_back({QStringLiteral("second.xml"), QByteArrayLiteral("<second/>")});
            data = ZipEntries(entries);
        }
    } catch (const Exception &e) {
        failure = e.Message();
        return QByteArray();
    }
    // Encryption comes last so that it wraps the signed and zipped bytes; the recipient's
    // certificate is the user's.
    if (form.NeedEncryption) {
        WriteAll(dir + QStringLiteral("plain.bin"), data);
        QFile::remove(dir + QStringLiteral("for-user.cms"));
        failure = RunTool(QStringLiteral("openssl"),
                          {QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"), QStringLiteral("-des3"),
                           QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-in"), dir + QStringLiteral("plain.bin"),
                           QStringLiteral("-out"), dir + QStringLiteral("for-user.cms"), files.UserCert});
        if (!failure.isEmpty())
            return QByteArray();
        data = ReadAll(dir + QStringLiteral("for-user.cms"));
    }
    return data;
}

void TNewerServerB2B::Handle(const httplib::Request &request, httplib::Response &response)
{
    // The header's value may come in double quotes, as SOAP 1.1 writes it; they are dropped so
    // that both forms compare alike.
    QString action = QString::fromStdString(request.get_header_value("SOAPAction"));
    if (action.startsWith(QLatin1Char('"')) && action.endsWith(QLatin1Char('"')))
        action = action.mid(1, action.size() - 2);
    {
        // Both lists grow by one for each request, so entry i of one belongs to entry i of the
        // other. This happens before any check, so refused requests are recorded as well.
        std::lock_guard g(lock);
        record.Actions << action;
        record.ClientSubjects << SubjectOf(request.ssl);
    }
    if (TakeB2BSwitch(ProxyAuthRequired)) {
        response.status = 407;
        response.set_header("Proxy-Authenticate", "Basic realm=\"b2b\"");
        return;
    }
    const QString prefix = QString::fromLatin1(kB2BContractNs) + QLatin1Char('/');
    // The contract namespace, a slash and "SendPackage" give "SendPackage". Any other prefix gives
    // an empty operation, which is answered with the fault below.
    const QString operation = action.startsWith(prefix) ? action.mid(prefix.size()) : QString();
    const QByteArray body(request.body.data(), qsizetype(request.body.size()));
    xmlDoc *doc = nullptr;
    // A body that does not parse is treated like one without the expected element, so both get the
    // same SOAP fault. The document is a plain libxml2 pointer and has to be freed on both ways
    // out of the method.
    try {
        doc = ParseXmlSafely(body, TXMLParseLimits(), nullptr);
    } catch (const Exception &) {
        doc = nullptr;
    }
    const xmlNode *root = doc ? xmlDocGetRootElement(doc) : nullptr;
    const xmlNode *requestElement = operation.isEmpty() ? nullptr : FirstElement(root, operation.toUtf8().constData());
    if (!requestElement || !requestElement->ns
        || xmlStrcmp(requestElement->ns->href, reinterpret_cast<const xmlChar *>(kB2BContractNs)) != 0) {
        if (doc)
            xmlFreeDoc(doc);
        response.status = 500;
        response.set_content("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                             "<s:Fault><faultcode>s:Client</faultcode><faultstring>The request does not match its SOAP "
                             "action.</faultstring></s:Fault></s:Body></s:Envelope>",
                             "text/xml; charset=utf-8");
        return;
    }
    QByteArray result;
    if (operation == QLatin1String("GetSubjectArea")) {
        const QString name = ElementText(requestElement, "RendalPackageType");
        std::lock_guard g(lock);
        if (!areas.contains(name)) {
            result = "<ResponseStatus>" + Status(QStringLiteral("ERR_AREA"), QStringLiteral("Unknown subject area.")) + "</ResponseStatus>";
        } else {
            const TArea a = areas.value(name);
            auto b = [](bool v) { return QByteArray(v ? "true" : "false"); };
            result = "<SubjectAreaInfo><SubjectAreaName>" + B2BEscaped(name) + "</SubjectAreaName><NeedEncryption>"
                     + b(a.NeedEncryption) + "</NeedEncryption><NeedSign>" + b(a.NeedSign) + "</NeedSign><NeedZip>"
                     + b(a.NeedZip) + "</NeedZip><MaxFilesize>" + QByteArray::number(a.MaxFilesize)
                     + "</MaxFilesize></SubjectAreaInfo><ResponseStatus>" + Status(QStringLiteral("OK")) + "</ResponseStatus>";
        }
    } else if (operation == QLatin1String("SendPackage")) {
        TSent sent;
        sent.SenderPackageId = ElementText(requestElement, "SenderPackageId");
        sent.RendalPackageType = ElementText(requestElement, "RendalPackageType");
        sent.PackageName = ElementText(requestElement, "PackageName");
        sent.Content = QByteArray::fromBase64(ElementText(requestElement, "PackageContent").toLatin1());
        TArea area;
        {
            // The area is copied under the lock and the lock released before Open, which may wait
            // a long time for its tools while other requests need the lock.
            std::lock_guard g(lock);
            area = areas.value(sent.RendalPackageType);
        }
        Open(sent, area);
        // The sender learns of a failure through the status code in a normal reply, and the
        // package is recorded either way.
        result = sent.Failure.isEmpty() ? Status(QStringLiteral("OK")) : Status(QStringLiteral("ERR_PACKAGE"), sent.Failure);
        std::lock_guard g(lock);
        record.Sent << sent;
    } else if (operation == QLatin1String("GetNewPackage")) {
        const QString name = ElementText(requestElement, "RendalPackageType");
        TQueued item;
        int rest = 0;
        bool found = false;
        {
            // Takes the oldest package of the wanted type; others keep their places. It leaves the
            // queue here, not when ConfirmPackage arrives. The rest is counted after the removal,
            // so with three waiting the first reply says 2.
            std::lock_guard g(lock);
            for (qsizetype i = 0; i < queue.size(); ++i)
                if (queue[i].Area == name) {
                    item = queue.takeAt(i);
                    found = true;
                    break;
                }
            for (const TQueued &q : queue)
                rest += q.Area == name ? 1 : 0;
        }
        if (!found) {
            result = "<ResponseStatus>" + Status(QStringLiteral("NO_PACKAGE"), QStringLiteral("No package is waiting.")) + "</ResponseStatus>";
        } else {
            QString failure;
            const QByteArray content = Prepare(item.Xml, item.Name, item.Form, failure);
            if (!failure.isEmpty()) {
                result = "<ResponseStatus>" + Status(QStringLiteral("ERR_SERVER"), failure) + "</ResponseStatus>";
            } else {
                int id = 0;
                {
                    std::lock_guard g(lock);
                    // Numbers are given out only after Prepare has succeeded, so the ids run
                    // PKG-1, PKG-2 without gaps for failed packages.
                    id = ++counter;
                }
                // PackageSize counts the bytes before base64: 3 bytes of content travel as 4
                // characters but are reported as 3.
                result = "<RendalPackageId>PKG-" + QByteArray::number(id) + "</RendalPackageId><RendalPackageType>"
                         + B2BEscaped(name) + "</RendalPackageType>"
                         + (item.Name.isEmpty() ? QByteArray() : "<PackageName>" + B2BEscaped(item.Name) + "</PackageName>")
                         + "<PackageContent>" + content.toBase64() + "</PackageContent><PackageSize>"
                         + QByteArray::number(content.size()) + "</PackageSize><RestPackagesQuantity>"
                         + QByteArray::number(rest) + "</RestPackagesQuantity><ResponseStatus>" + Status(QStringLiteral("OK"))
                         + "</ResponseStatus>";
            }
        }
    } else if (operation == QLatin1String("ConfirmPackage")) {
        // The id is only noted in the record; it is not compared with the ids handed out, and the
        // answer is OK for any of them.
        const QString id = ElementText(requestElement, "RendalPackageId");
        std::lock_guard g(lock);
        record.Confirmed << id;
        result = Status(QStringLiteral("OK"));
    } else {
        result = Status(QStringLiteral("ERR_OPERATION"), QStringLiteral("Not offered here."));
    }
    // requestElement points into the document, so it can be freed only now. The result holds
    // copies of the texts and does not need it.
    xmlFreeDoc(doc);
    response.set_content(SoapReply(operation, result).toStdString(), "text/xml; charset=utf-8");
}
