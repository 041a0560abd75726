// The newer server's record edit form: its data sets, the show, the record's load by "getEdit", the data
// requests ("updateEdit", "saveEdit?&id="), saving ("saveEdit"), cancelling ("undoEdit") and the
// container's close.
#include "Client/edit/CEditNew.h"

#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kFieldDefs.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QUrl>

namespace {

// Gives empty text for a null table, a closed table and an unknown column alike, so a caller can't
// tell these apart from an empty value. It reads the table's current row, which the caller has to
// position first.
QString EditNewText(const TClientDataSet *table, const char *column)
{
    const TField *f = table && table->Active() ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return f ? f->AsString() : QString();
}

// An id as the action text carries it.
QString ActionId(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

} // namespace

// The four tables are only described here, not opened; the first answer fills them. The AfterOpen
// handlers are set now because the indexes must be asked for again whenever a load opens a table
// anew.
TClientEditNew::TClientEditNew(QWidget *parent) : TClientEdit(parent)
{
    setObjectName(QStringLiteral("ClientEditNew"));
    FormCaption = QStringLiteral("ClientEditNew");
    setWindowTitle(FormCaption);
    resize(778, 418);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    TksDM *dm = ksDM;
    // The form can be constructed without ksDM: each table is then created from null definitions.
    // The request methods below do use ksDM without a test, so it has to exist before the first
    // load.
    DSchemaCDS = NewTableWithDefs(dm ? dm->DSchemaFieldDefs.get() : nullptr);
    EditTabsCDS = NewTableWithDefs(dm ? dm->EditTabFieldDefs.get() : nullptr);
    ObjectActionsCDS = NewTableWithDefs(dm ? dm->ObjectActionFieldDefs.get() : nullptr);
    ReportsCDS = NewTableWithDefs(dm ? dm->ReportsFieldDefs.get() : nullptr);
    // Tabs in their order; the schema in field order, with the lookups by id and by label beside it. The
    // index on Caption is asked for as well, but the schema has no such column.
    EditTabsCDS->AfterOpen = [](TDataSet *DataSet) {
        EnsureDataSetIndex(static_cast<TClientDataSet *>(DataSet), QStringLiteral("FOrderIdx"),
                           QStringLiteral("FOrder;ksEditTabId"), false, true, false);
    };
    DSchemaCDS->AfterOpen = [](TDataSet *DataSet) {
        // The cast holds because the handler is attached to DSchemaCDS alone, which is a
        // TClientDataSet.
        auto *schema = static_cast<TClientDataSet *>(DataSet);
        EnsureDataSetIndex(schema, QStringLiteral("ViewSpecIdx"), QStringLiteral("ksViewId;ksViewSpecId"), false, false, false);
        EnsureDataSetIndex(schema, QStringLiteral("LabelIdx"), QStringLiteral("ksViewId;Label"), false, false, false);
        EnsureDataSetIndex(schema, QStringLiteral("CaptionIdx"), QStringLiteral("ksViewId;Caption"), false, false, false);
        EnsureDataSetIndex(schema, QStringLiteral("OrderIdx"), QStringLiteral("ksViewId;Order;ksViewSpecId"), false, true,
                           false);
    };
}

TClientEditNew::~TClientEditNew()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // The base's destruction first (lists, the detail frame), then the two trees.
        Destroying = true;
    });
}

// Null outside an XML-based edit, although the constructor has created the table in either case. A
// caller must test the result before using it.
TClientDataSet *TClientEditNew::EditSchemaRows() { return XMLBasedEdit ? DSchemaCDS.get() : nullptr; }

TClientDataSet *TClientEditNew::EditTabRows() { return XMLBasedEdit ? EditTabsCDS.get() : nullptr; }

// Returns a borrowed tree, or null while no answer has brought one. Don't keep the pointer across
// a request: TakeEditAnswer replaces the tree held here when the next grid context arrives, and
// the old one is freed with it.
const TXMLTree *TClientEditNew::DetailGridContext() const
{
    return detailFrameNew ? detailFrameNew->GridContext() : FDetailGridContext.get();
}

// ---- the show and the load ---------------------------------------------------------------------------------------

bool TClientEditNew::DoOnFormShow(QObject *Sender, bool DoExecConstraintFields)
{
    if (!XMLBasedEdit)
        return TClientEdit::DoOnFormShow(Sender, DoExecConstraintFields);
    if (ksDM)
        ksDM->_ClientLog(QStringLiteral("function TClientEditNew.DoOnFormShow(Sender: TObject; DoExecConstraintFields: "
                                        "Boolean): Boolean;"));
    return TClientEdit::DoOnFormShow(Sender, DoExecConstraintFields);
}

// For the fields "A;B" and position 57 the Filter carries FieldName="A;B" and Value="57". Only the
// field list is escaped, as the number can't hold a character that XML reserves.
QString EditKeyContextXml(const QString &PrimaryIndexFields, int Position)
{
    // The index's field list stays one FieldName, also when it names several fields.
    return QStringLiteral("<Context><Filter FieldName=\"") + XmlEscape(PrimaryIndexFields) + QStringLiteral("\" Value=\"") +
           QString::number(Position) + QStringLiteral("\" /></Context>");
}

// Being void, this reports a refusal by an exception, so code after a call can count on the answer
// having been taken over. An edit that isn't XML-based goes to the base class whole.
void TClientEditNew::EditRefetch_ServerRequest(TClientDataSet *DataSet)
{
    if (!XMLBasedEdit) {
        TClientEdit::EditRefetch_ServerRequest(DataSet);
        return;
    }
    TksDM &dm = *ksDM;
    dm._ClientLog(QStringLiteral("procedure TClientEditNew.EditRefetch_ServerRequest(DataSet: TClientDataSet);"));
    const IXMLBody body = Request.Body();
    // 1, 2.
    const QString suffix = IsFromEdit ? QStringLiteral("&id=") + ActionId(GridId) : QString();
    const bool isInsert = body.MasterViewIsInsert();
    const QString view = QString::number(body.Master_ksViewId());
    QString action, inData;
    // A new record has no key yet, so inData stays empty. For view 12 opened from grid "g1" the
    // action is "getEdit?ksViewId=12&isInsert=true&id=g1"; without a grid the last part is
    // missing.
    if (isInsert) {
        action = QStringLiteral("getEdit?ksViewId=") + view + QStringLiteral("&isInsert=true") + suffix;
    } else {
        // An existing record is named by its key context in inData, not in the action. The insert
        // flag decides between the two forms, which is why the save methods clear it once a new
        // record is stored.
        action = QStringLiteral("getEdit?ksViewId=") + view + suffix;
        inData = EditKeyContextXml(PrimaryIndexFields, body.MasterViewPosition());
    }
    // 3.
    QString answer;
    // Thrown before TakeEditAnswer, so a refused load leaves the data set, EditId and the contexts
    // as they were.
    if (!dm.DoNewServerRequest(action, inData, answer))
        throw Exception(QStringLiteral("§ABORT"));
    // 4.
    TakeEditAnswer(DataSet, answer, true, !isInsert);
    // A detail edit compares its data with this copy when it saves.
    if (IsFromEdit && DataSet->Active())
        Restore_Data = DataSet->Data();
}

// Takes over the answers of "getEdit" (Full) and of "updateEdit" and "saveEdit" (not Full). The
// order matters: controls are disabled and detached, the data is loaded, the id and contexts are
// stored, and the guard attaches and enables the controls again at the end.
void TClientEditNew::TakeEditAnswer(TClientDataSet *DataSet, const QString &Answer, bool Full, bool MergeChangeLog)
{
    TksDM &dm = *ksDM;
    const bool wasOpen = DataSet->Active();
    // The controls in CompList are bound to the form's own record through DS. Another data set
    // passed in has none of them, so they keep their source during its load.
    const bool own = DataSet == ClientDataSet.get();
    DataSet->DisableControls();
    // Runs on every way out, also when the load throws, so DisableControls is always matched by
    // EnableControls. Controls get their source back before they are enabled. A control whose
    // field the reloaded data set lacks stays without a source, and if the load left the data set
    // closed none is bound again.
    const auto enable = ScopeGuard([&] {
        if (own && wasOpen && DataSet->Active())
            for (const auto &[name, object] : CompList)
                if (auto *control = qobject_cast<QWidget *>(object); control && DataSet->FindField(name))
                    SetCompDataSource(control, DS);
        DataSet->EnableControls();
    });
    // Done before the load, which may replace the fields the controls are bound to. A data set
    // that wasn't open has nothing to let go of, and the guard tests the same wasOpen so that both
    // halves match.
    if (own && wasOpen)
        for (const auto &[name, object] : CompList)
            if (auto *control = qobject_cast<QWidget *>(object))
                SetCompDataSource(control, nullptr);
    int viewId = -1;
    // Starts as the current id and is written to EditId only after the load returns, so a load
    // that throws leaves EditId alone. The container's later actions all name this id.
    QString id = EditId;
    std::unique_ptr<TXMLTree> gridContext, context;
    LoadEditContextXml(DataSet, Answer, DSchemaCDS.get(), !Full, Full, MergeChangeLog, viewId, id, gridContext, context,
                       dm.ReportsFieldDefs.get(), ReportsCDS.get(), dm.ObjectActionFieldDefs.get(), ObjectActionsCDS.get(),
                       dm.EditTabFieldDefs.get(), EditTabsCDS.get(), dm.DSchemaFieldDefs.get());
    EditId = id;
    if (gridContext) {
        // One tree: the frame's once it exists, replacing (and releasing) the one before.
        if (detailFrameNew)
            detailFrameNew->SetGridContext(XmlTreeToText(gridContext.get()));
        else
            FDetailGridContext = std::move(gridContext);
    }
    // An answer without a context keeps the previous one, so EditContext() still returns the last
    // tree received. A new context frees the old tree, and a pointer taken from EditContext()
    // earlier must not be used after that.
    if (context)
        FEditContext = std::move(context);
    // Only a full load goes to the first record. A partial answer comes in the middle of an edit
    // or a save, so no move is made here.
    if (DataSet->Active() && Full)
        DataSet->First();
}

// The common course of a request is the base's RunDataRequest, which calls back for the exchange
// with the server. The lambda carries ChangedField along, because that callback has no parameter
// for it. AsyncFormShow has no effect here.
bool TClientEditNew::DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData,
                                   bool DoNotExpectNewData, bool AsyncFormShow, bool &NewData,
                                   int DetailFrame_TryRefreshOnlyThisId, TField *ChangedField)
{
    Q_UNUSED(AsyncFormShow);
    return RunDataRequest(RequestTypeId, DoFormShow, OptionalServerData, DoNotExpectNewData, NewData,
                          DetailFrame_TryRefreshOnlyThisId,
                          [this, ChangedField](TClientDataSet *DataSet, bool NoNewData, bool &New) {
                              return EditDataRequest_ServerRequest(DataSet, NoNewData, ChangedField, New);
                          });
}

// The result says whether the server accepted the request; NewData says whether an answer was also
// loaded. Both can differ: an accepted change with a blank answer gives true with NewData false.
bool TClientEditNew::EditDataRequest_ServerRequest(TClientDataSet *DataSet, bool DoNotExpectNewData,
                                                   TField *ChangedField, bool &NewData)
{
    TksDM &dm = *ksDM;
    const IXMLBody body = Request.Body();
    // Type 15 ends with true before anything is logged, sent or written to NewData, so the
    // caller's own starting value of NewData stands.
    const int type = body.kuaRequestTypeId();
    // 1.
    if (type == 15)
        return true;
    // 2.
    dm._ClientLog(QStringLiteral("TClientEdit.EditDataRequest_ServerRequest(ClientDataSet: TClientDataSet; "
                                 "DoNotExpectNewData: Boolean; ChangedField: TField; var NewData: Boolean): Boolean;"));
    NewData = false;
    body.Set_ksProgramModuleId(Current_ksProgramModuleId);
    // Kept as text before the request is prepared, so that the guard can rebuild the same
    // overrides whatever happens in between.
    QString overrides;
    ViewSpecOverridesToText(Request, overrides);
    // Runs on each return below and also on the exception for an unsupported type. Clearing
    // ClientData here keeps this request's data from staying in the body for the next one.
    const auto restore = ScopeGuard([&] {
        ViewSpecOverridesFromText(Request, true, overrides);
        Request.Body().Set_ClientData(QString());
    });
    // 3: a nested table's master goes into the body, but the newer server names no action for it.
    QString field, field2;
    if (TClientDataSet *master = DataSet ? GetMasterClientDataSet(DataSet, field, field2) : nullptr) {
        if (IsXmlDataRequestType(type)) {
            body.Set_ClientData(BuildDataChangeXml(master, QString(), QString(), true));
            body.Set_ServerExecutionType(1);
        } else {
            body.Set_ClientData(QString::fromLatin1(master->Data().toBase64()));
            body.Set_ServerExecutionType(0);
        }
        return false;
    }
    // 4.
    QString action, inData;
    // Saving sends no record data: the accepted field changes have already gone to the container
    // one by one, so its id is enough.
    if (type == 35) {
        action = QStringLiteral("saveEdit?&id=") + ActionId(EditId);
    } else if (type == 9 || type == 10) {
        // Both types send the same action; CompExitChanged picks 10 for a detail edit and 9
        // otherwise. With a null ChangedField the packet still has its Schema and Data elements,
        // both empty.
        action = QStringLiteral("updateEdit?&id=") + ActionId(EditId);
        inData = QStringLiteral("<Root>") + FieldChangeXml(ChangedField) + QStringLiteral("</Root>");
    } else {
        // Raised before anything is sent. A new request type needs a branch of its own above this
        // one.
        throw Exception(QStringLiteral("This request is not supported yet."));
    }
    QString answer;
    const bool result = dm.DoNewServerRequest(action, inData, answer);
    dm._ClientTimeLog(QStringLiteral("Zapisovanje podatkov v request"), 2);
    // 5.
    if (result && !DoNotExpectNewData && !answer.trimmed().isEmpty() && DataSet) {
        // Set only when the server accepted, the answer isn't blank, a data set is there and the
        // caller didn't decline new data. The active control is entered again after
        // TakeEditAnswer, because that call detaches and attaches the controls.
        NewData = true;
        TakeEditAnswer(DataSet, answer, false, false);
        ReenterActiveComp();
        dm._ClientTimeLog(QStringLiteral("Odpiranje podatkov iz requesta"), 2);
    }
    return result;
}

// ---- saving and cancelling ---------------------------------------------------------------------------------------

QString TClientEditNew::SaveLogName() const
{
    return XMLBasedEdit ? QStringLiteral("TClientEditNew") : TClientEdit::SaveLogName();
}

// False means that a check or the server stopped the save. True doesn't prove that something was
// sent: an unchanged record ends with true early, without FinishSave.
bool TClientEditNew::SaveOpenedRecord(TClientDataSet *ds, int viewId, bool isInsert, int confirmations, int statusChecks,
                                      bool RefetchDataAfterApply, bool RefreshActivities, int SpecialSave,
                                      bool HandleErrorsSilenty, bool IzvediFormShow)
{
    if (!XMLBasedEdit)
        return TClientEdit::SaveOpenedRecord(ds, viewId, isInsert, confirmations, statusChecks, RefetchDataAfterApply,
                                             RefreshActivities, SpecialSave, HandleErrorsSilenty, IzvediFormShow);
    TksDM &dm = *ksDM;
    // 1: the required fields of the schema.
    if (SpecialSave != 1 && statusChecks != 3) {
        // Comes before the required fields, so a control that refuses to be left ends the save
        // before any of them is checked.
        if (EditCreated && !ciTestExit(this, TestLabel))
            return false;
        QString errors;
        QWidget *first = nullptr;
        TClientDataSet *schema = DSchemaCDS.get();
        // All rows are walked before the save stops, so that one box can show every failure. The
        // walk moves the schema's current row, and rows whose field has no entry in CompList are
        // skipped.
        if (schema->Active())
            for (schema->First(); !schema->Eof(); schema->Next()) {
                const QString name = EditNewText(schema, "FieldName");
                const int index = CompListIndex(name);
                if (index < 0)
                    continue;
                // The check's caption comes from the view's cached row of the same field.
                if (dm.ksViewSpecCDS && dm.ksViewSpecCDS->Active())
                    kLocate(dm.ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                            std::vector<Variant>{Variant(viewId), Variant(name)});
                auto *control = qobject_cast<QWidget *>(CompList.at(index).second);
                // CheckCompValue must stay first in this condition: behind "!first" it would no
                // longer run once a failing control is found, and later failures would be missed.
                // If A is hidden and fails, and B and C are visible and fail, the focus goes to B.
                if (!CheckCompValue(control, index, errors) && !first && control && !control->isHidden())
                    first = control;
            }
        if (!errors.isEmpty()) {
            ShowSaveCheckFailures(errors, first);
            if (first && EditCreated)
                first->setFocus();
            return false;
        }
    }
    // Posting has to precede the comparisons below: a value still in the edit buffer shows neither
    // in Data() nor in ChangeCount(), and the record would pass for unchanged.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    if (IsFromEdit) {
        // 2: a detail edit saves its container when its data changed since the load.
        if (ds->Data() != Restore_Data) {
            bool newData = false;
            if (!DoDataRequest(35, true, QString(), false, false, newData, -1, nullptr))
                return false;
            // The saved data becomes the new base of comparison, so a second save without further
            // changes sends nothing.
            Restore_Data = ds->Data();
        }
        // Cleared also when nothing had changed. From here on a reload asks for the record by its
        // key and no longer as an insert.
        Request.Body().Set_MasterViewIsInsert(false);
    } else if (!dm.OffLine) {
        // 3: a record the user left as it came has nothing to save; a new one always goes.
        if (!(IsRefreshGridOnCloseEdit || SpecialSave == 1 || ds->ChangeCount() > 0 || isInsert))
            return true;
        // Reached for a changed or new record, for SpecialSave 1 and when the grid must be
        // refreshed on close. An existing record with ChangeCount 0 and none of these has already
        // returned; offline, this whole branch is passed over and the save goes on to FinishSave.
        if (!EditApply_ServerRequest(ds, RefetchDataAfterApply, HandleErrorsSilenty))
            return false;
        // Counts accepted "saveEdit" requests only; the detail edit's branch doesn't touch it.
        ++SaveRequests;
    }
    // 4.
    if (viewId == 20 && ds->Active() && EditNewText(ds, "kusUserId") == QString::number(dm.kusUserId)) {
        if (TField *look = ds->FindField(QStringLiteral("ClientLookType"))) {
            // Users who save their own record see the new settings in the running session at once.
            // Only the first character counts: "1" turns ClassicView off, while "2" or an empty
            // value turns it on.
            dm.ClientLookType = dm.OrigClientLookType = look->AsString().left(1);
            dm.ClassicView = dm.ClientLookType != QLatin1String("1");
        }
        if (TField *exit = ds->FindField(QStringLiteral("ClientExitConfirmation")))
            dm.ClientExitConfirmation = dm.OrigClientExitConfirmation = exit->AsString().left(1);
    }
    FinishSave(confirmations, RefreshActivities, IzvediFormShow);
    return true;
}

// False leaves the insert flag and the change log untouched, so the same record can be saved
// again. In an XML-based edit HandleErrorsSilenty isn't used; only the base call receives it.
bool TClientEditNew::EditApply_ServerRequest(TClientDataSet *DataSet, bool RefetchDataAfterApply, bool HandleErrorsSilenty)
{
    if (!XMLBasedEdit)
        return TClientEdit::EditApply_ServerRequest(DataSet, RefetchDataAfterApply, HandleErrorsSilenty);
    TksDM &dm = *ksDM;
    // 1, 2.
    dm._ClientLog(QStringLiteral("function TClientEditNew.EditApply_ServerRequest(DataSet: TClientDataSet; "
                                 "RefetchDataAfterApply: Boolean): Boolean;"));
    QString answer;
    if (!dm.DoNewServerRequest(QStringLiteral("saveEdit?id=") + ActionId(EditId), QString(), answer))
        return false;
    // 3.
    Request.Body().Set_MasterViewIsInsert(false);
    // 4.
    if (!RefetchDataAfterApply) {
        // The local changes become the record's base state, so ChangeCount falls to 0 and the next
        // save finds nothing to send.
        DataSet->MergeChangeLog();
    } else {
        if (!answer.trimmed().isEmpty()) {
            // Loaded before MergeChangeLog, so that values the server returned also belong to the
            // new base state and don't count as user changes.
            TakeEditAnswer(DataSet, answer, false, false);
            ReenterActiveComp();
            DataSet->MergeChangeLog();
        }
        // Done after a blank answer too: the open detail tab is handled again whenever a refetch
        // was asked for.
        DoOnePageControlChange(this, false, true, true, -1);
    }
    // 5.
    if (IsLocalTableView(Request.Body().Master_ksViewId(), !dm.Language.isEmpty()))
        dm.UpdateLocalTables(true, nullptr);
    return true;
}

// Takes one of three ways: offline the session undoes the record, a detail edit is undone in its
// container, and any other record is undone in the local data set. UpdateChanged comes last, so
// that it sees the state after the undo.
bool TClientEditNew::CancelData()
{
    if (!XMLBasedEdit)
        return TClientEdit::CancelData();
    TksDM &dm = *ksDM;
    dm._ClientLog(QStringLiteral("TClientEdit.CancelData;"));
    TClientDataSet *ds = ClientDataSet.get();
    if (dm.OffLine) {
        dm.OffLineCancelClientDataSet(ds, Request.Body().MasterViewIsInsert(), Request.Body().Master_ksViewId());
    } else if (IsFromEdit) {
        QString answer;
        dm.DoNewServerRequest(QStringLiteral("undoEdit?id=") + ActionId(EditId), QString(), answer);
    } else {
        // Purely local: no request is sent for a record that wasn't opened from another edit.
        DropRecordChanges(ds);
    }
    UpdateChanged();
    return true;
}

void TClientEditNew::RefreshUnderlayingGrid() { TClientEdit::RefreshUnderlayingGrid(); }

void TClientEditNew::FormClose()
{
    TClientEdit::FormClose();
    // closedEditId is empty until the first close and then differs from any EditId, even an empty
    // one, so that close goes through. If a later load brings another id, that container is closed
    // in its turn.
    if (!XMLBasedEdit || !ksDM || closedEditId == EditId)
        return;
    // Ended once: the server no longer knows it, and a second end would be refused with an error box.
    closedEditId = EditId;
    QString answer;
    ksDM->DoNewServerRequest(QStringLiteral("closeContainer?id=") + ActionId(EditId), QString(), answer);
}
