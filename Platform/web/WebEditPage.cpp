/*
 * Drives an HTML editor from C++ and keeps a copy of its state, so that toolbar queries return at
 * once although the engine answers asynchronously. The constructor injects the editing script,
 * whose reports come back through the bridge object into TakeState. Formatting commands pass
 * through ExecCommand to RunInEditor, which queues them in pending until editorReady is set. That
 * flag falls when a load starts and rises with the first report after the load has finished, and
 * TakeState then sends the queue. The waiting calls spin a nested event loop until the page
 * answers or a timer runs out.
 */
#include "Platform/web/WebEditPage.h"

#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/web/WebEditScript.h"
#include "Platform/web/WebEngine.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <memory>

namespace {

// The object the page's script sees as editBridge: dv.push calls Push with the state as JSON. It
// is the page's child, so it does not outlive the page it points to.
class TWebEditBridge : public QObject
{
    Q_OBJECT
public:
    explicit TWebEditBridge(TWebEditPage *page) : QObject(page), page(page) {}

public slots:
    void Push(const QString &json) { page->TakeState(json); }

private:
    TWebEditPage *page;
};

QString ScriptString(const QString &text)
{
    // A JSON array of one string is a JavaScript literal of it.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A null or invalid variant becomes the bare word null, which dv.exec turns into undefined. Other
// values travel as quoted text, so the number 3 arrives as "3".
QString ScriptValue(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("null");
    return ScriptString(value.toString());
}

// One row of the table below. Both lookups scan it from the top and take the first match, so the
// order of rows decides which name a shared tag reads back as.
struct TBlockFormat
{
    const char *Name;
    const char *Tag;
};

// "Normal" and "Paragraph" are both a paragraph; a paragraph reads back as "Normal". The two old list
// kinds have no element of their own in the engine and are bulleted lists there.
const TBlockFormat kBlockFormats[] = {
    {"Normal", "p"},       {"Formatted", "pre"},    {"Address", "address"},      {"Heading 1", "h1"},
    {"Heading 2", "h2"},   {"Heading 3", "h3"},     {"Heading 4", "h4"},         {"Heading 5", "h5"},
    {"Heading 6", "h6"},   {"Numbered list", "ol"}, {"Bulleted list", "ul"},     {"Directory list", "dir"},
    {"Menu list", "menu"}, {"Definition term", "dt"}, {"Definition", "dd"},      {"Paragraph", "p"},
};

// A link's address, asked in a small form of ours.
QString AskLinkAddress()
{
    QDialog form;
    form.setWindowTitle(QStringLiteral("Hiperpovezava"));
    auto *layout = new QFormLayout(&form);
    auto *address = new QLineEdit(QStringLiteral("https://"));
    layout->addRow(QStringLiteral("Naslov:"), address);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    layout->addRow(buttons);
    if (Dialogs().ExecModalForm(&form) != QDialog::Accepted)
        return QString();
    return address->text().trimmed();
}

} // namespace

const QStringList &BlockFormatNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const TBlockFormat &f : kBlockFormats)
            list << QString::fromUtf8(f.Name);
        return list;
    }();
    return names;
}

QString BlockFormatTag(const QString &name)
{
    for (const TBlockFormat &f : kBlockFormats)
        if (name.compare(QString::fromUtf8(f.Name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(f.Tag);
    return QString();
}

// A tag without a row, such as div or blockquote, gives an empty name even though the script
// reports it as a block.
QString BlockFormatName(const QString &tag)
{
    for (const TBlockFormat &f : kBlockFormats)
        if (tag.compare(QLatin1String(f.Tag), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.Name);
    return QString();
}

QString JsStringLiteral(const QString &text) { return ScriptString(text); }

int CssColorToNumber(const QString &css)
{
    // An alpha part is accepted and dropped; signs, percentages and fractions in the three colour
    // parts do not match. rgb(255, 128, 0) gives 255 | 128 << 8 | 0 << 16, which is 33023 or
    // 0x0080FF.
    static const QRegularExpression rgb(QStringLiteral(R"(^\s*rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(,[^)]*)?\)\s*$)"));
    static const QRegularExpression hex(QStringLiteral(R"(^\s*#([0-9a-fA-F]{6})\s*$)"));
    int r, g, b;
    if (const auto m = rgb.match(css); m.hasMatch()) {
        r = m.captured(1).toInt();
        g = m.captured(2).toInt();
        b = m.captured(3).toInt();
        if (r > 255 || g > 255 || b > 255)
            return -1;
    } else if (const auto h = hex.match(css); h.hasMatch()) {
        const uint v = h.captured(1).toUInt(nullptr, 16);
        r = int(v >> 16);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
    } else {
        return -1;
    }
    return r | (g << 8) | (b << 16);
}

// The way back for a colour number: 0x0080FF gives #ff8000. The parts are padded to two digits,
// and bits above the lowest 24 are ignored.
QString NumberToCssColor(int color)
{
    return QStringLiteral("#%1%2%3")
            .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

TWebEditPage::TWebEditPage(QObject *parent) : QWebEnginePage(WebProfile(), parent)
{
    // Page scripts are off; the editing layer runs in its own world regardless.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    bridge = new TWebEditBridge(this);
    channel = new QWebChannel(this);
    // The script looks the bridge up under this very name, and the channel must be set for the
    // world the script runs in, or no report arrives.
    channel->registerObject(QStringLiteral("editBridge"), bridge);
    setWebChannel(channel, QWebEngineScript::ApplicationWorld);

    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The web channel's script is missing from the program."));
    QWebEngineScript script;
    script.setName(QStringLiteral("dvEdit"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    // The channel library goes first, because the editing script creates a QWebChannel while it
    // runs.
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + QString::fromUtf8(kWebEditScript));
    scripts().insert(script);

    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        busy = true;
        editorReady = false;
        readyState = READYSTATE_LOADING;
        emit CommandStateChanged();
    });
    // Runs after a failed load too, since the success flag is not looked at. The script is run
    // directly: through RunInEditor it would be queued and wait for the very report it is meant to
    // request.
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        busy = false;
        // A report that came while loading may have been the engine's first empty document, whose scripts
        // never answer once the real one commits: the finished document reports anew.
        runJavaScript(QStringLiteral("window.dvEdit && window.dvEdit.push(); true"), QWebEngineScript::ApplicationWorld);
        emit CommandStateChanged();
    });
}

TWebEditPage::~TWebEditPage() = default;

// A name the page has not reported gives a default entry: disabled, off and without a value. The
// same holds for the two queries below.
bool TWebEditPage::QueryCommandEnabled(const QString &command) const
{
    return commands.value(command.toLower()).Enabled;
}

bool TWebEditPage::QueryCommandState(const QString &command) const
{
    return commands.value(command.toLower()).State;
}

QVariant TWebEditPage::QueryCommandValue(const QString &command) const
{
    return commands.value(command.toLower()).Value;
}

// Replaces the whole mirror with one report, then opens the queue if this is the first report
// since loading ended. JSON that does not parse gives an empty object, which reads as loading with
// no commands.
void TWebEditPage::TakeState(const QString &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString ready = o.value(QStringLiteral("ready")).toString();
    readyState = ready == QLatin1String("complete") ? READYSTATE_COMPLETE
                 : ready == QLatin1String("interactive") ? READYSTATE_INTERACTIVE
                                                          : READYSTATE_LOADING;
    selectionType = o.value(QStringLiteral("selection")).toString();
    currentBlock = BlockFormatName(o.value(QStringLiteral("block")).toString());
    selectionElement = o.value(QStringLiteral("element")).toString();
    selectionElementClass = o.value(QStringLiteral("elementClass")).toString();
    const QJsonObject list = o.value(QStringLiteral("commands")).toObject();
    commands.clear();
    for (auto it = list.begin(); it != list.end(); ++it) {
        // An entry is [enabled, state, value]: forecolor with [true, false, "rgb(255, 0, 0)"]
        // becomes enabled, off and the number 255. A value that is null or no string reads as
        // empty text.
        const QJsonArray a = it.value().toArray();
        TWebCommandState s;
        s.Enabled = a.at(0).toBool();
        s.State = a.at(1).toBool();
        const QString raw = a.at(2).toString();
        const QString &name = it.key();
        if (name == QLatin1String("forecolor") || name == QLatin1String("backcolor")) {
            if (const int c = CssColorToNumber(raw); c >= 0)
                s.Value = c;
        } else if (name == QLatin1String("fontsize")) {
            bool ok = false;
            const int size = raw.toInt(&ok);
            if (ok)
                s.Value = size;
        } else if (name == QLatin1String("fontname")) {
            QString font = raw.trimmed();
            if (font.size() >= 2 && (font.startsWith(QLatin1Char('"')) || font.startsWith(QLatin1Char('\''))))
                font = font.mid(1, font.size() - 2);
            if (!font.isEmpty())
                s.Value = font;
        } else if (name == QLatin1String("formatblock")) {
            if (!currentBlock.isEmpty())
                s.Value = currentBlock;
        } else if (!raw.isEmpty()) {
            s.Value = raw;
        }
        commands.insert(name, s);
    }
    // Reports that come while busy update the mirror but do not open the queue. editorReady must
    // be set before the calls below, as RunInEditor would otherwise put the scripts back into
    // pending.
    if (!editorReady && !busy) {
        editorReady = true;
        // A new document has a new editing layer: it learns the read-only state and takes what waited.
        QStringList queued = std::move(pending);
        pending.clear();
        RunInEditor(QStringLiteral("dvEdit.readOnly = %1;").arg(readOnly ? "true" : "false"));
        for (const QString &s : queued)
            RunInEditor(s);
    }
    // Sent last, so listeners see the finished mirror; WaitForEditor depends on it to notice
    // editorReady.
    emit CommandStateChanged();
}

void TWebEditPage::RunInEditor(const QString &script)
{
    // Scripts keep their order here, and a load that starts later does not drop them.
    if (!editorReady) {
        pending << script;
        return;
    }
    runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void TWebEditPage::ExecCommand(const QString &command, bool showUI, const QVariant &value)
{
    const QString name = command.toLower();
    static const QHash<QString, WebAction> actions = {
            {QStringLiteral("cut"), Cut},   {QStringLiteral("copy"), Copy}, {QStringLiteral("paste"), Paste},
            {QStringLiteral("undo"), Undo}, {QStringLiteral("redo"), Redo}, {QStringLiteral("selectall"), SelectAll}};
    // The engine's own actions: the clipboard commands stay privileged there.
    if (const auto it = actions.find(name); it != actions.end()) {
        triggerAction(it.value());
        // The action above goes to the engine even before the editor is ready and bypasses
        // dv.exec, so a fresh report has to be asked for separately.
        RunInEditor(QStringLiteral("dvEdit.push();"));
        return;
    }
    QString execName = name;
    QVariant execValue = value;
    if (name == QLatin1String("saveas")) {
        QString file = value.toString();
        if (showUI) {
            TFileDialogRequest request;
            request.Title = QStringLiteral("Shrani kot...");
            request.Filter = QStringLiteral("Html datoteke (*.htm; *.html)|*.htm; *.html");
            request.FileName = file;
            request.DefaultExt = QStringLiteral("html");
            if (!Dialogs().SaveFile(request, file))
                return;
        }
        if (file.isEmpty())
            return;
        // Fetched before the file is opened, so a timeout throws while the target is untouched.
        // QSaveFile then writes to a temporary file and replaces the target on commit, which keeps
        // the old content if writing fails.
        const QString html = DocumentHtml();
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0 || !out.commit())
            throw Exception(QStringLiteral("Datoteke %1 ni mogoče shraniti: %2").arg(file, out.errorString()));
        return;
    }
    if (name == QLatin1String("createlink")) {
        // The answer replaces any value the caller passed; a cancelled form leaves it empty and
        // the command ends here.
        if (showUI)
            execValue = AskLinkAddress();
        if (execValue.toString().isEmpty())
            return;
    } else if (name == QLatin1String("insertimage")) {
        if (showUI) {
            TFileDialogRequest request;
            request.Title = QStringLiteral("Vstavi sliko");
            request.Filter = QStringLiteral("Slike (*.png; *.jpg; *.jpeg; *.gif; *.bmp)|*.png; *.jpg; *.jpeg; *.gif; *.bmp");
            QStringList files;
            if (!Dialogs().OpenFile(request, files) || files.isEmpty())
                return;
            execValue = QUrl::fromLocalFile(files.first()).toString();
        }
        if (execValue.toString().isEmpty())
            return;
    } else if (name == QLatin1String("formatblock")) {
        // Names become tags, and the list kinds become commands of their own: "Heading 2" runs
        // formatblock with h2, while "Menu list" has the tag menu and runs insertUnorderedList
        // without a value.
        const QString tag = BlockFormatTag(value.toString());
        if (tag.isEmpty())
            throw Exception(QStringLiteral("Neznan slog odstavka: %1").arg(value.toString()));
        if (tag == QLatin1String("ol")) {
            execName = QStringLiteral("insertOrderedList");
            execValue = QVariant();
        } else if (tag == QLatin1String("ul") || tag == QLatin1String("dir") || tag == QLatin1String("menu")) {
            execName = QStringLiteral("insertUnorderedList");
            execValue = QVariant();
        } else {
            execValue = tag;
        }
    } else if (name == QLatin1String("forecolor") || name == QLatin1String("backcolor")) {
        // Text is passed on as a CSS colour; anything else is read as a number with red lowest, so
        // 0x0000FF becomes #ff0000.
        if (value.metaType().id() != QMetaType::QString)
            execValue = NumberToCssColor(value.toInt());
    } else if (name == QLatin1String("fontsize")) {
        execValue = QString::number(value.toInt());
    }
    // Both texts go in with a single arg call, so a %2 inside the first is not taken for a
    // placeholder.
    RunInEditor(QStringLiteral("dvEdit.exec(%1, %2);").arg(ScriptString(execName), ScriptValue(execValue)));
}

void TWebEditPage::PasteHtml(const QString &html)
{
    RunInEditor(QStringLiteral("dvEdit.paste(%1);").arg(ScriptString(html)));
}

// The script swaps head and body inside the living document, so no load starts and the editing
// layer stays.
void TWebEditPage::WriteDocument(const QString &html)
{
    RunInEditor(QStringLiteral("dvEdit.write(%1);").arg(ScriptString(html)));
}

void TWebEditPage::FocusDocument()
{
    RunInEditor(QStringLiteral("dvEdit.focus();"));
}

void TWebEditPage::SetReadOnly(bool value)
{
    // Before the editor is ready storing is enough: TakeState sends the current value ahead of the
    // queue.
    readOnly = value;
    if (editorReady)
        RunInEditor(QStringLiteral("dvEdit.readOnly = %1;").arg(value ? "true" : "false"));
}

// Spins a nested loop until a report sets editorReady or the time is up. The loop is the context
// of both timer and connection, so neither can fire into it once it is gone.
void TWebEditPage::WaitForEditor(int timeoutMs)
{
    if (editorReady)
        return;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    connect(this, &TWebEditPage::CommandStateChanged, &loop, [&] {
        if (editorReady)
            loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!editorReady)
        throw Exception(QStringLiteral("Dokument se ni naložil v %1 ms.").arg(timeoutMs));
}

// Waits in two stages, first for the editor and then for the answer, each with the full timeoutMs,
// so 10000 can take up to about 20 seconds.
QVariant TWebEditPage::EvaluateAndWait(const QString &script, int timeoutMs)
{
    WaitForEditor(timeoutMs);
    ++waitDepth;
    // Lowers the depth on the throwing path as well, so Waiting does not stay true after a
    // timeout.
    struct TDone { int &depth; ~TDone() { --depth; } } done{waitDepth};
    // The answer may come after the wait gave up; it then lands in a result nobody reads any more.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    runJavaScript(script, QWebEngineScript::ApplicationWorld, [result, waiting](const QVariant &v) {
        *result = {true, v};
        if (waiting)
            waiting->quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // If the answer came during runJavaScript itself, quit had no running loop to stop, and
    // entering it now would last until the timer.
    if (!result->first)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!result->first)
        throw Exception(QStringLiteral("Dokument ni odgovoril v %1 ms.").arg(timeoutMs));
    return result->second;
}

QString TWebEditPage::DocumentHtml(int timeoutMs)
{
    return EvaluateAndWait(QStringLiteral("document.documentElement.outerHTML"), timeoutMs).toString();
}

#include "WebEditPage.moc"
