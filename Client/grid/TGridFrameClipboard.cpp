// Records copied or cut to the clipboard as a record list (root ObjectList), and pasted again: inserts
// prefilled from each copied record, copies made by the server (129), or cut records moved under the
// current row's tree parent (13, 14, 133).
#include "Client/controls/kCSDBGrid.h"
#include "Client/grid/GridClipboard.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridPrintHost.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/PNodeInfo.h"
#include "Client/session/TksDM.h"
#include "Client/transport/RecordList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>

// Adds the current record of DataSet to the list as one entry. The key and caption field names are
// read from ksViewCDS right after LocateView, so that call has to come first; when it fails, the
// list stays as it was.
void AddRecordToXML(const IXMLObjectList &ObjectList, TDataSet *DataSet, int ViewId, bool GetCompleteData)
{
    TksDM &dm = *ksDM;
    if (!dm.LocateView(ViewId, true))
        return;
    TRecordListEntry entry;
    entry.ksViewId = ViewId;
    // The whole PrimaryIndexFields text is taken as one field name. A dataset without such a field
    // yields an entry with an empty key, not an error.
    const TField *key = DataSet->FindField(MetaText(dm.ksViewCDS.get(), "PrimaryIndexFields"));
    entry.KeyValue = key ? key->AsString() : QString();
    entry.Caption = dm.GetCurentCaption(DataSet, MetaText(dm.ksViewCDS.get(), "CaptionFields"));
    if (GetCompleteData) {
        if (!dynamic_cast<TClientDataSet *>(DataSet))
            throw Exception(QStringLiteral("Not a custom client dataset!"));
        // The callback holds only the dataset pointer, so it packs whichever record is current at
        // the moment it runs. The cursor must not move between here and the use of the entry.
        entry.CompleteRecordPacket = [DataSet] { return CompleteRecordPacket(DataSet); };
    }
    AddRecordListItem(ObjectList, entry, dm.SQLDatabaseName);
}

namespace {

void SetClipboardText(const QString &Text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(Text);
}

QString ClipboardText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

// Text that is not an integer counts as one copy: " 3 " gives 3, while "abc" and an empty text
// give 1.
int CopyCount(const QString &Text)
{
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    return ok ? n : 1;
}

QString NotRecognised()
{
    return ksDM->DoLocalize(670, QStringLiteral("XML ni prepoznaven (ne vsebuje <ObjectList>)."));
}

QString TreeEditingOff()
{
    return ksDM->DoLocalize(657, QStringLiteral("Urejanje drevesa ni možno. V opciji Pogled --> \"Urejanje drevesa\" "
                                                "najprej označite svojo namero."));
}

bool ConfirmPaste(const QString &Text)
{
    return ConfirmOkCancel(ksDM->DoLocalize(666, QStringLiteral("Posebno lepljenje")), Text);
}

} // namespace

// ---- copy and cut -------------------------------------------------------------------------------------------------

void TGridFrame::CopyPupClick(QObject *Sender)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    // With no open dataset or no records the handler leaves before anything is touched, and the
    // clipboard keeps its content.
    if (!ds->Active() || ds->IsEmpty())
        return;
    // CopyPup and CutPup share this handler, so the sender's object name is what selects a cut;
    // any other sender, or none, copies.
    const bool cut = Sender && Sender->objectName() == QLatin1String("CutPup");
    // 1
    SetHourglassCursor();
    TXMLDocument doc;
    const IXMLObjectList list = GetObjectList(doc);
    // PastePupClick reads this type back from the clipboard text to choose between making copies
    // and moving the records.
    list.Set_ListType(cut ? rltCut : rltCopy);
    // 2, 5
    ds->DisableControls();
    setUpdatesEnabled(false);
    // Each GotoBookmark below would otherwise fire the scroll handler for a row that is only being
    // read.
    const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
    ds->AfterScroll = nullptr;
    const TBookmark bookmark = ds->GetBookmark();
    // Runs on every way out from here on, the early returns and exceptions included. The cursor
    // goes back to its row while AfterScroll is still off, so the return itself does not fire the
    // handler either.
    const auto restore = ScopeGuard([this, ds, afterScroll, bookmark] {
        if (ds->BookmarkValid(bookmark))
            ds->GotoBookmark(bookmark);
        ds->AfterScroll = afterScroll;
        setUpdatesEnabled(true);
        ds->EnableControls();
        SetDefaultCursor();
    });
    // 3: a screen's copy comes from the server.
    if (!cut && !IsOnEdit && !IsOnWizard && !IsOnDezaDizu) {
        const QString keys = GetSelectedRows(1);
        if (keys.isEmpty())
            return;
        // The selected keys travel out in ServerData and the finished clipboard text comes back in
        // ClientData.
        dm.SetToWorkRequest(38, Current_ksViewId, -1);
        dm.WorkRequest.Body().Set_ServerData(keys);
        const bool sent = dm.DoServerRequest(dm.WorkRequest, QString(), this);
        const TXMLBody reply = dm.WorkRequest.Body();
        // WorkRequest belongs to the data module and is used again by other requests, so the keys
        // are taken out before the outcome is looked at, whether or not the request was sent.
        reply.Set_ServerData(QString());
        if (!sent)
            return;
        // The text must reach the clipboard before the next line empties ClientData.
        SetClipboardText(reply.ClientData());
        reply.Set_ClientData(QString());
        return;
    }
    // 4
    const TBookmarkList &selected = Grid->SelectedRows();
    // Without marked rows the current record is the one taken. Cut entries go without the complete
    // record packet, since the move in PastePupClick reads just their view, object id, ID and
    // caption.
    if (selected.Count() == 0) {
        AddRecordToXML(list, ds, Current_ksViewId, !cut);
    } else {
        for (int i = 0; i < selected.Count(); ++i) {
            // A bookmark whose row no longer exists is skipped and the remaining rows are still
            // taken.
            if (!ds->BookmarkValid(selected.Items(i)))
                continue;
            ds->GotoBookmark(selected.Items(i));
            AddRecordToXML(list, ds, Current_ksViewId, !cut);
        }
    }
    // Written once, after all rows are in the list: an exception on the way leaves the earlier
    // clipboard content in place.
    SetClipboardText(doc.XML());
}

// ---- paste ----------------------------------------------------------------------------------------------------------

QString TGridFrame::PasteMasterRecordValues()
{
    // The result is one "name=value" line per master connection, with field and filter names
    // replaced by their present values. A master view, or a frame without connections, gives an
    // empty text.
    if (!MasterRecordConnections || IsMasterView)
        return QString();
    // An independent frame on an edit takes its values from the edit's record, any other from its
    // parent frame. With neither, the master stays null and plain connection values are passed on
    // as they are written.
    TDataSet *master = nullptr;
    if (IsIndependentOnEdit && ParentEdit)
        master = ParentEdit->EditDataSet();
    else if (ParentFrame)
        master = ParentFrame->ClientDataSet.get();
    QStringList lines;
    for (int i = 0; i < MasterRecordConnections->Count(); ++i) {
        const QString name = MasterRecordConnections->Name(i);
        QString value = MasterRecordConnections->ValueFromIndex(i);
        // A connection defined by a query has no value that could be read from the master record,
        // so it gets no line.
        if (value.contains(QLatin1String("SELECT "), Qt::CaseInsensitive))
            continue;
        // The markers have to go before the lookup, as the rest must be a bare field name:
        // "Id:STRICT" becomes "Id".
        value.remove(QStringLiteral(":OPTIONAL"));
        value.remove(QStringLiteral(":STRICT"));
        if (value.startsWith(QLatin1Char('{'))) {
            // Braces name a filter of the parent edit, with an optional zero-based part in
            // brackets. "{Period[1]}" gives field "Period" and part 1, so a filter value "10;20"
            // yields "20". A part beyond the end yields an empty text.
            QString field = value.mid(1, value.size() - 2);
            int part = -1;
            static const QRegularExpression index(QStringLiteral("\\[(\\d+)\\]$"));
            if (const QRegularExpressionMatch m = index.match(field); m.hasMatch()) {
                part = m.captured(1).toInt();
                field.chop(m.capturedLength(0));
            }
            QString filterValue;
            if (ParentEdit) {
                for (PCustomFilterInfo *f : ParentEdit->EditFilters())
                    if (f->FieldName.compare(field, Qt::CaseInsensitive) == 0) {
                        filterValue = part < 0 ? f->Value() : f->Value().split(QLatin1Char(';')).value(part);
                        break;
                    }
            }
            // Without a parent edit or a matching filter the value is empty, and the line still
            // goes out as "name=".
            value = filterValue;
        } else if (master && master->Active() && master->FindField(value)) {
            value = master->FindField(value)->AsString();
        }
        lines << name + QLatin1Char('=') + value;
    }
    return lines.join(QLatin1Char('\n'));
}

// The clipboard text is recognised, loaded and checked against this view, with the first record
// standing for the whole list. A lone record and a plain copy list go through insertOne, a special
// paste of a copy list goes to the server as one request, and a cut list goes out through the
// frame's own request slot.
void TGridFrame::PastePupClick(QObject *Sender)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active())
        return;
    const bool special = Sender && Sender->objectName() == QLatin1String("PasteSpecialPup");
    const QString text = ClipboardText();
    TXMLDocument doc;
    QList<IXMLObjects> records;
    const TRecordListText kind = RecognizeRecordListText(text);
    if (kind == TRecordListText::None) {
        ShowInfoBox(NotRecognised());
        return;
    }
    try {
        records = LoadRecordListText(doc, text);
    } catch (const EAbort &) {
        // Handlers are tried in order, so the silent abort must be caught ahead of the general one
        // to pass on without a message box.
        throw;
    } catch (const Exception &) {
        // The safe parser refuses a DTD, entities and oversized text: nothing is pasted.
        ShowInfoBox(NotRecognised());
        return;
    }
    const auto wrongView = [&] {
        ShowInfoBox(dm.DoLocalize(662, QStringLiteral("Objekti niso pravega tipa")));
    };
    // Clears the paste state on every way out below, exceptions included. Otherwise the next
    // ordinary insert would still find DoPasteFromClipBoard set and the old record in PasteData.
    const auto resetPaste = ScopeGuard([this, &dm] {
        DoPasteFromClipBoard = false;
        PasteData.clear();
        PasteIsLeaf.clear();
        PasteSpecial = false;
        dm.DoNotSetSender = false;
    });
    // Stores the record in the frame's paste fields and then presses Insert on the navigator, so
    // the fields must be set before the click. With setSender false, DoNotSetSender keeps its
    // present value.
    const auto insertOne = [&](const IXMLObjects &record, bool doNotSetSender, bool setSender) {
        DoPasteFromClipBoard = true;
        if (setSender)
            dm.DoNotSetSender = doNotSetSender;
        PasteData = record.XML();
        PasteIsLeaf = record.ChildValue("IsLeaf");
        PasteSpecial = special;
        try {
            ClickNavigatorButton(nbInsert, false);
        } catch (const EAbort &) {
            // This record's insert ended silently; the others go on.
        }
    };
    // 1: a lone record.
    if (kind == TRecordListText::Objects) {
        if (records.isEmpty()) {
            ShowInfoBox(NotRecognised());
            return;
        }
        // A view id that is missing or not a number reads as -1 and so does not match an ordinary
        // view.
        if (StrToIntDef(records.first().ChildValue("ksViewId"), -1) != Current_ksViewId) {
            wrongView();
            return;
        }
        if (special && dm.ClientMode != 1 && dm.IsProgramTreeView(Current_ksViewId)) {
            ShowInfoBox(TreeEditingOff());
            return;
        }
        if (special && !ConfirmPaste(dm.DoLocalize(669, QStringLiteral("Ali res želite samodejno prilepiti nov objekt?"))))
            return;
        insertOne(records.first(), false, false);
        return;
    }
    // 2
    if (records.isEmpty()) {
        ShowInfoBox(dm.DoLocalize(661, QStringLiteral("XML ne vsebuje objektov.")));
        return;
    }
    if (StrToIntDef(records.first().ChildValue("ksViewId"), -1) != Current_ksViewId) {
        wrongView();
        return;
    }
    // A missing or unreadable type reads as 0. A type that is neither rltCopy nor rltCut ends the
    // paste without a message, just before the move.
    const int listType = StrToIntDef(GetObjectList(doc).ChildValue("ListType").trimmed(), 0);
    // 3
    if (listType == rltCopy) {
        // On an edit the special item falls back to plain inserts, and the question about many
        // records is not asked there. Elsewhere 5 records go straight on and 6 bring the question:
        // Yes switches to the special paste, No keeps the plain one, Cancel pastes nothing.
        bool runSpecial = special && !IsOnEdit;
        if (!runSpecial && !IsOnEdit && records.size() > 5) {
            const int answer = AskYesNoCancel(dm.DoLocalize(
                    846, QStringLiteral("Prilepiti želite več kot 5 objektov. Bi morda raje uporabili posebno lepljenje?")));
            if (answer == IDCANCEL)
                return;
            runSpecial = answer == IDYES;
        }
        if (!runSpecial) {
            // b: from the last to the first; only the first handled sets the sender.
            for (qsizetype i = records.size() - 1; i >= 0; --i)
                insertOne(records.at(i), i != records.size() - 1, true);
            return;
        }
        // d
        if (dm.ClientMode != 1 && dm.IsProgramTreeView(Current_ksViewId)) {
            ShowInfoBox(TreeEditingOff());
            return;
        }
        if (!dm.InputValueWizard)
            throw Exception(QStringLiteral("The input wizard is not available."));
        QString count = QStringLiteral("1");
        if (!dm.InputValueWizard(dm.DoLocalize(663, QStringLiteral("Število kopij")),
                                 dm.DoLocalize(664, QStringLiteral("Izberite število kopij")),
                                 dm.DoLocalize(665, QStringLiteral("Število kopij:")), 1, count))
            return;
        const int copies = CopyCount(count);
        dm.SetToWorkRequest(129, Current_ksViewId, -1);
        // WorkRequest is shared, so the fields filled below are emptied again even when the user
        // refuses the question. The cursor is reset before the null test and therefore in every
        // case.
        const auto clean = ScopeGuard([&dm] {
            SetDefaultCursor();
            if (dm.WorkRequest.IsNull())
                return;
            const TXMLBody body = dm.WorkRequest.Body();
            body.Set_MasterViewInsertIsLeaf(QString());
            body.Set_DetailViewSelectedRows(QString());
            body.Set_Master_AgregateFunctionFields(QString());
            body.Set_Detail_AgregateFunctionFields(QString());
            body.ObjectList().Objects().Clear();
            const IXMLEditContext context = body.EditContext();
            context.Set_Master_ksViewId(-1);
            context.Set_MasterViewPosition(-1);
            context.Set_MasterViewIsInsert(false);
            context.Set_MasterRecordValues(QString());
        });
        const TXMLBody body = dm.WorkRequest.Body();
        // DetailViewPosition carries the number of copies in this request, whatever its name
        // suggests.
        body.Set_DetailViewPosition(copies);
        // The question shows the total: 3 copies of 4 records ask about 12 new objects. The
        // product is widened first, so a large count does not overflow int.
        const QString question = dm.DoLocalize(667, QStringLiteral("Ali res želite samodejno prilepiti nove objekte (%s1%)?"),
                                               {QString::number(qsizetype(copies) * records.size())});
        if (!ConfirmPaste(question))
            return;
        SetHourglassCursor();
        body.Set_ksProgramModuleId(Current_ksProgramModuleId);
        body.Set_MasterViewInsertIsLeaf(QStringLiteral("1"));
        body.Set_CurrParent_ksViewId(Current_ksViewId);
        QString parentCaption;
        body.Set_CurrParent_PositionId(GetParentNode(true, parentCaption, false));
        // These two fields carry the key prefix of the screen's node here; under a host of another
        // type they go out empty.
        auto *screen = dynamic_cast<TGridScreenHost *>(HostObject());
        body.Set_Master_AgregateFunctionFields(screen ? screen->FNodeInfo.PrefixKeyField : QString());
        body.Set_Detail_AgregateFunctionFields(screen ? screen->FNodeInfo.PrefixKey : QString());
        WriteFrameFilterValues(*this, body, true);
        if (!IsMasterView) {
            const IXMLEditContext context = body.EditContext();
            // A detail view also tells the server which master record the copies belong to. The
            // position comes from the host's own request when there is one, with -1 for missing
            // numbers.
            context.Set_MasterRecordValues(PasteMasterRecordValues());
            const IXMLRequest host = GetRequest();
            if (!host.IsNull()) {
                const IXMLEditContext from = host.Body().EditContext();
                context.Set_Master_ksViewId(StrToIntDef(from.ChildValue("Master_ksViewId"), -1));
                context.Set_MasterViewPosition(StrToIntDef(from.ChildValue("MasterViewPosition"), -1));
                context.Set_MasterViewIsInsert(from.ChildValue("MasterViewIsInsert").trimmed().toLower() == QLatin1String("true"));
            }
        }
        PutRecordsIntoRequest(body, records);
        // The view is refreshed only after a successful request, as the new records exist on the
        // server and not yet in this dataset.
        if (dm.DoServerRequest(dm.WorkRequest, QString(), this))
            DoRefreshDataSet(false, true);
        return;
    }
    // 4: cut records move under the current row's parent.
    if (listType != rltCut)
        return;
    IXMLRequest *slot = RequestSlot();
    if (!slot || slot->IsNull())
        return;
    // The slot is the frame's own request and lives on after the move, so its type is remembered
    // and put back by the guard, which also empties the record list on refusal or failure.
    const QString keptType = slot->Body().ChildValue("kuaRequestTypeId");
    const auto back = ScopeGuard([slot, keptType] {
        if (slot->IsNull())
            return;
        slot->Body().SetChildValue("kuaRequestTypeId", keptType);
        slot->Body().ObjectList().Objects().Clear();
    });
    {
        const TXMLBody body = slot->Body();
        body.ObjectList().Set_ListType(listType);
        const IXMLObjectsList items = body.ObjectList().Objects();
        // Records left from an earlier use of the slot would otherwise be moved along.
        items.Clear();
        for (const IXMLObjects &from : std::as_const(records)) {
            const IXMLObjects to = items.Add();
            to.Set_ksViewId(from.ksViewId());
            to.Set_ksObjectId(from.ksObjectId());
            to.Set_ID(from.ID());
            to.Set_Caption(from.Caption());
        }
    }
    QStringList captions;
    for (const IXMLObjects &r : std::as_const(records))
        captions << QLatin1Char('"') + r.Caption() + QLatin1Char('"');
    QString parentCaption;
    // The one call gives both the node id sent to the server and the caption shown in the
    // question, so the user confirms the same target that is sent.
    const int parent = GetParentNode(true, parentCaption, false);
    if (ConfirmDelete(dm.DoLocalize(668, QStringLiteral("Ali želite res premakniti %s1% na \"%s2%\"?"),
                                    {captions.join(QStringLiteral(", ")), parentCaption})) != IDYES)
        return;
    {
        const TXMLBody body = slot->Body();
        body.Set_kuaRequestTypeId(IsMasterView ? 13 : IsSubDetailView ? 133 : 14);
        // IgnoreRequiredFields carries the id of the new parent node in a move request.
        body.Set_IgnoreRequiredFields(parent);
        body.Set_ksProgramModuleId(Current_ksProgramModuleId);
        body.Set_ReconcileLevel(0);
        body.ReconcileMessages().Clear();
    }
    if (dm.ClientMode != 1 && dm.IsProgramTreeView(Current_ksViewId)) {
        ShowInfoBox(TreeEditingOff());
        return;
    }
    bool sent = false;
    // An abort counts as not sent. The cut list then stays in the clipboard and can be pasted
    // again.
    try {
        sent = dm.DoServerRequest(*slot, QString(), this);
    } catch (const EAbort &) {
        sent = false;
    }
    if (!sent)
        return;
    // Emptied only after success: the records have moved, and a second paste would ask to move
    // them once more.
    SetClipboardText(QString());
    DoRefreshDataSet(false, true);
}

void TGridFrame::ConnectClipboardItems()
{
    // Passes the action itself as Sender, because the handlers tell their items apart by object
    // name. A menu without the item is left alone.
    const auto connectItem = [this](const char *name, void (TGridFrame::*handler)(QObject *)) {
        if (QAction *a = MenuItem(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, a, handler] { RunGuarded(a, [&] { (this->*handler)(a); }); });
    };
    connectItem("CopyPup", &TGridFrame::CopyPupClick);
    connectItem("CutPup", &TGridFrame::CopyPupClick);
    connectItem("PastePup", &TGridFrame::PastePupClick);
    connectItem("PasteSpecialPup", &TGridFrame::PastePupClick);
    // Ctrl+C, Ctrl+X and Ctrl+V in the grid are the short cuts of the record menu's items: each runs its item
    // when the menu, prepared as for a right-click on the current row, shows it enabled.
    for (const char *name : {"CopyPup", "CutPup", "PastePup"}) {
        QAction *item = MenuItem(QString::fromLatin1(name));
        if (!item || item->shortcut().isEmpty())
            continue;
        auto *key = new QAction(this);
        key->setObjectName(QString::fromLatin1(name) + QStringLiteral("Key"));
        key->setShortcut(item->shortcut());
        // The key works only while the focus is in the grid or its children, so text fields
        // elsewhere keep their own Ctrl+C and Ctrl+V.
        key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        Grid->addAction(key);
        connect(key, &QAction::triggered, this, [this, item] {
            RunGuarded([&] {
                // The menu as a right-click on the current row prepares it.
                const QPoint kept = Grid->MouseDownCoordiantes;
                const auto back = ScopeGuard([this, kept] { Grid->MouseDownCoordiantes = kept; });
                const QRect row = Grid->visualRect(Grid->currentIndex());
                // visualRect answers in viewport coordinates while MouseDownCoordiantes is kept in
                // the grid's, hence the mapping. Without a current row, a point halfway down the
                // viewport stands in, away from the title row.
                Grid->MouseDownCoordiantes = Grid->viewport()->mapTo(
                        Grid, row.isValid() ? row.center() : QPoint(0, Grid->viewport()->height() / 2));
                PopupMenuPopup();
                // Visibility and enabling are only up to date after PopupMenuPopup. Triggering the
                // menu item, not the handler, keeps "CopyPup" or "CutPup" as the sender's name.
                if (item->isVisible() && item->isEnabled())
                    item->trigger();
            });
        });
    }
}
