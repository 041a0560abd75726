// Senders and what stands behind them (the screen window, the request document), and a record written as
// an Objects element of a record list.
#include "Client/session/TksDM.h"

#include "Client/controls/kPDFViewer.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/EditFltr.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/actions/TActionWizards.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kSessionControls.h"
#include "Client/transport/RecordList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>

namespace {

QString TypeName(const QObject *Object) { return QString::fromLatin1(Object->metaObject()->className()); }

} // namespace

// Follows links from the sender until it meets a screen window: an edit form leads to its
// SenderForm, a filter to its Sender, a grid to its Owner, a viewer to its parent. An empty link,
// a TAppPage or running out of rounds gives null without a message.
IksScreenWindow *TksDM::GetGlavniFromSender(QObject *Sender)
{
    QObject *o = Sender;
    // Senders are weak references that may point back along the chain: the rounds are bounded.
    for (int round = 0; o && round < kMaxSenderRounds; ++round) {
        if (o->inherits("TAppPage"))
            return nullptr;
        // Records that a link was followed in this round, so the parent fallback below is not used
        // on top of it. A plain button follows none and climbs parent by parent until it reaches,
        // say, a grid frame, which then jumps to its Owner.
        bool applied = false;
        if (auto *edit = qobject_cast<TClientEdit *>(o)) {
            o = edit->SenderForm.data();
            applied = true;
            if (!o)
                return nullptr;
        }
        if (auto *filter = dynamic_cast<TEditFilter *>(o)) {
            o = filter->Sender;
            applied = true;
            if (!o)
                return nullptr;
        }
        if (auto *frame = qobject_cast<TGridFrame *>(o)) {
            o = frame->Owner;
            applied = true;
            if (!o)
                return nullptr;
        }
        if (dynamic_cast<TkPDFViewer *>(o)) {
            o = o->parent();
            applied = true;
            if (!o)
                return nullptr;
        }
        // An object that is itself a screen window is left out here, so it is returned below
        // instead of being swapped for the current one.
        if (auto *main = dynamic_cast<IksGridMainHost *>(o); main && !dynamic_cast<IksScreenWindow *>(o)) {
            o = main->CurrentScreenWindow();
            applied = true;
            if (!o)
                return nullptr;
        }
        if (auto *screen = dynamic_cast<IksScreenWindow *>(o))
            return screen;
        // A control or part inside a window stands for its window.
        if (!applied && o->parent()) {
            o = o->parent();
            continue;
        }
        if (!applied) {
            // Reached only by an object of no known kind that has no parent.
            ShowErrorBox(QStringLiteral("GetGlavniFromSender - recognition from type \"%1\" not yet supported.").arg(TypeName(o)));
            return nullptr;
        }
    }
    return nullptr;
}

// Unlike GetGlavniFromSender, this does not climb through parents: after unwrapping, the object
// must be a grid, main host, screen window or edit form, or an error box is shown.
IXMLRequest TksDM::GetRequestFromSender(QObject *Sender)
{
    if (!Sender) {
        ShowErrorBox(QStringLiteral("GetRequestFromSender - recognition from type \"nil\" not supported."));
        return IXMLRequest();
    }
    QObject *o = Sender;
    if (auto *filter = dynamic_cast<TEditFilter *>(o); filter && filter->Sender)
        o = filter->Sender;
    // Runs after the filter step, so a filter whose Sender is a wizard is taken on to the wizard's
    // SenderGlavni.
    if (auto *wizard = dynamic_cast<IInputWizard *>(o); wizard && wizard->SenderGlavni)
        o = wizard->SenderGlavni;
    if (auto *frame = qobject_cast<TGridFrame *>(o)) {
        IXMLRequest *request = nullptr;
        // A grid on an edit form or wizard uses that holder's request ahead of its Owner's.
        // Finding none gives an empty IXMLRequest, without a message.
        if ((frame->IsOnEdit || frame->IsIndependentOnEdit) && frame->ParentEdit)
            request = frame->ParentEdit->GridHostRequest();
        else if (frame->IsOnWizard && frame->ParentWizard)
            request = frame->ParentWizard->GridHostRequest();
        else if (auto *host = dynamic_cast<IksGridHost *>(frame->Owner))
            request = host->GridHostRequest();
        if (request)
            return *request;
        return IXMLRequest();
    }
    if (auto *main = dynamic_cast<IksGridMainHost *>(o); main && !dynamic_cast<IksScreenWindow *>(o)) {
        if (QObject *screen = main->CurrentScreenWindow())
            return GetRequestFromSender(screen);
        return IXMLRequest();
    }
    if (dynamic_cast<IksScreenWindow *>(o) || qobject_cast<TClientEdit *>(o))
        if (auto *host = dynamic_cast<IksGridHost *>(o))
            if (IXMLRequest *request = host->GridHostRequest())
                return *request;
    ShowErrorBox(QStringLiteral("GetRequestFromSender - recognition from type \"%1\" not yet supported.").arg(TypeName(o)));
    return IXMLRequest();
}

void TksDM::AddRecordToXML(const IXMLObjectList &ObjectList, TDataSet *DataSet, int ViewId, bool GetCompleteData)
{
    // LocateView has to succeed first, because CaptionFields and PrimaryIndexFields are read from
    // the current row of ksViewCDS; when it fails, nothing is added.
    if (!LocateView(ViewId, true))
        return;
    const TField *captionFields = ksViewCDS->FindField(QStringLiteral("CaptionFields"));
    const TField *keyFields = ksViewCDS->FindField(QStringLiteral("PrimaryIndexFields"));
    TRecordListEntry entry;
    entry.ksViewId = ViewId;
    const QString key = keyFields ? keyFields->AsString() : QString();
    if (const TField *k = DataSet && !key.isEmpty() ? DataSet->FindField(key) : nullptr)
        entry.KeyValue = k->AsString();
    entry.Caption = GetCurentCaption(DataSet, captionFields ? captionFields->AsString() : QString());
    // The lambda holds only the pointer, so DataSet must still exist whenever it is called.
    if (GetCompleteData)
        entry.CompleteRecordPacket = [DataSet] { return CompleteRecordPacket(DataSet); };
    AddRecordListItem(ObjectList, entry, SQLDatabaseName);
}

QString TksDM::GetRecordAsXML(TDataSet *DataSet, int ViewId)
{
    if (!DataSet || !DataSet->Active())
        return QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so each one set needs one restore; the destructor does it on return
    // and when an exception passes through.
    const struct TRestore { ~TRestore() { QApplication::restoreOverrideCursor(); } } restore;
    TXMLDocument doc;
    const IXMLObjectList list = BuildRecordList(doc, rltCopy, {}, SQLDatabaseName);
    AddRecordToXML(list, DataSet, ViewId, true);
    return RecordListItemText(list);
}
