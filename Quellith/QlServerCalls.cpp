/*
 * Wraps the calls to the application server: it builds queries, JSON and binary requests, sends
 * them through the one TQlSession and decodes the replies. A bounded reader takes serialised
 * strings, byte arrays and tables apart and refuses what does not fit. Two pieces of state live
 * for the whole process: a queue of request times, sent in batches by a worker thread, and the
 * form metadata, which QlLoadClientMetadata must fill before the default page can be asked for.
 * Bad replies are reported to the caller as EQlFailure, while failures of the worker and of the
 * log sender end here.
 */
#include "Quellith/QlServerCalls.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetDataSet.h"
#include "Quellith/QlSession.h"

#include "Platform/rtl/DateTime.h"
#include "Platform/xml/XMLParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QtEndian>

#include <libxml/tree.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

TQlHttpSettings OctetStream(int timeoutMs)
{
    TQlHttpSettings s;
    s.ContentType = "application/octet-stream; charset=utf-8";
    s.TimeoutMs = timeoutMs;
    return s;
}

TQlHttpSettings Json(int timeoutMs = 100000)
{
    TQlHttpSettings s;
    s.ContentType = "application/json; charset=utf-8";
    s.TimeoutMs = timeoutMs;
    return s;
}

// The bounded reader of the serialised object of a file reply, and of a serialised table.
class TNrbfReader
{
public:
    // what: the message of a refusal, with %1 for the reason.
    TNrbfReader(const QByteArray &bytes, qsizetype offset,
                const QString &what = QStringLiteral("The server's file reply holds no text or byte array (%1)."))
        : bytes(bytes), pos(offset), what(what)
    {
    }

    // Reads exactly one object: the header, one record of the three accepted kinds, then the end
    // record. Each step moves pos, so the order of the calls is the format itself.
    Variant Read()
    {
        Header();
        Variant value;
        const quint8 record = Byte();
        if (record == 6) { // a string
            // The object id has no use here but must be read to reach the text behind it.
            Int32();
            value = Variant(String());
        } else if (record == 15) { // an array of one primitive type
            value = Variant(ByteArrayRecord(nullptr));
        } else if (record == 10) { // null
            value = Variant::Null();
        } else {
            Refuse(QStringLiteral("record type %1").arg(record));
        }
        if (Byte() != 11)
            Refuse(QStringLiteral("the object does not end the stream"));
        return value;
    }

    // The two-member object of a serialised table: "chunk" (bytes) and "compressed" (bool), in either order,
    // the chunk inline or referenced by a byte array that follows the object.
    std::pair<QByteArray, bool> ReadFastDataTable()
    {
        // Same header as in Read, then any library records, the class with its two members, their
        // types, their values and, if the chunk is a reference, the byte array after them.
        Header();
        quint8 record = Byte();
        while (record == 12) { // the library the class belongs to
            Int32();
            String();
            record = Byte();
        }
        if (record != 4 && record != 5)
            Refuse(QStringLiteral("record type %1 where the table object belongs").arg(record));
        Int32(); // object id
        String(); // class name
        const qint32 count = Int32();
        if (count != 2)
            Refuse(QStringLiteral("an object of %1 members").arg(count));
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << String();
        // The order of the names is kept, because the type bytes and the values below follow in
        // that same order.
        if (!((names[0] == QLatin1String("chunk") && names[1] == QLatin1String("compressed")) ||
              (names[0] == QLatin1String("compressed") && names[1] == QLatin1String("chunk"))))
            Refuse(QStringLiteral("the members %1").arg(names.join(QStringLiteral(", "))));
        // Braces guarantee evaluation from left to right, so kinds[0] belongs to names[0]. Both
        // kinds come before the first primitive type, which is why they are read ahead of the
        // loop.
        quint8 kinds[2] = {Byte(), Byte()};
        for (int i = 0; i < 2; ++i) {
            const bool chunk = names[i] == QLatin1String("chunk");
            // A primitive array of bytes for the chunk, a primitive boolean for the flag.
            if (kinds[i] != (chunk ? 7 : 0))
                Refuse(QStringLiteral("the member %1 of binary type %2").arg(names[i]).arg(kinds[i]));
            const quint8 primitive = Byte();
            if (primitive != (chunk ? 2 : 1))
                Refuse(QStringLiteral("the member %1 of primitive type %2").arg(names[i]).arg(primitive));
        }
        // Record 5 carries this id and record 4 does not; reading it for both would shift the
        // values by four bytes.
        if (record == 5)
            Int32(); // library id
        QByteArray chunk;
        bool compressed = false, haveChunk = false;
        // 0 stands for no reference. A null chunk (record 10) leaves both this and haveChunk unset
        // and is refused below as "no chunk".
        qint32 chunkRef = 0;
        for (int i = 0; i < 2; ++i) {
            if (names[i] == QLatin1String("compressed")) {
                const quint8 flag = Byte();
                if (flag > 1)
                    Refuse(QStringLiteral("a boolean of value %1").arg(flag));
                compressed = flag == 1;
                continue;
            }
            const quint8 value = Byte();
            if (value == 15) {
                chunk = ByteArrayRecord(nullptr);
                haveChunk = true;
            } else if (value == 9) {
                chunkRef = Int32();
            } else if (value != 10) {
                Refuse(QStringLiteral("record type %1 for the chunk").arg(value));
            }
        }
        if (chunkRef != 0) {
            if (Byte() != 15)
                Refuse(QStringLiteral("no byte array where the chunk is referenced"));
            qint32 id = 0;
            chunk = ByteArrayRecord(&id);
            // The array that follows must be the one referred to; another id means that the bytes
            // belong to something else.
            if (id != chunkRef)
                Refuse(QStringLiteral("the chunk refers to object %1 and object %2 follows").arg(chunkRef).arg(id));
            haveChunk = true;
        }
        if (!haveChunk)
            Refuse(QStringLiteral("no chunk"));
        if (Byte() != 11)
            Refuse(QStringLiteral("the object does not end the stream"));
        return {chunk, compressed};
    }

private:
    // Being noreturn, it lets the callers continue after a check as if the value were good,
    // without a return of their own.
    [[noreturn]] void Refuse(const QString &reason) { throw EQlFailure(what.arg(reason)); }
    void Header()
    {
        if (Byte() != 0)
            Refuse(QStringLiteral("the stream does not begin with its header"));
        Int32(); // root id
        Int32(); // header id
        // The declarators are evaluated in order, so major is the first number read.
        const qint32 major = Int32(), minor = Int32();
        if (major != 1 || minor != 0)
            Refuse(QStringLiteral("version %1.%2").arg(major).arg(minor));
    }
    // The rest of an array of one primitive type after its record type: bytes only.
    QByteArray ByteArrayRecord(qint32 *id)
    {
        const qint32 objectId = Int32();
        // The caller passes id just when the chunk was a reference and the number has to be
        // compared.
        if (id)
            *id = objectId;
        const qint32 length = Int32();
        const quint8 type = Byte();
        if (type != 2)
            Refuse(QStringLiteral("an array of primitive type %1").arg(type));
        // Tested before mid, which would quietly return fewer bytes, while pos would still move by
        // the full length.
        if (length < 0 || length > Left())
            Refuse(QStringLiteral("an array of %1 bytes where %2 are left").arg(length).arg(Left()));
        const QByteArray out = bytes.mid(pos, length);
        pos += length;
        return out;
    }
    qsizetype Left() const { return bytes.size() - pos; }
    // Byte and Int32 call this before touching the data; String and ByteArrayRecord compare their
    // lengths with Left themselves. So pos does not pass the end.
    void Need(qsizetype n)
    {
        if (n > Left())
            Refuse(QStringLiteral("cut after %1 bytes").arg(pos));
    }
    quint8 Byte()
    {
        Need(1);
        return quint8(bytes.at(pos++));
    }
    qint32 Int32()
    {
        Need(4);
        // Read as little-endian whatever the byte order of the machine, and without any demand on
        // the alignment of pos.
        const qint32 v = qFromLittleEndian<qint32>(bytes.constData() + pos);
        pos += 4;
        return v;
    }
    QString String()
    {
        // Seven bits a byte, lowest first, the high bit announcing another byte: AC 02 gives 44 +
        // 2 * 128 = 300. Five bytes can hold 35 bits, which is why the sum is 64 bits wide and is
        // compared with Left before it is narrowed.
        qint64 length = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 28)
                Refuse(QStringLiteral("a string length of more than five bytes"));
            const quint8 b = Byte();
            length |= qint64(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        if (length > Left())
            Refuse(QStringLiteral("a string of %1 bytes where %2 are left").arg(length).arg(Left()));
        const QString text = QString::fromUtf8(bytes.constData() + pos, qsizetype(length));
        pos += qsizetype(length);
        return text;
    }

    // A reference, not a copy: the array must outlive the reader. The functions below use a reader
    // within a single expression.
    const QByteArray &bytes;
    qsizetype pos;
    QString what;
};

// ---- request-time reporter --------------------------------------------------------------------------

class TRequestTimes
{
public:
    static TRequestTimes &Instance()
    {
        static TRequestTimes times;
        return times;
    }
    // Queues one measurement. The first one after a pause starts the worker, which collects for up
    // to a second; those arriving in that time join the same batch.
    void Add(const QJsonObject &item)
    {
        std::lock_guard g(lock);
        queue.append(item);
        if (armed)
            return;
        armed = true;
        // The previous worker has cleared armed as its last act, so this join is short. It is
        // needed because assigning to a thread that is still joinable ends the process.
        if (worker.joinable())
            worker.join();
        worker = std::thread([this] { Fire(); });
    }
    // Waits until the current run has ended, and returns at once when none is pending. It does not
    // shorten the collecting second, so the caller may wait that long plus the time of the
    // request.
    void Flush()
    {
        std::unique_lock g(lock);
        changed.wait(g, [this] { return !armed; });
    }
    ~TRequestTimes()
    {
        {
            std::lock_guard g(lock);
            // Cuts the collecting wait short; the worker still sends what it finds queued, and the
            // join below waits for that.
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
    }

private:
    void Fire()
    {
        {
            std::unique_lock g(lock);
            // The wait releases the lock, so Add can go on filling the queue.
            changed.wait_for(g, std::chrono::milliseconds(1000), [this] { return stopping; });
        }
        QJsonArray items;
        {
            std::lock_guard g(lock);
            // Taken out under the lock but sent without it, so that Add does not wait for the
            // network.
            items = queue;
            queue = QJsonArray();
        }
        if (!items.isEmpty()) {
            QString url = TQlSession::Instance().ServerUrl();
            if (!url.endsWith(QLatin1Char('/')))
                url += QLatin1Char('/');
            url += QStringLiteral("api/dvWebApi/ReportRequestTime");
            const QByteArray body = QJsonDocument(items).toJson(QJsonDocument::Compact);
            TQlHttpSettings s = Json();
            s.ReportRequest = true;
            // Nothing may escape: it would end the process, and armed would stay set. A batch that
            // fails is logged and not queued again.
            try {
                TQlSession::Instance().Request(url, &body, s);
            } catch (EQlFailure &failure) {
                failure.Context.append({QStringLiteral("Url"), url});
                TQlLog::Instance().WriteError(failure);
            } catch (const std::exception &e) {
                TQlLog::Instance().WriteMessage(TQlLogLevel::Error, QString::fromUtf8(e.what()));
            }
        }
        std::lock_guard g(lock);
        // Changed under the lock, so Flush cannot miss it between its test and its wait.
        armed = false;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    QJsonArray queue;
    // True from the Add that starts a worker until the end of Fire; guarded by lock, like queue
    // and stopping.
    bool armed = false;
    bool stopping = false;
    std::thread worker;
};

// ---- form metadata ----------------------------------------------------------------------------------

struct TFormMetadata
{
    std::mutex Lock;
    bool Loaded = false;
    // Form id to action id; a form without an action is kept with an empty value.
    std::map<int, std::optional<int>> FormAction;
    struct TPage
    {
        QString Code, Url;
        std::optional<int> ApplicationId;
    };
    // Keyed by action id, the value found in FormAction, so a form reaches its page in two steps.
    std::map<int, TPage> Pages;
    QString DefaultUrl;
};

TFormMetadata &Forms()
{
    static TFormMetadata forms;
    return forms;
}

std::optional<int> OptionalInt(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    // A value that is present but no whole number gives 0, the default of toInt, and not an empty
    // result.
    return v.toInt();
}

QString BaseUrl()
{
    QString url = TQlSession::Instance().ServerUrl();
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

// Finds the first direct child element of that name, not deeper ones. present tells a missing
// element from an empty one, since both give an empty text.
QString QrChildText(xmlNode *parent, const char *name, bool *present = nullptr)
{
    for (xmlNode *n = parent->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, reinterpret_cast<const xmlChar *>(name)) != 0)
            continue;
        if (present)
            *present = true;
        // libxml2 allocates this copy and the caller has to release it, hence the xmlFree after
        // the conversion.
        xmlChar *text = xmlNodeGetContent(n);
        const QString value = QString::fromUtf8(reinterpret_cast<const char *>(text));
        xmlFree(text);
        return value;
    }
    if (present)
        *present = false;
    return QString();
}

} // namespace

QByteArray QlServerRequest(const QByteArray &request, const QString &action, int timeoutMs)
{
    // The body is passed even when it is empty, unlike in QlNewServerRequest.
    return TQlSession::Instance().Action(action, &request, OctetStream(timeoutMs)).Body;
}

Variant QlReadSerialisedObject(const QByteArray &bytes, qsizetype offset)
{
    // offset is where the header byte of the stream stands; QlReadFileReply uses it to skip the
    // signature.
    return TNrbfReader(bytes, offset).Read();
}

void QlReadFastDataTable(const QByteArray &bytes, TQlNetDataSet &dataSet)
{
    const auto [chunk, compressed] =
            TNrbfReader(bytes, 0, QStringLiteral("The serialised table cannot be read (%1).")).ReadFastDataTable();
    // Reading and unpacking come before ClearData, so a reply that fails there leaves the data set
    // as it was. An error while loading the XML comes after the clearing.
    const QByteArray xml = compressed ? QlInflateTableFile(chunk) : chunk;
    dataSet.ClearData();
    QlLoadTableXml(dataSet, xml);
}

Variant QlReadFileReply(const QByteArray &reply, QString &signature)
{
    // Cleared first, so that a refused reply does not leave the signature of an earlier one with
    // the caller.
    signature.clear();
    if (reply.size() < 4)
        throw EQlFailure(QStringLiteral("The server's file reply is cut (%1 bytes).").arg(reply.size()));
    // The reply is a four-byte length, the signature, then the serialised object. With 05 00 00 00
    // the signature occupies the bytes 4 to 8 and the object starts at 9.
    const qint32 length = qFromLittleEndian<qint32>(reply.constData());
    // Compared with the size less 4 rather than by adding 4 to length, which could overflow for a
    // huge value.
    if (length < 0 || length > reply.size() - 4)
        throw EQlFailure(QStringLiteral("The server's file reply names a signature of %1 bytes where %2 are left.")
                                 .arg(length)
                                 .arg(reply.size() - 4));
    if (length > 0)
        signature = QString::fromUtf8(reply.constData() + 4, length);
    return QlReadSerialisedObject(reply, 4 + length);
}

Variant QlServerGetFile(const QString &fileName, QString &signature, const QString &path)
{
    // The name is escaped: a name with "&", "#" or a blank would reach the server cut.
    const QString action = path + QStringLiteral("?file=") + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    // A file may take long: the limit is ten minutes, against the 100 seconds that Json sets by
    // default.
    const QByteArray reply = TQlSession::Instance().Action(action, nullptr, OctetStream(600000)).Body;
    return QlReadFileReply(reply, signature);
}

int QlNewServerRequest(const QString &action, const QString &inData, QString &outData)
{
    const QByteArray body = inData.toUtf8();
    // An empty inData means a request without a body, not one with an empty body. The status is
    // returned to the caller along with the text.
    const TQlHttpReply reply = TQlSession::Instance().Action(action, inData.isEmpty() ? nullptr : &body, Json());
    outData = QString::fromUtf8(reply.Body);
    return reply.Status;
}

QByteArray QlNamedAction(const QString &code, const QJsonObject &input, bool hasInput)
{
    const QByteArray body = QJsonDocument(input).toJson(QJsonDocument::Compact);
    // Without hasInput no body is sent, whatever input holds; an action with an empty object as
    // its input therefore has to set the flag.
    return TQlSession::Instance().Action(QStringLiteral("action/") + code, hasInput ? &body : nullptr, Json()).Body;
}

QJsonObject QlActionInput(const std::vector<std::pair<QString, Variant>> &members)
{
    QJsonObject o;
    for (const auto &[name, member] : members) {
        // Resolves a reference first, so that the type tests below see the type of the value
        // itself.
        const Variant v = member.Deref();
        const TVarType type = v.Type();
        // Bytes travel as Base64 text and dates as ISO text with milliseconds and no zone. Types
        // not named here go through a 64-bit integer into a double, so whole numbers beyond 2^53
        // may lose their last digits.
        QJsonValue value;
        if (VarIsNull(v) || VarIsEmpty(v))
            value = QJsonValue::Null;
        else if (type == (varArray | varByte))
            value = QString::fromLatin1(v.ToBytes().toBase64());
        else if (type == varDate)
            value = DateTimeToQDateTime(v.ToDateTime()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        else if (type == varBoolean)
            value = v.ToBool();
        else if (type == varOleStr || type == varUString || type == varString)
            value = v.ToString();
        else if (type == varSingle || type == varDouble || type == varCurrency)
            value = v.ToDouble();
        else
            value = double(v.ToInt64());
        // A name given twice keeps the later value.
        o.insert(name, value);
    }
    return o;
}

QJsonValue QlActionOutput(const QByteArray &reply)
{
    // A single value is JSON too: read it as the one item of an array.
    QJsonParseError error{};
    // The reply 42 is parsed as [42]. An empty reply gives [] and "1,2" gives two items; both fail
    // the size test below.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + reply + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw EQlFailure(QStringLiteral("The server's answer is no JSON: %1")
                                 .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                              : QStringLiteral("not one value")));
    return doc.array().at(0);
}

QDateTime QlActionDate(const QJsonValue &value)
{
    // A null or non-text value gives an empty string here and ends as an invalid date, not as an
    // error.
    QDateTime t = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return QDateTime();
    // A text without a zone already counts as local time. One with "Z" or an offset is converted:
    // 12:00Z becomes 14:00 where local time is two hours ahead.
    return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
}

QByteArray QlActionBytes(const QJsonValue &value)
{
    // A missing value is an empty array, not an error.
    if (value.isNull() || value.isUndefined())
        return QByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The isString test is needed as well: a number gives an empty text, which would decode
    // without complaint to no bytes.
    if (!value.isString() || !decoded)
        throw EQlFailure(QStringLiteral("The server's answer holds no Base64 bytes where they belong."));
    return *decoded;
}

QByteArray QlGetCall(const QString &path)
{
    TQlHttpSettings s = Json();
    // Replaces the method of the JSON settings; the content type and the time limit stay.
    s.Method = "GET";
    return TQlSession::Instance().Action(path, nullptr, s).Body;
}

QString QlBuildQuery(const std::vector<std::pair<QString, QString>> &members)
{
    QString query;
    for (const auto &[name, value] : members) {
        // The first member gets "?" and the later ones "&"; no members give an empty query. Values
        // are escaped and names are not: a = "1&2", b = "x" gives "?a=1%262&b=x". Names must
        // therefore be plain.
        query += query.isEmpty() ? QLatin1Char('?') : QLatin1Char('&');
        query += name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return query;
}

QString QlGetBarcode(const QString &codeType, const QString &value, int width, int height, const QString &format)
{
    const QString query = QlBuildQuery({{QStringLiteral("codeType"), codeType},
                                        {QStringLiteral("value"), value},
                                        {QStringLiteral("width"), QString::number(width)},
                                        {QStringLiteral("height"), QString::number(height)},
                                        {QStringLiteral("format"), format}});
    // The reply's raw bytes are returned as Base64 text.
    return QString::fromLatin1(
            QlGetCall(QStringLiteral("dsApi/IsSystem/Reporting/Telerik/Codes/GetBarcode") + query).toBase64());
}

QString QlGetQrCode(const QString &value, int width, int height, const QString &format)
{
    const QString path = QStringLiteral("dsApi/IsSystem/Reporting/Telerik/Codes/GetQrCodeBase64");
    xmlDoc *doc = nullptr;
    // Parsing serves as the test of what value is: text that is no XML document is a plain value
    // and not an error, so the exception is dropped.
    try {
        const QByteArray utf8 = value.toUtf8();
        TXMLParseLimits limits;
        limits.MaxBytes = 16 * 1024 * 1024;
        doc = ParseXmlSafely(utf8, limits);
    } catch (const std::exception &) {
        doc = nullptr;
    }
    // Frees the document on each way out, through both returns and the exceptions below. It must
    // stay until the last QrChildText call, which reads from the tree.
    auto freeDoc = ScopeGuard([doc] {
        if (doc)
            xmlFreeDoc(doc);
    });
    xmlNode *root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root) {
        // A plain value: its brackets are no part of the code.
        QString plain = value;
        plain.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        const QString query = QlBuildQuery({{QStringLiteral("base64Value"), QString::fromLatin1(plain.toUtf8().toBase64())},
                                            {QStringLiteral("width"), QString::number(width)},
                                            {QStringLiteral("height"), QString::number(height)},
                                            {QStringLiteral("format"), format}});
        return QString::fromLatin1(QlGetCall(path + query).toBase64());
    }
    // XML with another root is refused rather than encoded as plain text.
    if (xmlStrcmp(root->name, reinterpret_cast<const xmlChar *>("QrCodeSettings")) != 0)
        throw EQlFailure(QStringLiteral("The QR code's settings are not a QrCodeSettings document."));
    bool hasVersion = false;
    QString version = QrChildText(root, "Version", &hasVersion).trimmed();
    // A missing or blank version is sent as an empty parameter; one that is no number is refused
    // before the server is asked.
    if (hasVersion && !version.isEmpty()) {
        bool ok = false;
        version.toInt(&ok);
        if (!ok)
            throw EQlFailure(QStringLiteral("The QR code's version \"%1\" is not a number.").arg(version));
    }
    // Child elements that are missing become empty parameters. Unlike in the plain case, brackets
    // in Value are kept.
    const QString query = QlBuildQuery(
            {{QStringLiteral("base64Value"), QString::fromLatin1(QrChildText(root, "Value").toUtf8().toBase64())},
             {QStringLiteral("width"), QString::number(width)},
             {QStringLiteral("height"), QString::number(height)},
             {QStringLiteral("format"), format},
             {QStringLiteral("codeMode"), QrChildText(root, "CodeMode")},
             {QStringLiteral("version"), version},
             {QStringLiteral("eci"), QrChildText(root, "ECI")},
             {QStringLiteral("fnc1"), QrChildText(root, "FNC1")},
             {QStringLiteral("errorCorrectionLevel"), QrChildText(root, "ErrorCorrectionLevel")}});
    return QString::fromLatin1(QlGetCall(path + query).toBase64());
}

void QlReportRequestTime(const QString &guid, int clientTime, int proxyTime)
{
    QJsonObject item;
    item.insert(QStringLiteral("Guid"), guid);
    item.insert(QStringLiteral("ClientTime"), clientTime);
    item.insert(QStringLiteral("ProxyTime"), proxyTime);
    // Returns without waiting for the server; the worker sends the item with its batch.
    TRequestTimes::Instance().Add(item);
}

void QlFlushRequestTimes() { TRequestTimes::Instance().Flush(); }

void QlLoadClientMetadata()
{
    // Fetched and parsed before the lock is taken, so readers do not wait for the network and a
    // failed call leaves the earlier metadata in place.
    const QByteArray reply = QlNamedAction(QStringLiteral("Client.Metadata.Forms"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (!doc.isObject())
        throw EQlFailure(QStringLiteral("The form metadata is no JSON object: %1").arg(error.errorString()));
    const QJsonObject o = doc.object();
    TFormMetadata &f = Forms();
    std::lock_guard g(f.Lock);
    // Emptied and refilled under one lock, so a reader sees the old set or the new one and no
    // mixture. A list missing from the reply leaves its map empty, and of entries with the same id
    // the last one counts.
    f.FormAction.clear();
    f.Pages.clear();
    for (const QJsonValue &v : o.value(QStringLiteral("FormData")).toArray()) {
        const QJsonObject form = v.toObject();
        f.FormAction[form.value(QStringLiteral("IsFormId")).toInt()] = OptionalInt(form.value(QStringLiteral("IsActionId")));
    }
    for (const QJsonValue &v : o.value(QStringLiteral("ActionPageData")).toArray()) {
        const QJsonObject page = v.toObject();
        TFormMetadata::TPage p;
        p.Code = page.value(QStringLiteral("ActionCode")).toString();
        p.Url = page.value(QStringLiteral("PageUrl")).toString();
        p.ApplicationId = OptionalInt(page.value(QStringLiteral("IsApplicationId")));
        f.Pages[page.value(QStringLiteral("IsActionId")).toInt()] = p;
    }
    f.DefaultUrl = o.value(QStringLiteral("DefaultActionPageUrl")).toString();
    f.Loaded = true;
}

QString QlGetDefaultFormAppPage()
{
    TFormMetadata &f = Forms();
    std::lock_guard g(f.Lock);
    // Distinguishes metadata not yet loaded, which is an error, from a loaded default that may be
    // empty.
    if (!f.Loaded)
        throw EQlFailure(QStringLiteral("Local client metadata not available."));
    return BaseUrl() + f.DefaultUrl;
}

QString QlGetFormAppPage(int ksFormId)
{
    {
        TFormMetadata &f = Forms();
        std::lock_guard g(f.Lock);
        const auto form = f.FormAction.find(ksFormId);
        // Form, action and page must all be known; a gap at any step leads to the default page
        // below.
        if (f.Loaded && form != f.FormAction.end() && form->second) {
            const auto page = f.Pages.find(*form->second);
            if (page != f.Pages.end())
                return BaseUrl() + page->second.Url;
        }
    }
    // Outside the block above on purpose: QlGetDefaultFormAppPage takes the same lock, and the
    // mutex is not recursive.
    try {
        return QlGetDefaultFormAppPage();
    } catch (EQlFailure &failure) {
        // Caught by reference and thrown on with a bare throw, so the caller gets the same
        // exception with the form id added.
        failure.Context.append({QStringLiteral("IsFormId"), QString::number(ksFormId)});
        throw;
    }
}

QString QlFormApplicationId(int ksFormId)
{
    TFormMetadata &f = Forms();
    std::lock_guard g(f.Lock);
    const auto form = f.FormAction.find(ksFormId);
    // No default here: an unknown form, a form without action and an action without application
    // all give an empty string. Before loading the maps are empty, so the result is the same and
    // nothing is thrown.
    if (form == f.FormAction.end() || !form->second)
        return QString();
    const auto page = f.Pages.find(*form->second);
    if (page == f.Pages.end() || !page->second.ApplicationId)
        return QString();
    return QString::number(*page->second.ApplicationId);
}

void QlSetServerDebugMode(bool on)
{
    QJsonObject input;
    // Both parameters are sent as JSON strings, not as a boolean and a number.
    input.insert(QStringLiteral("PARAM_DebugMode"), on ? QStringLiteral("1") : QStringLiteral("0"));
    input.insert(QStringLiteral("PARAM_kuaSessionId"), QString::number(TQlSession::Instance().SessionId()));
    QlNamedAction(QStringLiteral("IsSystem.Session.SetDebugMode"), input, true);
}

void QlConnectServerLog()
{
    TQlLog::Instance().SetServerSender([](const QByteArray &json) {
        // Before a server is known the entry is passed over without an error.
        if (TQlSession::Instance().ServerUrl().isEmpty())
            return;
        try {
            TQlSession::Instance().Action(QStringLiteral("wsApi/IsSystem/Logging/Client/Log"), &json, Json());
        } catch (const std::exception &) {
            // A log entry that cannot reach the server is in the log file already; sending it again
            // would only loop.
        }
    });
}
