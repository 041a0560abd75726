/*
 * Plays scripted dialogues in place of request handlers and remembers what clients sent. Steps
 * from a JSON file or the dv_scenario table go through Add into one list, which Intercept walks in
 * load order for each request. It first stores the incoming document, then takes the answers that
 * belong to matching steps out of the body, and finally appends the messages of the steps due at
 * this pass. Its result tells the caller whether the reply is already made. The steps and the
 * received documents are shared state, so Intercept relies on the server's lock.
 */
#include "StandIn/AppServer/Scenario.h"

#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Statement.h"

#include "Platform/rtl/Exception.h"

#include <QFile>
#include <QStringList>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <libxml/tree.h>
#include <sqlite3.h>

#include <algorithm>

namespace {

// A long-running demo server keeps only the latest documents.
constexpr size_t kMaxReceived = 1000;

void AddTextChild(xmlNode *parent, const QString &name, const QString &value)
{
    xmlNode *n = xmlNewChild(parent, nullptr, BAD_CAST name.toUtf8().constData(), nullptr);
    const QByteArray utf8 = value.toUtf8();
    // xmlNodeSetContent parses entity references in its input, so a raw "a & b" would be misread.
    // Escaped first to "a &amp; b", it ends up in the tree as the original text.
    xmlChar *escaped = xmlEncodeSpecialChars(parent->doc, BAD_CAST utf8.constData());
    xmlNodeSetContent(n, escaped);
    xmlFree(escaped);
}

// A null parent gives null, so lookups can be nested without a check between them, as Intercept
// does for CurObject and its activity id. Names are matched with their case.
xmlNode *FirstChild(xmlNode *parent, const char *name)
{
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            return n;
    return nullptr;
}

QString ChildText(xmlNode *parent, const char *name) { return XmlElementText(FirstChild(parent, name)); }

// Sets each "name=value" line of Lines in the body's CurObject Params, keeping the other lines.
void MergeCurObjectParams(xmlNode *body, const QString &Lines)
{
    xmlNode *object = FirstChild(body, "CurObject");
    if (!object)
        object = xmlNewChild(body, nullptr, BAD_CAST "CurObject", nullptr);
    xmlNode *params = FirstChild(object, "Params");
    // The text is copied into a list here, before the old Params node is freed further down.
    QStringList kept = XmlElementText(params).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : Lines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Only the text before the first "=" is the name, so a value may itself contain "=". A
        // line without "=" counts as a name in full.
        const QString name = line.section(QLatin1Char('='), 0, 0);
        // An old line of the same name goes and the new one is put last: "A=1", "B=2" merged with
        // "A=5" gives "B=2", "A=5". If Lines repeats a name, its last line wins.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&name](const QString &k) { return k.section(QLatin1Char('='), 0, 0) == name; }),
                   kept.end());
        kept << line;
    }
    if (params) {
        // Unlinking has to come before freeing, as xmlFreeNode leaves the neighbours' pointers to
        // the node in place.
        xmlUnlinkNode(params);
        xmlFreeNode(params);
    }
    AddTextChild(object, QStringLiteral("Params"), kept.join(QStringLiteral("\r\n")));
}

// A new request carries -1; each repeat one more.
int Level(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Missing or non-numeric text counts as -1, the same as a first pass.
    return ok ? v : -1;
}

// The first field of the name wins. An absent field and an empty one look the same to the caller.
QString FieldValue(const TScenarioMessage &m, const QString &name)
{
    for (const auto &f : m.Fields)
        if (f.first == name)
            return f.second;
    return QString();
}

TScenarioMessage MessageFromJson(const QJsonObject &o)
{
    TScenarioMessage m;
    // QJsonObject iterates by sorted key, so the elements come out in that order and not as
    // written in the file.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() == QLatin1String("UserInputSpec")) {
            const QJsonObject spec = it.value().toObject();
            for (auto s = spec.begin(); s != spec.end(); ++s)
                m.Spec(s.key(), s.value().toVariant().toString());
        } else {
            // Going through a variant lets the script write numbers and booleans unquoted: 3
            // becomes "3" and true becomes "true".
            m.Set(it.key(), it.value().toVariant().toString());
        }
    }
    return m;
}

std::vector<TScenarioMessage> MessagesFromJson(const QJsonArray &a)
{
    std::vector<TScenarioMessage> out;
    for (const QJsonValue &v : a)
        out.push_back(MessageFromJson(v.toObject()));
    return out;
}

} // namespace

TScenarioMessage TScenarioMessage::Make(int msgType, int errLevel, const QString &msgCode, const QString &caption)
{
    TScenarioMessage m;
    m.Set(QStringLiteral("MsgType"), QString::number(msgType))
            .Set(QStringLiteral("ErrLevel"), QString::number(errLevel))
            .Set(QStringLiteral("MsgCode"), msgCode)
            .Set(QStringLiteral("MsgCaption"), caption);
    return m;
}

// Appends without looking for an earlier field of the same name; a second Set of one name yields
// two elements in the reply, while FieldValue still reads the first.
TScenarioMessage &TScenarioMessage::Set(const QString &name, const QString &value)
{
    Fields.append({name, value});
    return *this;
}

TScenarioMessage &TScenarioMessage::Spec(const QString &name, const QString &value)
{
    UserInputSpec.append({name, value});
    return *this;
}

void TScenarios::Clear()
{
    steps.clear();
    received.clear();
}

// Adds to the steps already loaded. When a later step raises, the ones before it stay in the list.
void TScenarios::LoadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The scenario file \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw Exception(QStringLiteral("The scenario file \"%1\" is not a JSON array of steps: %2")
                                .arg(fileName, error.errorString()));
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        TScenarioStep step;
        step.RequestType = o.value(QStringLiteral("requestType")).toInt();
        step.Procedure = o.value(QStringLiteral("procedure")).toString();
        step.UserName = o.value(QStringLiteral("user")).toString();
        // A step without a level belongs to the pass at -1, the first of a log-in.
        step.ReconcileLevel = o.value(QStringLiteral("reconcileLevel")).toInt(-1);
        step.UntilAnswer = o.value(QStringLiteral("untilAnswer")).toString();
        step.Messages = MessagesFromJson(o.value(QStringLiteral("messages")).toArray());
        for (const QJsonValue &item : o.value(QStringLiteral("downloadFileList")).toArray()) {
            QList<QPair<QString, QString>> fields;
            const QJsonObject f = item.toObject();
            for (auto it = f.begin(); it != f.end(); ++it)
                fields.append({it.key(), it.value().toVariant().toString()});
            step.DownloadFiles.push_back(fields);
        }
        // A requestType that is missing or not a number reads as 0 and is refused here too.
        if (step.RequestType <= 0)
            throw Exception(QStringLiteral("A step of the scenario file \"%1\" names no requestType").arg(fileName));
        Add(std::move(step));
    }
}

void TScenarios::LoadDatabase(sqlite3 *db)
{
    {
        // The table is optional, and preparing a SELECT on a missing table would fail, so its
        // presence is looked up first.
        TStatement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'dv_scenario'");
        if (!exists.Step())
            return;
    }
    // The order by id matters, since Intercept plays the steps in list order.
    TStatement s(db, "SELECT id, request_type, procedure_name, user_name, reconcile_level, until_answer, answered, "
                     "messages FROM dv_scenario ORDER BY id");
    while (s.Step()) {
        TScenarioStep step;
        // A RowId of 0 or more is what later makes Intercept write the answered flag back to this
        // row.
        step.RowId = s.Int(0);
        step.RequestType = int(s.Int(1));
        step.Procedure = s.Text(2);
        step.UserName = s.Text(3);
        step.ReconcileLevel = int(s.Int(4));
        step.UntilAnswer = s.Text(5);
        step.Answered = s.Int(6) != 0;
        // Text that is not a JSON array gives no messages, and Intercept does not answer from a
        // step without messages.
        step.Messages = MessagesFromJson(QJsonDocument::fromJson(s.Text(7).toUtf8()).array());
        Add(std::move(step));
    }
}

bool TScenarios::Intercept(TRequestContext &ctx)
{
    xmlNode *body = ctx.BodyNode();
    const int type = ctx.RequestType();
    const int level = Level(ChildText(body, "ReconcileLevel"));
    {
        // Dumped before the loop below removes answers, so the stored copy still holds what the
        // client replied. The dump starts at the body's parent and so includes the element around
        // it.
        xmlBuffer *buffer = xmlBufferCreate();
        xmlNodeDump(buffer, body->doc, body->parent, 0, 0);
        received.push_back({type, level,
                            QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                                              xmlBufferLength(buffer))});
        xmlBufferFree(buffer);
        // One document is added per call, so dropping a single old one keeps the limit.
        if (received.size() > kMaxReceived)
            received.pop_front();
    }
    // Comes after the recording, so documents are kept even when no script is loaded.
    if (steps.empty())
        return false;
    const QString procedure = ChildText(body, "ServerData");
    // An object activity's request names the activity, not a procedure.
    const QString activity = QStringLiteral("activity:") + ChildText(FirstChild(body, "CurObject"), "ksObjectActivityId").trimmed();
    const QString user = ChildText(body, "LoginUsername").trimmed();
    bool intercepted = false;
    // The walk doesn't stop at the first match: several steps can add messages to the same reply.
    for (TScenarioStep &step : steps) {
        // Procedure must match exactly, either as ServerData or in the "activity:" form, while the
        // user name ignores case. An empty value in the step matches any request.
        if (step.RequestType != type || (!step.Procedure.isEmpty() && step.Procedure != procedure && step.Procedure != activity) ||
            (!step.UserName.isEmpty() && step.UserName.compare(user, Qt::CaseInsensitive) != 0))
            continue;
        // The answers to the step's messages, in the document the client sent back (the body's repeated
        // ReconcileMessages elements): read, they leave the reply, as the server goes on from them.
        const bool wasAnswered = step.Answered;
        // The next sibling is fetched first because m may be freed in this pass.
        for (xmlNode *m = body->children, *next = nullptr; m; m = next) {
            next = m->next;
            if (m->type != XML_ELEMENT_NODE || xmlStrcmp(m->name, BAD_CAST "ReconcileMessages") != 0)
                continue;
            const QString code = ChildText(m, "MsgCode");
            const QString answer = ChildText(m, "AnswerCode");
            bool own = false;
            for (const TScenarioMessage &message : step.Messages)
                own = own || (!code.isEmpty() && FieldValue(message, QStringLiteral("MsgCode")) == code);
            // Messages of other steps and those without an answer stay in the body. An answer
            // taken here is gone for later steps, even if they use the same MsgCode.
            if (!own || answer.isEmpty())
                continue;
            // Checked before the level is compared, so the closing answer counts at whatever pass
            // it arrives.
            if (!step.UntilAnswer.isEmpty() && answer == step.UntilAnswer)
                step.Answered = true;
            xmlUnlinkNode(m);
            xmlFreeNode(m);
        }
        // Only the change from open to answered is written. Steps from a JSON file have RowId -1
        // and keep the flag in memory alone.
        if (!wasAnswered && step.Answered) {
            if (step.RowId >= 0) {
                TStatement s(ctx.Db(), "UPDATE dv_scenario SET answered = 1 WHERE id = ?1");
                s.Bind(1, step.RowId);
                s.Step();
            }
        }
        // Answers are consumed by now even if the step has nothing to say at this level. A step
        // with download files but no messages also ends here.
        if (step.ReconcileLevel != level || step.Answered || step.Messages.empty())
            continue;
        for (const TScenarioMessage &m : step.Messages) {
            xmlNode *item = xmlNewChild(body, nullptr, BAD_CAST "ReconcileMessages", nullptr);
            for (const auto &[name, value] : m.Fields)
                if (name != QLatin1String("CurObjectParams"))
                    AddTextChild(item, name, value);
            // Lines name=value the message sets in the request's CurObject Params (a batch's LastVerId).
            if (const QString lines = FieldValue(m, QStringLiteral("CurObjectParams")); !lines.isEmpty())
                MergeCurObjectParams(body, lines);
            if (!m.UserInputSpec.isEmpty()) {
                xmlNode *spec = xmlNewChild(item, nullptr, BAD_CAST "UserInputSpec", nullptr);
                for (const auto &[name, value] : m.UserInputSpec)
                    AddTextChild(spec, name, value);
            }
            // Unless the script sets its own level, the message carries the next one: a request at
            // 0 gets messages with 1, and a first log-in pass at -1 gets 0.
            if (FieldValue(m, QStringLiteral("ReconcileLevel")).isEmpty())
                AddTextChild(item, QStringLiteral("ReconcileLevel"), QString::number(level + 1));
        }
        for (const auto &fields : step.DownloadFiles) {
            xmlNode *item = xmlNewChild(body, nullptr, BAD_CAST "DownloadFileList", nullptr);
            for (const auto &[name, value] : fields)
                AddTextChild(item, name, value);
        }
        intercepted = true;
    }
    return intercepted;
}

// Searches from the newest back, within the documents still kept.
QString TScenarios::LastReceived(int requestType) const
{
    for (auto it = received.rbegin(); it != received.rend(); ++it)
        if (it->RequestType == requestType)
            return it->Xml;
    return QString();
}
