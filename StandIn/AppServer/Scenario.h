#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <deque>
#include <vector>

struct sqlite3;
class TRequestContext;

// Scripted server dialogues: for a request type and procedure (the body's ServerData, or "activity:" and the
// CurObject's ksObjectActivityId of an object activity; empty for any), and
// for one user or any, the server messages of each pass, the pass counted by the body's ReconcileLevel. A
// pass that has messages answers with them in place of the request's handler; a pass without any runs the
// handler. The first pass of a log-in carries ReconcileLevel -1, of a work request 0; each repeat one more. Every document
// received is kept, so that a test reads back what the client answered.
struct TScenarioMessage
{
    // Elements of the message (MsgType, ErrLevel, MsgCode, MsgCaption, ksViewId, ID, FixedValue,
    // HashToSign, ...) and of its UserInputSpec, by name, in order.
    QList<QPair<QString, QString>> Fields;
    QList<QPair<QString, QString>> UserInputSpec;

    static TScenarioMessage Make(int msgType, int errLevel, const QString &msgCode, const QString &caption);
    TScenarioMessage &Set(const QString &name, const QString &value);
    TScenarioMessage &Spec(const QString &name, const QString &value);
};

struct TScenarioStep
{
    int RequestType = 0;
    QString Procedure;
    QString UserName;
    int ReconcileLevel = -1;
    std::vector<TScenarioMessage> Messages;
    // Items of the reply's DownloadFileList (FileName, Path, FileContent, ...), by element name, in order.
    std::vector<QList<QPair<QString, QString>>> DownloadFiles;
    // Once the user answers a message of this step with this code, the step is not asked again ("" never).
    QString UntilAnswer;
    bool Answered = false;
    qint64 RowId = -1; // a step of the database's dv_scenario table
};

struct TReceivedDocument
{
    int RequestType = 0;
    int ReconcileLevel = 0;
    QString Xml;
};

class TScenarios
{
public:
    void Add(TScenarioStep step) { steps.push_back(std::move(step)); }
    void Clear();
    // The steps of a JSON file: an array of objects with requestType, procedure, user, reconcileLevel,
    // untilAnswer, messages (each an object of element names, with UserInputSpec as an object) and
    // downloadFileList (objects of element names). Raises
    // naming the file on a bad one.
    void LoadFile(const QString &fileName);
    // The steps of the database's dv_scenario table (the demo's dialogues), when it has one.
    void LoadDatabase(sqlite3 *db);

    // Under the server's lock: records the document and answers from a step; true when the handler is
    // not to run.
    bool Intercept(TRequestContext &ctx);

    // A copy: the server's threads go on adding.
    std::vector<TReceivedDocument> Received() const { return {received.begin(), received.end()}; }
    // The last document received of the request type, "" for none.
    QString LastReceived(int requestType) const;

private:
    std::vector<TScenarioStep> steps;
    std::deque<TReceivedDocument> received;
};
