// The edited record's way in: the request framed for the record's level, the load loop of the creation
// pass, the refetch by request 4 and the form's data requests, which send the record's packet with a
// request type and take the server's version back.
#include "Client/edit/TClientEdit.h"

#include "Client/grid/TGridFrame.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kRecordKeys.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QHash>

namespace {

// Gives the text to log for a caught error: the message of the program's own Exception when the
// object is one, otherwise what() read as UTF-8.
QString MessageOf(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromUtf8(e.what());
}

// The load-time elements every attempt writes (the table of the load).
void WriteLoadElements(TClientEdit &Form, const IXMLBody &Body)
{
    // Written again for each attempt of the load loop, because the server's reply takes the
    // request's place and what was set before it cannot be counted on to be there. A row loaded
    // inside its parent's data gets them once.
    Body.Set_MasterViewInsertIsLeaf(Form.Insert_IsLeaf);
    Body.Set_CurrParent_ksViewId(Body.Master_ksViewId());
    Body.Set_CurrParent_PositionId(Form.ParentNodeId);
    Body.Set_Master_AgregateFunctionFields(Form.Context_PrefixKeyField);
    Body.Set_Detail_AgregateFunctionFields(Form.Context_PrefixKey);
    Body.EditContext().Set_MasterRecordValues(Form.MasterRecordValues.join(QStringLiteral("\r\n")));
}

} // namespace

// ---- framing --------------------------------------------------------------------------------------------------

void TClientEdit::FrameRequest()
{
    // Order matters here: the values of the record's level are moved up to the master first, then
    // the levels below are blanked, and the filters are added last. Blanking first would leave
    // nothing but -1 to move.
    TksDM &dm = *ksDM;
    const IXMLBody body = Request.Body();
    const IXMLEditContext context = body.EditContext();
    // Writes -1, the value this code uses for "none", into the chosen levels. For the master just
    // the screen view pair is blanked; its view, layout and position stay, since takeLevel may
    // have written them a moment before.
    auto clearLevels = [&body](bool Master, bool Detail, bool SubDetail) {
        if (Master) {
            body.Set_Master_ksScreenViewId(-1);
            body.Set_Master_ksScreenViewLayoutId(-1);
        }
        if (Detail) {
            body.Set_Detail_ksViewId(-1);
            body.Set_Detail_ksLayoutId(-1);
            body.Set_Detail_ksEditTabId(-1);
            body.Set_DetailViewPosition(-1);
            body.Set_Detail_ksScreenViewId(-1);
            body.Set_Detail_ksScreenViewLayoutId(-1);
            body.Set_DetailViewIsInsert(false);
        }
        if (SubDetail) {
            body.Set_SubDetail_ksViewId(-1);
            body.Set_SubDetail_ksLayoutId(-1);
            body.Set_SubDetail_ksEditTabId(-1);
            body.Set_SubDetailViewPosition(-1);
            body.Set_SubDetail_ksScreenViewId(-1);
            body.Set_SubDetail_ksScreenViewLayoutId(-1);
            body.Set_SubDetailViewIsInsert(false);
        }
    };
    // Reads an element by name as a number; missing or non-numeric text becomes -1, the same
    // "none" that clearLevels writes.
    auto number = [&body](const char *Name) { return StrToIntDef(body.ChildValue(Name), -1); };
    // The record of a lower level is sent as the master; its master and the level's screen view stay in
    // the edit context.
    auto takeLevel = [&](int UpperView, int UpperPosition, bool UpperInsert, const char *ScreenView,
                         const char *ScreenViewLayout, const char *EditTab, int View, int Layout, int Position,
                         bool Insert) {
        // With master view 10 at row 5 and detail view 20 at row 7, taking the detail puts 10 and
        // 5 into the edit context and into the MD_ fields, and 20 and 7 into the body as its
        // master.
        MD_MasterViewPosition = UpperPosition;
        MD_Master_ksViewId = UpperView;
        context.Set_Master_ksViewId(UpperView);
        context.Set_MasterViewPosition(UpperPosition);
        context.Set_MasterViewIsInsert(UpperInsert);
        // These three are read from the body by element name at this moment, so the level's
        // elements must still be filled in when takeLevel runs.
        context.Set_Source_ksScreenViewId(number(ScreenView));
        context.Set_Source_ksScreenViewLayoutId(number(ScreenViewLayout));
        context.Set_Source_ksEditTabId(number(EditTab));
        body.Set_Master_ksViewId(View);
        body.Set_Master_ksLayoutId(Layout);
        body.Set_MasterViewPosition(Position);
        body.Set_MasterViewIsInsert(Insert);
    };
    // The arguments are plain numbers and flags read before the call starts, so takeLevel can
    // overwrite the body's master elements without losing the upper level's values.
    if (TakeDetailView) {
        takeLevel(body.Master_ksViewId(), body.MasterViewPosition(), body.MasterViewIsInsert(), "Detail_ksScreenViewId",
                  "Detail_ksScreenViewLayoutId", "Detail_ksEditTabId", body.Detail_ksViewId(), body.Detail_ksLayoutId(),
                  body.DetailViewPosition(), body.DetailViewIsInsert());
        // The sub-detail elements are left as they are here, unlike in the other two branches,
        // which blank all three levels.
        clearLevels(true, true, false);
    } else if (TakeSubDetailView) {
        // One level further down: the detail plays the upper record and goes to the edit context,
        // while the sub-detail becomes the master that is sent.
        takeLevel(body.Detail_ksViewId(), body.DetailViewPosition(), body.DetailViewIsInsert(), "SubDetail_ksScreenViewId",
                  "SubDetail_ksScreenViewLayoutId", "SubDetail_ksEditTabId", body.SubDetail_ksViewId(),
                  body.SubDetail_ksLayoutId(), body.SubDetailViewPosition(), body.SubDetailViewIsInsert());
        clearLevels(true, true, true);
    } else {
        // The record already is the master, so its view and position stay in place. Its screen
        // view pair is copied to the context as the source before the next call blanks it.
        context.Set_Source_ksScreenViewId(number("Master_ksScreenViewId"));
        context.Set_Source_ksScreenViewLayoutId(number("Master_ksScreenViewLayoutId"));
        clearLevels(true, true, true);
    }
    // The form's filters, once, as the server reads them: variables resolved, the typed value beside.
    body.FilterValues().Clear();
    // Null entries and filters with an empty value are skipped, so a filter the user left blank
    // does not reach the server as a condition.
    for (const PCustomFilterInfo *filter : std::as_const(Filters)) {
        if (!filter || filter->Value().isEmpty())
            continue;
        const IXMLFilterValues item = body.FilterValues().Add();
        item.Set_HasNewValue(false);
        item.Set_AndRelation(true);
        item.Set_Negation(filter->Negation == QLatin1String("1"));
        item.Set_ksViewId(Original_ksViewId);
        item.Set_FieldName(filter->FieldName);
        // The value goes twice: here with its variables resolved for this form and field, and on
        // the next line exactly as it was typed.
        item.Set_Value(dm.PretvoriPrekoVsehSpremenljivk(this, filter->FieldName, nullptr, filter->Value(), false));
        item.Set_NonconvertedValue(filter->Value());
        item.Set_OnForeignTable(filter->OnForeignTable == QLatin1String("1"));
        // Purpose is a single character: '3' is sent as 3, and a character that is no digit is
        // sent as 1.
        item.Set_FilterPurpose(filter->Purpose.isDigit() ? filter->Purpose.digitValue() : 1);
        item.Set_FilterType(0);
        item.Set_FilterValueType(filter->FilterValueType);
    }
    Converted = true;
}

// ---- the first load ---------------------------------------------------------------------------------------------

void TClientEdit::LoadInitialRecord()
{
    TksDM &dm = *ksDM;
    IXMLBody body = Request.Body();
    // 1.
    const int askedView = body.Master_ksViewId();
    // 2: the record's activity.
    const bool isInsert = body.MasterViewIsInsert();
    // An activity that is already set is left alone. Otherwise the specific action wins, and the
    // standard one is used when the specific text is empty or no number: specific "" and standard
    // "12" give 12. If neither is a number, -1 remains.
    if (body.CurObject().ksObjectActivityId() == -1) {
        const QString &specific = isInsert ? Specific_Create_Action : Specific_Update_Action;
        int activity = specific.isEmpty() ? -1 : StrToIntDef(specific, -1);
        if (activity == -1)
            activity = StrToIntDef(isInsert ? Standard_Create_Action : Standard_Update_Action, -1);
        body.CurObject().Set_ksObjectActivityId(activity);
    }
    // The clipboard moves into the request and is emptied, so the same content is not pasted into
    // a second new record. A row of another form's grid does not pass here; it hands the clipboard
    // to request 15 below.
    if (isInsert && !IsFromEdit && DoPasteFromInternal) {
        body.Set_ClientData(InternalClipBoard);
        InternalClipBoard.clear();
    }
    // 3: a row of a grid on another edit form loads inside its parent's data.
    if (IsFromEdit) {
        if (isInsert) {
            try {
                // The new row needs its key before anything is sent, since the position serves as
                // the row's id from here on: it becomes Restore_Id, and RunDataRequest finds the
                // row again by it.
                body.Set_MasterViewPosition(NextClientAutoIncValue(ClientDataSet.get(), PrimaryIndexFields));
            } catch (const std::exception &e) {
                dm._ClientLog(QStringLiteral("Error in \"i := Get_Next_Detail_Id(ClientDataSet, PrimaryIndexFields)\": ") +
                                      QStringLiteral("Additional information:") + MessageOf(e),
                              false, true);
                // The cause goes to the log above, and the user gets this general text in its
                // place.
                throw Exception(QStringLiteral("Error when creating new detail id number. A file will be created with "
                                               "additional information."));
            }
        }
        WriteLoadElements(*this, body);
        dm._ClientLog(QStringLiteral("Restore_Data := GetMasterClientDataSet(ClientDataSet, ClientDataSetDataSetField, "
                                     "ClientDataSetDataSetField2).Data;"));
        // The parent's data, its hash and its change count are taken before the refetch and
        // request 15, both of which can change the tables. Taken later, they would no longer show
        // the state before this row was opened. Without a parent set they are empty, empty and -1.
        QString field, field2;
        TClientDataSet *master = GetMasterClientDataSet(ClientDataSet.get(), field, field2);
        Restore_Data = master ? master->Data() : QByteArray();
        // Hashed once: every save and cancel of the row compares the parent's data with it.
        Restore_DataSha1 = Restore_Data.isEmpty() ? QString() : Sha1HexOfByteArray(VarArrayFromBytes(Restore_Data));
        Restore_ChangeCount = master ? master->ChangeCount() : -1;
        // The newer server's detail edit asks for its record once, by the edit container.
        if (XMLBasedEdit)
            EditRefetch_ServerRequest(ClientDataSet.get());
        Restore_Id = body.MasterViewPosition();
        bool newData = false;
        // The row's data comes through request 15 without showing the form. A refusal brings the
        // parent's changed state up to date and then stops the load with an exception that has no
        // text of its own.
        if (!DoDataRequest(15, false, DoPasteFromInternal ? InternalClipBoard : QString(), false, false, newData, -1)) {
            UpdateChanged();
            throw Exception(QString());
        }
        // The attempts and the change of view below are for a record that stands on its own, so
        // the nested row is finished here.
        return;
    }
    // 4: the attempts of a record of its own.
    body.Set_ReconcileLevel(0);
    body.ReconcileMessages().Clear();
    // Two rounds at most: the second is run when the first ended with §REPEAT, and any other
    // outcome leaves the loop in the first round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool abort = false, repeat = false;
        ++LoadAttempts;
        body = Request.Body();
        WriteLoadElements(*this, body);
        body.Set_Detail_SortFields(SetFieldValues);
        SetFieldValues.clear();
        try {
            if (dm.OffLine) {
                if (isInsert)
                    dm.OffLineAppendClientDataSet(parent(), ClientDataSet.get(), askedView, Filters);
            } else if (!ClientDataSetBase64Data.isEmpty()) {
                // The packet handed over in advance is used once. The guard empties it even when
                // decoding or opening throws, so a later load asks the server instead of reading
                // old data again.
                const auto once = ScopeGuard([this] { ClientDataSetBase64Data.clear(); });
                ClientDataSet->Close();
                ClientDataSet->SetData(Base64DecodeSkipping(ClientDataSetBase64Data.toLatin1()));
                if (ClientDataSet->Active())
                    ClientDataSet->First();
            } else {
                EditRefetch_ServerRequest(ClientDataSet.get());
            }
        } catch (const Exception &e) {
            // The two marked messages are signals, not texts for the user:
            // EditRefetch_ServerRequest throws §ABORT when the server request fails. Any other
            // exception goes on to the caller unchanged.
            if (e.Message() == QStringLiteral("§ABORT"))
                abort = true;
            else if (e.Message() == QStringLiteral("§REPEAT"))
                repeat = true;
            else
                throw;
        }
        // With a data source and an open record the bare signal is passed on. Without them there
        // is nothing to show, so the error carries the messages collected from the reply.
        if (abort) {
            if (DS && ClientDataSet->Active())
                throw Exception(QStringLiteral("§ABORT"));
            throw Exception(dm.kGetAllHandleErrors(QStringLiteral("§§"), Request));
        }
        if (!repeat)
            break;
    }
    // 5: the server answered with another view; the one asked for is kept.
    if (Request.Body().Master_ksViewId() != askedView) {
        // The test for -1 keeps the first view ever asked for. EditRefetch_ServerRequest makes the
        // same test and may already have stored it, in which case nothing is overwritten here.
        if (Original_ksViewId == -1) {
            Original_ksViewId = askedView;
            Original_PrimaryIndexFields = PrimaryIndexFields;
        }
        // From here the form works with the view the server chose: its module and key fields come
        // from that view's metadata. The old key fields had to be stored above, because
        // PrimaryIndexFields is replaced here.
        dm.LocateView(Request.Body().Master_ksViewId(), true);
        Current_ksProgramModuleId = StrToIntDef(MetaText(dm.ksViewCDS.get(), "ksProgramModuleId"), -1);
        PrimaryIndexFields = MetaText(dm.ksViewCDS.get(), "PrimaryIndexFields");
    }
}

// ---- refetch ------------------------------------------------------------------------------------------------------

void TClientEdit::EditRefetch_ServerRequest(TClientDataSet *DataSet)
{
    TksDM &dm = *ksDM;
    const int askedView = Request.Body().Master_ksViewId();
    // 1.
    Request.Body().Set_kuaRequestTypeId(4);
    // A repeated fetch of an open record sends the set's FIXEDFIELDVALUES along. The guard below
    // empties the element and resets IsRefetch, so neither carries over into the next request.
    if (IsRefetch && DataSet->Active())
        Request.Body().Set_Detail_RequiredFields(VarToStr(DataSet->GetOptionalParam(QStringLiteral("FIXEDFIELDVALUES"))));
    Request.Body().Set_ServerExecutionType(0);
    // 2.
    QString overrides;
    // The view overrides are kept as text because the reply replaces the request that holds them.
    // They are put back on every way out except after a new packet has been taken.
    ViewSpecOverridesToText(Request, overrides);
    bool restore = true;
    Request.Body().Set_ksProgramModuleId(Current_ksProgramModuleId);
    // Runs on return and on exceptions alike. It asks for Request.Body() anew each time, since
    // after the exchange the body is the reply's.
    const auto end = ScopeGuard([&] {
        // 5.
        if (restore)
            ViewSpecOverridesFromText(Request, true, overrides);
        Request.Body().Set_Detail_RequiredFields(QString());
        IsRefetch = false;
    });
    // 3: the server's refusal stays in the reply, for the show step or the opener to tell.
    if (!dm.DoServerRequest(Request, QString(), this, nullptr, true, true))
        throw Exception(QStringLiteral("§ABORT"));
    // 4: the reply stands in the request's place.
    const IXMLBody reply = Request.Body();
    // The packet is lifted out and the element emptied before any check, so a rejected or
    // oversized text does not stay behind in the request.
    const QString data = reply.ClientData();
    reply.Set_ClientData(QString());
    // The character § does not occur in Base64, so finding the mark means the server sent an error
    // text where the packet should be; that text becomes the message.
    if (data.contains(QStringLiteral("§§")))
        throw Exception(data);
    if (data.trimmed().isEmpty()) {
        // A record the form has keeps it; a form without one has nothing to show.
        if (DataSet->Active())
            return;
        const QString messages = dm.kGetAllHandleErrors(QStringLiteral("§§"), Request);
        throw Exception(!messages.isEmpty() ? messages : dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
    }
    // Base64 is four characters for three bytes; the reply's own cap bounds the text already.
    if (data.size() / 4 * 3 > kMaxInflatedSize)
        throw Exception(dm.DoLocalize(100311, QStringLiteral("Podatki strežnika so preobsežni.")));
    // At this point PrimaryIndexFields still belongs to the view that was asked for;
    // LoadInitialRecord replaces it later, when it sees that the view has changed.
    if (reply.Master_ksViewId() != askedView && Original_ksViewId == -1) {
        Original_ksViewId = askedView;
        Original_PrimaryIndexFields = PrimaryIndexFields;
    }
    TakeRecordPacket(DataSet, data);
    // Set after the packet has been taken: if decoding or opening throws before this line, the
    // guard still brings the old overrides back.
    restore = false;
    if (!DataSet->Active())
        throw Exception(dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov.")));
}

namespace {

// What the form's construction gave a field to show and take its value by: the packet the server sends
// again comes with fields of its own, which keep these (the controls stay as they were built).
struct TFieldLooks
{
    // EditFormat is filled for numeric fields and DisplayFormat for date and numeric ones; for
    // other kinds both stay empty and are not given back.
    QString EditMask, DisplayFormat, EditFormat;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;
};

// Keyed by the upper-case field name, so a field is found again even if the new packet writes its
// name in another case.
QHash<QString, TFieldLooks> KeepFieldLooks(const TClientDataSet *DataSet)
{
    QHash<QString, TFieldLooks> looks;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields(i);
        TFieldLooks l{f->EditMask, QString(), QString(), f->OnGetText, f->OnSetText};
        if (const auto *date = dynamic_cast<const TDateTimeField *>(f)) {
            l.DisplayFormat = date->DisplayFormat;
        } else if (const auto *number = dynamic_cast<const TNumericField *>(f)) {
            l.DisplayFormat = number->DisplayFormat;
            l.EditFormat = number->EditFormat;
        }
        looks.insert(f->FieldName().toUpper(), l);
    }
    return looks;
}

// Counterpart of KeepFieldLooks, run on the fields of the newly opened set. A field the earlier
// packet did not have is skipped and keeps what it came with.
void GiveFieldLooks(TClientDataSet *DataSet, const QHash<QString, TFieldLooks> &Looks)
{
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField *f = DataSet->Fields(i);
        const auto it = Looks.constFind(f->FieldName().toUpper());
        if (it == Looks.constEnd())
            continue;
        f->EditMask = it->EditMask;
        f->OnGetText = it->OnGetText;
        f->OnSetText = it->OnSetText;
        if (auto *date = dynamic_cast<TDateTimeField *>(f)) {
            date->DisplayFormat = it->DisplayFormat;
        } else if (auto *number = dynamic_cast<TNumericField *>(f)) {
            number->DisplayFormat = it->DisplayFormat;
            number->EditFormat = it->EditFormat;
        }
    }
}

} // namespace

// Replaces the content of a set with a packet from the server. For the form's own set, when it was
// open, the order is: detach the controls, remember the field looks, close and load, give the
// looks back, attach the controls again. Other sets, and a first opening, are just closed, loaded
// and put on the first row.
void TClientEdit::TakeRecordPacket(TClientDataSet *DataSet, const QString &Base64Data)
{
    const bool wasOpen = DataSet->Active();
    const bool own = DataSet == ClientDataSet.get();
    // The controls let go of the data source before the set closes, so they do not follow it while
    // its fields are being replaced.
    if (own && wasOpen)
        for (const auto &[name, object] : CompList)
            if (auto *control = qobject_cast<QWidget *>(object))
                SetCompDataSource(control, nullptr);
    // Has to happen before Close, while the fields that the form's construction set up are still
    // there to be read.
    const QHash<QString, TFieldLooks> looks = own && wasOpen ? KeepFieldLooks(DataSet) : QHash<QString, TFieldLooks>();
    DataSet->Close();
    DataSet->SetData(Base64DecodeSkipping(Base64Data.toLatin1()));
    if (DataSet->Active())
        DataSet->First();
    if (own && wasOpen && DataSet->Active()) {
        GiveFieldLooks(DataSet, looks);
        // A control is bound again if the new packet has a field of its name. One whose field is
        // gone stays detached instead of pointing at a field that does not exist.
        for (const auto &[name, object] : CompList)
            if (auto *control = qobject_cast<QWidget *>(object); control && DataSet->FindField(name))
                SetCompDataSource(control, DS);
        ReenterActiveComp();
    }
}

// ---- data requests ------------------------------------------------------------------------------------------------

bool TClientEdit::DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData)
{
    // Short form for callers that do not need to know whether new data came; the flag is received
    // and dropped.
    bool newData = false;
    return DoDataRequest(RequestTypeId, DoFormShow, OptionalServerData, false, false, newData, -1);
}

bool TClientEdit::DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData,
                                bool DoNotExpectNewData, bool AsyncFormShow, bool &NewData,
                                int DetailFrame_TryRefreshOnlyThisId)
{
    Q_UNUSED(AsyncFormShow);
    // Supplies the normal exchange with the server; everything around it, from the cursor to
    // finding the row again, is done by RunDataRequest. AsyncFormShow has no effect.
    return RunDataRequest(RequestTypeId, DoFormShow, OptionalServerData, DoNotExpectNewData, NewData,
                          DetailFrame_TryRefreshOnlyThisId,
                          [this](TClientDataSet *DataSet, bool NoNewData, bool &New) {
                              return EditDataRequest_ServerRequest(DataSet, NoNewData, New);
                          });
}

// The frame around a data request: it sets the request up, calls Exchange for the actual sending,
// puts the form back on its row and cleans up. Exchange returns false for a refused request and
// sets NewData when the reply brought a packet.
bool TClientEdit::RunDataRequest(
        int RequestTypeId, bool DoFormShow, const QString &OptionalServerData, bool DoNotExpectNewData, bool &NewData,
        int DetailFrame_TryRefreshOnlyThisId,
        const std::function<bool(TClientDataSet *DataSet, bool DoNotExpectNewData, bool &NewData)> &Exchange)
{
    // Noted before the checks, so a request that cannot run for want of a session or a request
    // document is recorded too.
    DataRequestTypes.push_back(RequestTypeId);
    NewData = false;
    if (!ksDM || Request.IsNull())
        return false;
    TksDM &dm = *ksDM;
    // 1.
    dm._ClientLog(QStringLiteral("TClientEdit.DoDataRequest(): Boolean;"));
    const IXMLBody body = Request.Body();
    const int rememberedType = body.kuaRequestTypeId();
    // Must be set before Exchange runs: the exchange reads the type from the body, both to send it
    // and to decide which overrides to keep.
    body.Set_kuaRequestTypeId(RequestTypeId);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    body.Set_ksProgramModuleId(Current_ksProgramModuleId);
    body.Set_ServerData(OptionalServerData);
    bool result = false;
    {
        // 5.
        const auto end = ScopeGuard([&] {
            // Shows the form after a successful request, unless the caller expected no new data
            // and none came. If finding the row fails after new data has arrived, result is still
            // false, but NewData makes the form show it.
            if (((result && !DoNotExpectNewData) || NewData) && DoFormShow) {
                praviFormShow(nullptr, true, true, true, true, DetailFrame_TryRefreshOnlyThisId, false);
                UpdateObjectStatus(false);
            }
            Request.Body().Set_ServerData(QString());
            Request.Body().Set_kuaRequestTypeId(rememberedType);
            QApplication::restoreOverrideCursor();
        });
        TClientDataSet *ds = ClientDataSet.get();
        QString field, field2;
        if (ds && GetMasterClientDataSet(ds, field, field2)) {
            // 2: a row of a nested table.
            dm._ClientLog(QStringLiteral("if ClientDataSet.State = dsInsert then ClientDataSet.Post;"));
            // The nested row is sent as part of its parent's data, so a row still being inserted
            // has to be posted first to be in there.
            if (ds->State() == dsInsert)
                ds->Post();
            dm._ClientLog(QStringLiteral("Curr_Id := Request.Body.MasterViewPosition;"));
            // The key is remembered because the exchange may replace both the request and the
            // tables; after it, the row can be found by this value alone.
            const int currId = Request.Body().MasterViewPosition();
            Request.Body().Set_DetailViewPosition(currId);
            if (!Exchange(ds, DoNotExpectNewData, NewData))
                return false;
            // If the row was opened from a grid on another edit form, that form shares the data
            // just replaced and has to refresh its page, its changed state and its display.
            auto *frame = qobject_cast<TGridFrame *>(SenderComponent.data());
            auto *parentEdit = frame ? dynamic_cast<TClientEdit *>(frame->ParentEdit) : nullptr;
            if (parentEdit && parentEdit != this) {
                parentEdit->DoOnePageControlChange(this, true, true, false, -1);
                parentEdit->UpdateChanged();
                parentEdit->DoOnFormShow(nullptr, false);
                // Done after the parent's refresh, so that the current view is this form's again
                // when the work goes on.
                dm.LocateView(Request.Body().Master_ksViewId(), false);
            }
            // The search uses the first key field: "ID;LINE" is cut to "ID". When the server's
            // data no longer holds the row, the user is told to close the window.
            if (ds->Active() && !PrimaryIndexFields.isEmpty() &&
                !ds->Locate(PrimaryIndexFields.section(QLatin1Char(';'), 0, 0), Variant(currId), {}))
                throw Exception(dm.DoLocalize(746, QStringLiteral("Zapisa ni več moč najti. Zaprite to okno.")));
        } else {
            // 3.
            const int currId = Request.Body().MasterViewPosition();
            if (!Exchange(ds, DoNotExpectNewData, NewData))
                return false;
            // A row of another form's grid kept in the grid's own table: the table the server sent back
            // stands on its first row, so the form goes back to the row it edits.
            if (IsFromEdit && NewData && ds && ds->Active() && !PrimaryIndexFields.isEmpty() &&
                !ds->Locate(PrimaryIndexFields.section(QLatin1Char(';'), 0, 0), Variant(currId), {}))
                throw Exception(dm.DoLocalize(746, QStringLiteral("Zapisa ni več moč najti. Zaprite to okno.")));
        }
        // 4.
        Request.Body().Set_kuaRequestTypeId(rememberedType);
        // The sender field and the activity belong to the request just finished. The activity goes
        // back to -1, the value that means none was chosen, so the next request does not repeat
        // it.
        Request.Body().SenderField().Clear();
        Request.Body().CurObject().Set_ksObjectActivityId(-1);
        Request.Body().CurObject().Set_ksObjectActivityId2(-1);
        Request.Body().CurObject().Set_ksViewId(-1);
        // Reached when the exchange succeeded and the row was found; an early return or an
        // exception leaves false for the guard to see.
        result = true;
    }
    return result;
}

// One exchange: the record's packet goes out in ClientData, the server's version comes back in the
// same element and replaces the local tables. For a nested row the packet is the whole top table,
// not the row alone.
bool TClientEdit::EditDataRequest_ServerRequest(TClientDataSet *DataSet, bool DoNotExpectNewData, bool &NewData)
{
    TksDM &dm = *ksDM;
    // 1.
    dm._ClientLog(QStringLiteral("TClientEdit.EditDataRequest_ServerRequest(ClientDataSet: TClientDataSet; "
                                 "DoNotExpectNewData: Boolean; var NewData: Boolean): Boolean;"));
    NewData = false;
    Request.Body().Set_ksProgramModuleId(Current_ksProgramModuleId);
    QString field, field2;
    TClientDataSet *master = DataSet ? GetMasterClientDataSet(DataSet, field, field2) : nullptr;
    QString overrides;
    // Saved before sending, because the reply takes the place of the request and brings its own
    // overrides; step 5 picks between the two.
    ViewSpecOverridesToText(Request, overrides);
    // 2.
    // The record's packet is read in browse mode, as a data packet is: what the user typed into the record
    // (still in its edit buffer) is posted first, so that the server checks it and the reply keeps it.
    const int recNo = DataSet && DataSet->Active() ? DataSet->RecNo() : -1;
    if (master) {
        Request.Body().Set_ClientData(StreamToBase64(master->Data()));
        // Reading the top table's data can move the nested set off its row. The record number
        // taken beforehand shows this, and the row is then found again by its key.
        if (DataSet->Active() && DataSet->RecNo() != recNo)
            ReattachDetailDataSet(master, DataSet, Request.Body().MasterViewPosition(), field2, field);
    }
    else if (DataSet && DataSet->Active()) {
        DataSet->CheckBrowseMode();
        Request.Body().Set_ClientData(StreamToBase64(DataSet->Data()));
    }
    Request.Body().Set_ServerExecutionType(0);
    // Read before sending, as the body belongs to the reply afterwards.
    const int type = Request.Body().kuaRequestTypeId();
    // 3.
    const bool result = dm.DoServerRequest(Request, QString(), this, nullptr, false, true);
    // 4.
    if (result && !DoNotExpectNewData) {
        const QString data = Request.Body().ClientData();
        // An empty element means the server had nothing to change: NewData stays false and the
        // local tables are left alone.
        if (!data.isEmpty()) {
            NewData = true;
            if (master) {
                // Taken from the reply, so the row is looked for under the position the server
                // sent back. The top table is loaded first and the nested levels are placed
                // afterwards, since loading resets them.
                const int key = Request.Body().MasterViewPosition();
                master->SetData(Base64DecodeSkipping(data.toLatin1()));
                ReattachDetailDataSet(master, DataSet, key, field2, field);
            } else if (DataSet) {
                TakeRecordPacket(DataSet, data);
            }
            dm._ClientTimeLog(QStringLiteral("Odpiranje podatkov iz requesta"), 2);
        }
    }
    // 5: the overrides the request went with come back unless the reply's are the record's new ones.
    const bool keepReplys = result && !DoNotExpectNewData && (IsFromEdit || (type != 15 && type != 33 && type != 35));
    // A failed request, or one that expected no new data, gets the old overrides back. After
    // success, type 15 on a form of its own also gets them back, while type 15 for a row of
    // another form's grid keeps the reply's, as does type 4 on either.
    if (!keepReplys)
        ViewSpecOverridesFromText(Request, true, overrides);
    // Emptied whether the request succeeded or not, so the packet does not travel with the next
    // request.
    Request.Body().Set_ClientData(QString());
    return result;
}

// Climbs from a nested set to the table that holds everything, two levels at most. For parts
// inside lines inside orders it returns orders, with the field of parts in DataSetField and the
// field of lines in DataSetField2. For lines it returns orders and leaves DataSetField2 empty.
// Null tells the callers that the set is not nested.
TClientDataSet *TClientEdit::GetMasterClientDataSet(TClientDataSet *DataSet, QString &DataSetField, QString &DataSetField2)
{
    DataSetField.clear();
    DataSetField2.clear();
    TDataSetField *link = DataSet ? DataSet->DataSetField() : nullptr;
    if (!link)
        return nullptr;
    DataSetField = link->FieldName();
    auto *master = dynamic_cast<TClientDataSet *>(link->DataSet());
    if (!master)
        return nullptr;
    if (TDataSetField *upper = master->DataSetField()) {
        DataSetField2 = upper->FieldName();
        if (auto *top = dynamic_cast<TClientDataSet *>(upper->DataSet()))
            return top;
    }
    return master;
}

// Puts a nested set back on the row with key Id after its top table was read or replaced. The
// middle level has to be placed first, because it decides which rows Detail contains.
void TClientEdit::ReattachDetailDataSet(TClientDataSet *Master, TClientDataSet *Detail, int Id, const QString &DataSetField2,
                                        const QString &DataSetField)
{
    Q_UNUSED(Master);
    Q_UNUSED(DataSetField);
    if (!Detail)
        return;
    // The replaced top table puts every nested level on its first row: the middle level goes back to the
    // record the parent form edits, so that Detail shows that record's rows again.
    if (!DataSetField2.isEmpty()) {
        TDataSetField *link = Detail->DataSetField();
        auto *middle = link ? dynamic_cast<TClientDataSet *>(link->DataSet()) : nullptr;
        auto *frame = qobject_cast<TGridFrame *>(SenderComponent.data());
        auto *parentEdit = frame ? dynamic_cast<TClientEdit *>(frame->ParentEdit) : nullptr;
        if (middle && middle->Active() && parentEdit && !parentEdit->PrimaryIndexFields.isEmpty()) {
            // The parent's key comes from the edit context, where FrameRequest put the upper
            // level's position. If it is missing or no number, the position in the parent form's
            // own request is used.
            int parentId = Request.IsNull() ? -1 : StrToIntDef(Request.Body().EditContext().ChildValue("MasterViewPosition").trimmed(), -1);
            if (parentId == -1 && !parentEdit->Request.IsNull())
                parentId = parentEdit->Request.Body().MasterViewPosition();
            middle->Locate(parentEdit->PrimaryIndexFields.section(QLatin1Char(';'), 0, 0), Variant(parentId), {});
        }
    }
    // A row that is not found raises no error here; RunDataRequest searches again after the
    // exchange and reports it.
    if (Detail->Active() && !PrimaryIndexFields.isEmpty())
        Detail->Locate(PrimaryIndexFields.section(QLatin1Char(';'), 0, 0), Variant(Id), {});
}

void TClientEdit::ClientDataSetAfterOpen() {}

void TClientEdit::ClientDataSetBeforeClose()
{
    // Aggregates are switched off while the set is still open, so they are not kept up to date
    // during the closing. A form without a data set has nothing to do.
    if (ClientDataSet)
        ClientDataSet->SetAggregatesActive(false);
}
