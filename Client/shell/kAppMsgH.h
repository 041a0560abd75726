#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

// Messages between running copies of the program and from outside programs (above all the link dispatcher
// that owns the "dv:" scheme):
//   - the instance pipe "dv_client_pipe-<pid>" takes text commands in the 8-bit code page: "LINK <link>"
//     hands a link to the receiving form, "INFO " asks what the copy is doing;
//   - the registered message "<executable path> Notify" counts the other copies started from the same
//     executable: each copy listens on a socket named from the message and its process id and answers
//     every connection at once;
//   - an application event filter folds the main window's floating program tree on a press outside it.
// Sockets lie in the user's runtime folder with owner-only access (Platform/os/LocalPipes.h).

// The receiving form of kind 1, the login form: a link that arrives before the log-in waits there.
class IkLoginLinkTarget
{
public:
    virtual ~IkLoginLinkTarget() = default;
    virtual void SetLinkToProcess(const QString &Link) = 0;
};

// The receiving form of kind 2, the main window, as the pipe and the event filter reach it.
class IkMainWindowTarget
{
public:
    virtual ~IkMainWindowTarget() = default;
    // Queues the link's work (asynchronously: it runs later in the message loop).
    virtual void ProcessUrl(const QString &Url, bool AsyncProcess) = 0;
    // The text INFO answers while no modal form is in front of the window.
    virtual QString GetApplicationInfo() = 0;
    // The tree display mode (5: the program tree floats over the content), the tree panel, the
    // toolbar's computer button, and the switch of the display mode.
    virtual int CurrentTreeView() const = 0;
    virtual QWidget *PanelLevaStran() const = 0;
    virtual QWidget *RacunaloBtn() const = 0;
    virtual void NastaviDrevo(int Vidno) = 0;
};

// Kinds of the receiving form.
enum : int { pfNone = -1, pfLogin = 1, pfMain = 2 };

class kTAppMsgHandler : public QObject
{
    Q_OBJECT

public:
    // Starts both sockets and the event filter; the application object must exist.
    explicit kTAppMsgHandler(QObject *parent = nullptr);
    ~kTAppMsgHandler() override;
    kTAppMsgHandler(const kTAppMsgHandler &) = delete;
    kTAppMsgHandler &operator=(const kTAppMsgHandler &) = delete;

    // True when another copy of the same executable answered within kInstanceAnswerMs; the application's
    // events are processed meanwhile, so that two copies asking at once answer each other.
    bool MultipleInstances();
    static constexpr int kInstanceAnswerMs = 100;

    // The form that receives links and answers INFO, and its kind (pfLogin, pfMain). The form is not
    // owned; once it is destroyed the pipe sees none.
    void SetParentForm(QWidget *aForm, int aType);
    QWidget *GetParentForm() const;
    int GetParentFormType() const;

    // One message of the pipe: the command and its argument, the reply (if any) written to Pipe.
    void OnServerPipeMessage(QLocalSocket *Pipe, const QByteArray &Stream);

    // The socket paths, for the dispatcher and for tests.
    QString PipePath() const { return pipePath; }
    QString NotifyPath() const { return notifyPath; }
    // "<executable path> Notify" of this program, its executable path taken canonically.
    static QString NotifyMessageName();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AcceptPipeConnection();
    void ReadPipe(QLocalSocket *socket);
    void AnswerNotify();

    // Read and written under the module's lock, one access at a time.
    int FParentFormType = pfNone;
    QPointer<QWidget> FParentForm;
    QString Notify_Message;
    QLocalServer *PipeServer = nullptr;
    QLocalServer *NotifyServer = nullptr;
    int FIstances = 0;
    QString pipePath;
    QString notifyPath;
};

// A pipe message split at its first blank: the command (trimmed and upper-cased, with that blank) and the
// argument after it, unchanged. Without a blank the command is empty and the whole text is the argument.
void SplitPipeMessage(const QString &message, QString &command, QString &argument);
// Whether a press at the global point folds the floating tree of that main window.
bool PressFoldsTree(const IkMainWindowTarget &main, const QPoint &globalPos);

// The program's one instance, from the start-up to the end; null before and after.
extern kTAppMsgHandler *AppMsgHandler;
