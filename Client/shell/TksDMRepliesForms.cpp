// Reply messages through which the server steers the client's windows: closing the edit form (46), a grid
// to refresh (56), an activity queued after the current one (60), the edit form's PDF tab (61) and a data
// set exchanged with a hidden page of the web application (67).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Client/shell/AppPageFrm.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/TNetDataSet.h"
#include "Platform/rtl/Exception.h"


#include <memory>

namespace {

TNameValueList CaptionLines(const TReplyWalk &w)
{
    TNameValueList lines;
    lines.SetText(w.Text("MsgCaption"));
    return lines;
}

// Type 46: only the edit form that sent the request closes; nothing is marked.
void CloseEditFormStep(TReplyWalk &w)
{
    auto *form = qobject_cast<TClientEdit *>(w.Sender);
    if (!form)
        return;
    const TNameValueList caption = CaptionLines(w);
    // Has to be set before the button handlers below run, since they finish the form. Unless the
    // message says SAVEMSG=1, the form is told not to ask about unsaved changes.
    if (caption.Value(QStringLiteral("SAVEMSG")) != QLatin1String("1"))
        form->DoNotAskToSaveChanges = true;
    // Only BTN=OK confirms the form; another value or a missing one cancels it.
    if (caption.Value(QStringLiteral("BTN")) == QLatin1String("OK"))
        form->OkBtnClick(nullptr);
    else
        form->CancelBtnClick(nullptr);
}

TGlavni *SenderScreen(TReplyWalk &w) { return dynamic_cast<TGlavni *>(w.DM.GetGlavniFromSender(w.Sender)); }

// The frame a type-56 GRIDTYPE names for the sender, or none.
TGridFrame *NamedFrame(TReplyWalk &w, const QString &gridType)
{
    // Null when the sender is an edit form. CURRENT and EDITTAB then name no frame, while PARENT
    // goes on to the grid the form was opened from.
    auto *grid = qobject_cast<TGridFrame *>(w.Sender);
    if (gridType == QLatin1String("CURRENT") || gridType == QLatin1String("EDITTAB"))
        return grid;
    if (gridType == QLatin1String("PARENT")) {
        if (grid)
            return grid->ParentFrame;
        if (auto *form = qobject_cast<TClientEdit *>(w.Sender))
            return qobject_cast<TGridFrame *>(form->SenderComponent.data());
        return nullptr;
    }
    // One level down from the sending grid: a master view leads to the detail frame, a detail view
    // to the subdetail frame, and other grids have no child.
    if (gridType == QLatin1String("CHILD")) {
        if (!grid)
            return nullptr;
        TGlavni *screen = SenderScreen(w);
        if (!screen)
            return nullptr;
        if (grid->IsMasterView)
            return screen->DetailFrame;
        if (grid->IsDetailView)
            return screen->SubDetailFrame;
        return nullptr;
    }
    // The remaining names are places on the sender's screen and do not depend on which of its
    // grids sent the request.
    TGlavni *screen = SenderScreen(w);
    if (!screen)
        return nullptr;
    if (gridType == QLatin1String("MASTER"))
        return screen->MasterFrame;
    if (gridType == QLatin1String("DETAIL"))
        return screen->DetailFrame;
    if (gridType == QLatin1String("SUBDETAIL"))
        return screen->SubDetailFrame;
    return nullptr;
}

// Type 56.
void RefreshFrameStep(TReplyWalk &w)
{
    // Marking and the failure check at the end happen for silent handling too; only the refresh
    // itself is left out then.
    w.Mark();
    if (!w.HandleSilenty) {
        const TNameValueList caption = CaptionLines(w);
        QString gridType = caption.Value(QStringLiteral("GRIDTYPE"));
        if (gridType.isEmpty())
            gridType = QStringLiteral("CURRENT");
        bool ok = false;
        const int positionId = caption.Value(QStringLiteral("POSITIONID")).trimmed().toInt(&ok);
        // A POSITIONID of " 42 " gives 42; a missing or non-numeric one gives -1, so no position
        // from an earlier message is kept.
        w.DM.RefreshFrame_PositionId = ok ? positionId : -1;
        w.DM.RefreshFrame = nullptr;
        // May store null, for an unknown GRIDTYPE or a sender without such a frame. This also
        // replaces a frame that an earlier message had named.
        w.DM.RefreshFrame = NamedFrame(w, gridType);
        // Otherwise the frame and the position just stay stored in the data module.
        if (caption.Value(QStringLiteral("IMMEDIATE")) == QLatin1String("1"))
            w.DM.CheckAndRefreshFrame();
    }
    w.FailureCheck();
}

// Type 60.
void QueueActivityStep(TReplyWalk &w)
{
    QObject *target = nullptr;
    bool known = false;
    if (auto *form = qobject_cast<TClientEdit *>(w.Sender)) {
        // An edit form counts only when a grid opened it. A Title of "1" then aims the activity at
        // the form's own detail frame, any other value at that grid.
        if (qobject_cast<TGridFrame *>(form->SenderForm.data())) {
            known = true;
            target = w.SpecText("Title") == QLatin1String("1") ? static_cast<QObject *>(form->DetailFrame)
                                                                 : form->SenderForm.data();
        }
    } else if (auto *grid = qobject_cast<TGridFrame *>(w.Sender)) {
        known = true;
        target = grid;
    }
    // The target can be null even for a known sender, for example when the form has no detail
    // frame. Nothing is queued then, yet the message still counts as handled.
    if (known && target)
        w.DM.AddExecuteAction(w.Msg.ChildValueAsInteger("ID", -1), w.SpecText("FieldCaption"), target);
    w.Msg.Set_Handled(true);
    w.FailureCheck();
}

// Type 61.
void RefreshPdfTabStep(TReplyWalk &w)
{
    w.Mark();
    if (w.HandleSilenty)
        return;
    // Only a flag is set; this step itself reloads nothing in the form.
    if (auto *form = qobject_cast<TClientEdit *>(w.Sender))
        form->RefreshPDFTab = true;
}

// Finds the first line with this name, ignoring case: "Code=5" matches CODE. A line without an
// equals sign is taken as a name as a whole.
int NameIndex(const QStringList &lines, const QString &name)
{
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        const QString lineName = eq < 0 ? lines[i] : lines[i].left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int RunHiddenPage(TksDM &dm, int formId, const QString &url, TNetDataSet *paramDataSet, TNetDataSet *netDataSet)
{
    // When this hook is set it replaces the page entirely, and its return value is used as the
    // page's result.
    if (dm.HiddenAppPageStep)
        return dm.HiddenAppPageStep(formId, url, paramDataSet, netDataSet);
    // The page is freed on return, so whatever the caller needs from it has to be in the output
    // data set by then.
    const std::unique_ptr<TAppPage> page = std::make_unique<TAppPage>(nullptr);
    if (formId == -1)
        page->LoadPageWithDataSet(url, paramDataSet, netDataSet, nullptr);
    else
        page->LoadFormWithDataSet(formId, QString(), paramDataSet, netDataSet, nullptr);
    return page->StartHidden(5000);
}

// Type 67: the row goes to a hidden page, and what the page wrote comes back.
TStepEnd HiddenPageStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    QStringList lines = w.Text("MsgCaption").split(QLatin1Char(';'));
    // Splitting an empty text gives one empty item. Kept, it would put a stray semicolon at the
    // front of the answer.
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    if (!dm.NetClient)
        throw Exception(QStringLiteral("Pages of the web application need a session with the web application server."));
    TNetDataSet *output = dm.NetClient->CreateNetDataSet();
    TNetDataSet *input = dm.NetClient->CreateNetDataSet();
    input->Append();
    // Only the first equals sign separates: "Path=a=b" sets Path to "a=b", and a line without one
    // sets an empty value. Items with an empty name, as left by a doubled semicolon, are skipped.
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.isEmpty())
            continue;
        TNetField *field = input->FindField(name);
        if (!field)
            field = input->Fields().Add(name);
        field->SetAsString(eq < 0 ? QString() : line.mid(eq + 1));
    }
    const QString target = w.Text("HashToSign");
    bool isNumber = false;
    int formId = target.trimmed().toInt(&isNumber);
    // The target is either a form's number or an address. -1 stands for an address here and in
    // RunHiddenPage, so "12" loads form 12 while other text is resolved and loaded as a page.
    if (!isNumber)
        formId = -1;
    const QString url = formId == -1 ? dm.ParsePathConsts(target) : QString();
    // Only a result of 1 counts as success. Anything else ends the message as handled with a false
    // result and no repeat, and no answer is written.
    if (RunHiddenPage(dm, formId, url, input, output) != 1) {
        w.Msg.Set_Handled(true);
        w.NoRepeat();
        w.Result = false;
        return TStepEnd::Normal;
    }
    // Each output column once as "name=value": the server reads the row back by its names.
    const int count = output->FieldCount();
    if (count > 0 && output->RecordCount() > 0)
        output->First();
    for (int i = 0; i < count; ++i) {
        TNetField *field = output->Fields().Field(i);
        const QString name = field->fieldName();
        const QString item = name + QLatin1Char('=') + field->AsString();
        // A column already sent keeps its place and takes the new value, a new one goes to the
        // end: "A=1;B=2" with the output B=5 and C=7 becomes "A=1;B=5;C=7".
        const int at = NameIndex(lines, name);
        if (at < 0)
            lines << item;
        else
            lines[at] = item;
    }
    w.Msg.Set_AnswerCode(lines.join(QLatin1Char(';')));
    w.Msg.Set_Handled(true);
    w.Repeat();
    w.Result = true;
    return TStepEnd::Normal;
}

} // namespace

// Returns whether the type belongs to this group, not whether the step succeeded: true also comes
// back when a step found no suitable sender. Success is left in the walk, and end differs from
// Normal only if type 67 sets it. A new type needs its case here to be reached.
bool RunFormStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    end = TStepEnd::Normal;
    switch (type) {
    case 46: CloseEditFormStep(walk); return true;
    case 56: RefreshFrameStep(walk); return true;
    case 60: QueueActivityStep(walk); return true;
    case 61: RefreshPdfTabStep(walk); return true;
    case 67: end = HiddenPageStep(walk); return true;
    default: return false;
    }
}
