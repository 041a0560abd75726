#include "Client/controls/kDBWebBrow.h"

#include "Client/controls/kHtmlNav.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/Sound.h"
#include "Platform/web/WebEditPage.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineScript>

namespace {

bool IsBlobField(const TField *f) { return f && IsBlobType(f->DataType()); }

// Rewrites the document with the text given, keeping the caret at the same place in the text: the
// place is taken as the path of child positions from the body to the caret's node and the offset there.
const char *const kLoadScript = R"JS(
(function (html, keepCaret) {
  var saved = null, s = getSelection();
  if (keepCaret && s && s.rangeCount > 0) {
    var r = s.getRangeAt(0), n = r.startContainer, path = [];
    while (n && n !== document.body) {
      var i = 0;
      for (var p = n.previousSibling; p; p = p.previousSibling) i++;
      path.unshift(i);
      n = n.parentNode;
    }
    if (n) saved = { path: path, offset: r.startOffset };
  }
  dvEdit.write(html);
  if (saved) {
    var t = document.body;
    for (var k = 0; k < saved.path.length && t; k++) t = t.childNodes[saved.path[k]];
    if (t) {
      var length = t.nodeType === 3 ? t.length : t.childNodes.length, c = document.createRange();
      c.setStart(t, Math.min(saved.offset, length));
      c.collapse(true);
      s = getSelection();
      s.removeAllRanges();
      s.addRange(c);
    }
  }
  return true;
})(%1, %2)
)JS";

} // namespace

TkDBWebBrowser::TkDBWebBrowser(QWidget *parent)
    : TkHtmlWebBrowser(parent)
    , FDataLink(std::make_unique<TFieldDataLink>())
    , FImages(std::make_unique<TkDBImages>())
{
    // Nothing can change the document before the data link allows it.
    TkHtmlWebBrowser::SetReadOnly(true);
    FDataLink->OnDataChange = [this] { DataChange(); };
    FDataLink->OnEditingChange = [this] { EditingChange(); };
    FDataLink->OnUpdateData = [this] { UpdateData(); };
    // A preview shows the record once its document is complete.
    stateConnection = connect(EditPage(), &TWebEditPage::CommandStateChanged, this, [this] {
        const bool complete = EditPage()->ReadyState() == READYSTATE_COMPLETE;
        const bool completed = complete && !documentComplete;
        documentComplete = complete;
        // After the page's report has been taken: showing the record waits for the page again.
        if (completed && PreviewOnly && Field())
            QTimer::singleShot(0, this, [this] { ShowPreview(); });
    });
    focusConnection = connect(qApp, &QApplication::focusChanged, this, &TkDBWebBrowser::FocusChanged);
}

TkDBWebBrowser::~TkDBWebBrowser()
{
    // The focus leaving the window as it goes, and the page going with it, reach this field no more.
    disconnect(focusConnection);
    disconnect(stateConnection);
    StopImageThread();
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnEditingChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
}

TDataSource *TkDBWebBrowser::DataSource() const { return FDataLink->DataSource(); }
void TkDBWebBrowser::SetDataSource(TDataSource *source) { FDataLink->SetDataSource(source); }
QString TkDBWebBrowser::DataField() const { return FDataLink->FieldName(); }
void TkDBWebBrowser::SetDataField(const QString &name) { FDataLink->SetFieldName(name); }
bool TkDBWebBrowser::ReadOnly() const { return FDataLink->ReadOnly; }
TField *TkDBWebBrowser::Field() const { return FDataLink->Field(); }

void TkDBWebBrowser::SetReadOnly(bool value)
{
    FDataLink->ReadOnly = value;
    EditingChange();
}

void TkDBWebBrowser::SetAutoDisplay(bool value)
{
    if (value == FAutoDisplay)
        return;
    FAutoDisplay = value;
    if (value)
        LoadHTML();
}

QString TkDBWebBrowser::ImageFolder() const { return folder ? folder->path() : QString(); }

bool TkDBWebBrowser::CanModify() const
{
    return FDataLink->CanModify() && !DataSetBlocksEditing(FDataLink->DataSet());
}

void TkDBWebBrowser::EditingChange()
{
    const bool readOnly = !CanModify();
    if (readOnly == TkHtmlWebBrowser::ReadOnly())
        return;
    TkHtmlWebBrowser::SetReadOnly(readOnly);
    // The toolbar's buttons follow whether the document may change.
    emit CommandStateChange();
}

void TkDBWebBrowser::EnterEdit()
{
    // The data set entering edit state announces the record again; the document already shows it, with
    // the user's caret, so it is not written anew.
    if (!Field() || FDataLink->Editing())
        return;
    entering = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{entering};
    FDataLink->Edit();
}

void TkDBWebBrowser::ShowBodyText(const QString &text)
{
    // What the document showed goes, and its pictures with it.
    StopImageThread();
    // Not waited for: the scripts run in their order, and the record's data set may be going away, the
    // program ending, with no answer to come.
    EditPage()->RunInEditor(QStringLiteral("document.body.textContent = %1; dvEdit.push();").arg(JsStringLiteral(text)));
}

void TkDBWebBrowser::DataChange()
{
    if (entering)
        return;
    // The keyboard flag follows the link whatever the document shows, also before the focus first comes.
    struct TFollow { TkDBWebBrowser *f; ~TFollow()
    {
    RunClosingStep([&] { f->EditingChange(); });
} } follow{this};
    if (PreviewOnly && EditPage()->ReadyState() != READYSTATE_COMPLETE)
        return;
    TField *f = Field();
    if (!f) {
        ShowBodyText(QString());
        FHTMLLoaded = false;
        return;
    }
    if (IsBlobField(f)) {
        if (FAutoDisplay || (FDataLink->Editing() && FHTMLLoaded)) {
            FHTMLLoaded = false;
            LoadHTML();
        } else {
            ShowBodyText(QStringLiteral("(%1)").arg(f->DisplayLabel()));
            FHTMLLoaded = false;
        }
        return;
    }
    const QString text = FFocused && FDataLink->CanModify() ? f->Text() : f->DisplayText();
    EditPage()->EvaluateAndWait(
            QStringLiteral("document.body.innerHTML = %1; dvEdit.push(); true").arg(JsStringLiteral(text)));
    FHTMLLoaded = true;
}

void TkDBWebBrowser::ShowPreview()
{
    // Not inside another wait for the page: that one's answer would be held up.
    if (EditPage()->Waiting()) {
        QTimer::singleShot(10, this, [this] { ShowPreview(); });
        return;
    }
    try {
        DataChange();
    } catch (...) {
        ReportUiError(std::current_exception());
    }
}

void TkDBWebBrowser::LoadHTML()
{
    if (!DataSource() || DataField().isEmpty() || FHTMLLoaded)
        return;
    StopImageThread();
    TField *f = Field();
    const QString text = f ? f->AsString() : QString();
    EditPage()->EvaluateAndWait(QString::fromLatin1(kLoadScript)
                                        .arg(JsStringLiteral(text), PreviewOnly ? QStringLiteral("false") : QStringLiteral("true")));
    FHTMLLoaded = true;
    EditingChange();
    if (FImages->Configured())
        CollectImages();
}

void TkDBWebBrowser::UpdateData()
{
    TField *f = Field();
    if (!f)
        return;
    QString html = EditPage()->DocumentHtml();
    if (FImages->Configured())
        html = FImages->WriteDocument(html, contentList);
    f->SetAsString(html);
}

void TkDBWebBrowser::DoChange(const QKeyEvent &message)
{
    if (PreviewOnly)
        return;
    if (FHTMLLoaded)
        FDataLink->Modify();
    TkHtmlWebBrowser::DoChange(message);
}

bool TkDBWebBrowser::InetExplorerServerMessage(QEvent *message)
{
    if (PreviewOnly)
        return false;
    if (message->type() == QEvent::MouseButtonDblClick) {
        if (!FHTMLLoaded)
            LoadHTML();
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(message);
    const int code = key->key();
    const bool ctrl = ShiftState().testFlag(ssCtrl) || key->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = ShiftState().testFlag(ssShift) || key->modifiers().testFlag(Qt::ShiftModifier);
    const bool editingKey = code == Qt::Key_Delete || (code == Qt::Key_Insert && shift) ||
                            (ctrl && (code == Qt::Key_B || code == Qt::Key_I || code == Qt::Key_U || code == Qt::Key_V ||
                                      code == Qt::Key_X || code == Qt::Key_Z));
    // The character the key types: Backspace, Enter and Escape as their control codes.
    int character = 0;
    if (code == Qt::Key_Backspace)
        character = 8;
    else if (code == Qt::Key_Return || code == Qt::Key_Enter)
        character = 13;
    else if (code == Qt::Key_Escape)
        character = 27;
    else if (!ctrl && !key->text().isEmpty() && key->text().at(0).unicode() >= 32 && key->text().at(0).unicode() != 127)
        character = key->text().at(0).unicode();
    if (!FHTMLLoaded) {
        // The placeholder is no document: Enter loads the HTML and nothing edits it.
        if (character == 13)
            LoadHTML();
        return character != 0 || editingKey;
    }
    if (editingKey)
        EnterEdit();
    TField *f = Field();
    if (character >= 32 && f && !f->IsValidChar(QChar(character))) {
        MessageBeep();
        return true;
    }
    if (character == 8 || character == 13 || character >= 32) {
        EnterEdit();
    } else if (character == 27) {
        FDataLink->Reset();
        return true;
    }
    return false;
}

bool TkDBWebBrowser::event(QEvent *event)
{
    if (event->type() != QEvent::Type(kHtmlFieldMessage))
        return TkHtmlWebBrowser::event(event);
    // Only a complete document takes the notifications; others are dropped.
    if (EditPage()->ReadyState() != READYSTATE_COMPLETE)
        return true;
    const auto *m = static_cast<TkWindowMessageEvent *>(event);
    try {
        if (m->WParam == 1) {
            EnterEdit();
            QKeyEvent none(QEvent::KeyPress, 0, Qt::NoModifier);
            DoChange(none);
        } else if (m->WParam == 2) {
            ImageFileReady();
        }
    } catch (...) {
        ReportUiError(std::current_exception());
    }
    return true;
}

void TkDBWebBrowser::FocusChanged(QWidget *old, QWidget *now)
{
    auto inside = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
    if (inside(old) == inside(now))
        return;
    if (inside(now)) {
        SetFocused(true);
        EditingChange();
        return;
    }
    // The field's own toolbar works on the document: going there writes nothing.
    const bool toToolbar = now && FNavigator && now->parentWidget() == FNavigator;
    if (!toToolbar) {
        try {
            FDataLink->UpdateRecord();
        } catch (...) {
            SetFocusUnchecked(this);
            ReportUiError(std::current_exception());
            return;
        }
    }
    SetFocused(false);
}

void TkDBWebBrowser::SetFocused(bool value)
{
    if (FFocused == value)
        return;
    FFocused = value;
    if (Field() && !IsBlobField(Field()))
        FDataLink->Reset();
}

void TkDBWebBrowser::StopImageThread()
{
    if (FThread) {
        FThread->Stop();
        FThread.reset();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        outProcList.Empty();
    }
    // The pictures of the record shown so far go with it.
    if (folder) {
        QDir dir(folder->path());
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            dir.remove(name);
    }
}

void TkDBWebBrowser::CollectImages()
{
    inProcList.Empty();
    contentList.Empty();
    const QJsonObject found = QJsonDocument::fromJson(EditPage()->EvaluateAndWait(QStringLiteral(
            "JSON.stringify({ background: (document.body && document.body.getAttribute('background')) || '',"
            " images: Array.from(document.images).map(function (i) { return i.getAttribute('src') || ''; }) })")).toString().toUtf8()).object();
    auto note = [this](const QString &address) {
        inProcList.Append(QString(), address);
        QString key;
        if (!ReadImageReference(ImageAddressToPath(address), key).isEmpty())
            contentList.Append(QString(), key);
    };
    const QString background = found.value(QStringLiteral("background")).toString();
    if (!background.isEmpty())
        note(background);
    for (const QJsonValue &v : found.value(QStringLiteral("images")).toArray())
        note(v.toString());
    inProcList.RemoveDuplicates();
    std::vector<TkImageWork> work;
    for (const element &e : inProcList.Entries()) {
        QString key;
        const QString reference = ReadImageReference(e.name, key);
        if (!reference.isEmpty() && FImages->FindKey(key))
            work.push_back({reference, FImages->PictureBytes()});
    }
    if (work.empty())
        return;
    if (!folder) {
        // Private to the user (mode 0700), removed with the field.
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/dv-html-XXXXXX"));
        if (!folder->isValid())
            throw Exception(QStringLiteral("Mape za slike ni mogoče narediti: %1").arg(folder->errorString()));
    }
    FThread = std::make_unique<TkDBThread>(std::move(work), folder->path(), outProcList, lock, this);
    FThread->Start();
}

void TkDBWebBrowser::ImageFileReady()
{
    QString path, reference;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!outProcList.TakeFirst(path, reference))
            return;
    }
    const QString address = QUrl::fromLocalFile(path + QLatin1Char('/') + reference).toString(QUrl::FullyEncoded);
    // The page answers when it can; a background that shows the picture ends this message, the next
    // file brings the next one. Nothing waits here, so no other message is handled in the middle.
    QPointer<TkDBWebBrowser> self(this);
    EditPage()->runJavaScript(QStringLiteral(
            "(function (reference, address) {"
            " var b = document.body;"
            " if (b && (b.getAttribute('background') || '').indexOf(reference) >= 0) { b.setAttribute('background', address); return true; }"
            " Array.from(document.images).forEach(function (i) {"
            "   if ((i.getAttribute('src') || '').indexOf(reference) >= 0) i.setAttribute('src', address); });"
            " return false; })(%1, %2)").arg(JsStringLiteral(reference), JsStringLiteral(address)),
            QWebEngineScript::ApplicationWorld, [self](const QVariant &background) {
                if (self && !background.toBool())
                    self->ImageFileReady();
            });
}
