// The grid frame's object activities: the run of one activity on the frame's rows, its request in the host's
// document (or a private copy) and everything the activity's after-execute code asks for afterwards.
#include "Client/grid/GridHost.h"
#include "Client/grid/GridWorkRequest.h"
#include "Client/grid/TGridFrame.h"

#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QVariant>

namespace {

// After-execute codes the program names.
constexpr QLatin1StringView DO_AFTER_EXECUTE_REFRESHGRID("3");
constexpr QLatin1StringView DO_AFTER_EXECUTE_CYCLE("11");
constexpr QLatin1StringView DO_AFTER_EXECUTE_CLOSE_EDIT_REFRESHGRID("12");

// Program codes with a client-side run of their own (TGridFrameProgramCodes.cpp).
const QStringList &SpecialProgramCodes()
{
    static const QStringList codes = {QStringLiteral("EXAMPLEPRINT"), QStringLiteral("SET_WEBAPP_PARAMS"),
                                      QStringLiteral("B2BWSRECEIVE"), QStringLiteral("IMPORTANDSIGNPFD"),
                                      QStringLiteral("GENIMPDOCS"),   QStringLiteral("IWFCREATEDOC")};
    return codes;
}

bool OneOf(const QString &code, std::initializer_list<const char *> codes)
{
    for (const char *c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

void Trace(const QString &line)
{
    if (ksDM && ksDM->DebugMode)
        ksDM->_ClientLog(line);
}

int ActivityNumber(const QString &text, int fallback)
{
    return StrToIntDef(text.trimmed(), fallback);
}

// The hourglass for the time the request is on its way.
struct TBusyCursor
{
    bool On = false;
    void Show()
    {
        if (!On)
            SetHourglassCursor();
        On = true;
    }
    void Hide()
    {
        if (On)
            SetDefaultCursor();
        On = false;
    }
    ~TBusyCursor()
    {
        RunClosingStep([&] { Hide(); });
    }
};

} // namespace

TGridFrame::TActivityRun::~TActivityRun() = default;

void TGridFrame::ObjectActivityClick(QObject *Sender)
{
    if (!Sender || !(qobject_cast<QAction *>(Sender) || qobject_cast<QAbstractButton *>(Sender)))
        return;
    bool ok = false;
    const int id = Sender->property("Tag").toInt(&ok);
    if (!ok || id == -1)
        return;
    // The menu and the buttons offer only activities whose conditions held when they were built.
    xObjectActivityClick(Sender, id, false, QString(), false);
}

bool TGridFrame::LocateActivity(int ksObjectActivityId)
{
    TClientDataSet *acts = ksDM ? ksDM->ksObjectActivityCDS.get() : nullptr;
    return acts && acts->Active() && ksObjectActivityId != -1 &&
           kLocate(acts, QStringLiteral("ksObjectActivityId"), {Variant(ksObjectActivityId)});
}

QString TGridFrame::ActivityText(const char *Column)
{
    const TField *f = ksDM->ksObjectActivityCDS->FindField(QLatin1String(Column));
    return f ? f->AsString() : QString();
}

int TGridFrame::ActivityRequestSendType() const
{
    TksDM &dm = *ksDM;
    if (!dm.FourEyesPrinciple || !dm.ksObjectActivityCDS->FindField(QStringLiteral("SupportsFourEyesPrinciple")))
        return 1;
    const QString own = ActivityText("SupportsFourEyesPrinciple");
    if (own == QLatin1String("1"))
        return 2;
    if (own == QLatin1String("2")) {
        const TField *view = dm.ksViewCDS->FindField(QStringLiteral("SupportsFourEyesPrinciple"));
        if (view && dm.LocateView(Current_ksViewId, false) && view->AsString() == QLatin1String("1"))
            return 2;
    }
    return 1;
}

IXMLRequest *TGridFrame::ActivityRequest(TActivityRun &Run)
{
    if (Run.PrivateDoc)
        return &Run.PrivateRequest;
    return RequestSlot();
}

bool TGridFrame::ActivityCycleDone(const IXMLRequest &Request)
{
    if (Request.IsNull())
        return true;
    const IXMLReconcileMessagesList messages = Request.Body().ReconcileMessages();
    for (int i = 0; i < messages.Count(); ++i) {
        const IXMLReconcileMessages m = messages[i];
        if (ActivityNumber(m.ChildValue("MsgType"), -1) == 49 && m.ChildValueAsBoolean("Handled", false))
            return true;
    }
    return false;
}

void TGridFrame::xObjectActivityClick(QObject *Sender, int ksObjectActivityId, bool CheckConstraints,
                                      const QString &InitialParams, bool External)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    ObjectActivityCalls.push_back(ksObjectActivityId);
    // 1
    const QString call = QStringLiteral("TGridFrame.xObjectActivityClick(%1, %2, %3, %4)")
                                 .arg(ksObjectActivityId)
                                 .arg(CheckConstraints ? 1 : 0)
                                 .arg(InitialParams, External ? QStringLiteral("1") : QStringLiteral("0"));
    Trace(call);
    TActivityRun run;
    run.Sender = Sender;
    run.ObjectActivityId = ksObjectActivityId;
    run.InitialParams = InitialParams;
    run.IsFromExternal = External;
    run.GenerateNewRequest = dm.ksObjectActivityCDS->FindField(QStringLiteral("GenerateNewRequest")) &&
                             LocateActivity(ksObjectActivityId) &&
                             ActivityText("GenerateNewRequest") == QLatin1String("1");
    // 17: whatever way the run ends.
    const auto closing = ScopeGuard([&] {
        try {
            Trace(QStringLiteral("TGridFrame.xObjectActivityClick: CheckAndRefreshFrame"));
            dm.CheckAndRefreshFrame();
        } catch (const std::exception &e) {
            dm.AppException(this, e);
        }
        run.PrivateRequest = IXMLRequest();
        run.PrivateDoc.reset();
        Trace(QStringLiteral("TGridFrame.xObjectActivityClick: RunActionsAfterExecute"));
        dm.RunActionsAfterExecute(true);
    });
    // 2
    TClientDataSet *ds = ClientDataSet.get();
    if (ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->Post();

    for (;;) {
        const TPassEnd end = RunActivityPass(run, CheckConstraints);
        if (end == TPassEnd::Complete)
            Trace(QStringLiteral("KONEC TGridFrame.xObjectActivityClick("));
        if (end != TPassEnd::Repeat)
            return;
        // A server that never marks the cycle done would keep the user here: every so many passes the
        // user chooses.
        if (run.Passes % kActivityPassQuestion == 0 &&
            !ConfirmYesNo(QStringLiteral("Aktivnost se je ponovila že %1-krat. Jo želite ponavljati še naprej?")
                                  .arg(run.Passes),
                          2))
            return;
    }
}

TGridFrame::TPassEnd TGridFrame::RunActivityPass(TActivityRun &Run, bool CheckConstraints)
{
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    ++Run.Passes;
    // 3
    Run.RunAsView = Run.RunAsPosition = Run.RunAsModule = -1;
    Run.SavedEditContextView = -1;
    Run.SavedEditContextPosition = QStringLiteral("-1");
    Run.SavedEditContextInsert = QStringLiteral("false");
    if (IXMLRequest *request = ActivityRequest(Run); request && !request->IsNull()) {
        const TXMLBody body = request->Body();
        Run.SavedMasterView = body.ChildValue("Master_ksViewId");
        Run.SavedDetailView = body.ChildValue("Detail_ksViewId");
        const TXMLEditContext context = body.EditContext();
        const QString view = context.ChildValue("Master_ksViewId");
        if (!view.trimmed().isEmpty()) {
            Run.SavedEditContextView = ActivityNumber(view, -1);
            Run.SavedEditContextPosition = context.ChildValue("MasterViewPosition");
            Run.SavedEditContextInsert = context.ChildValue("MasterViewIsInsert");
        }
    }
    // A frame not laid out for a view yet has no rows to run on.
    if (Current_ksViewId == -1)
        return TPassEnd::End;
    dm.LocateView(Current_ksViewId, true);
    if (!LocateActivity(Run.ObjectActivityId))
        return TPassEnd::End;

    // 4
    if (CheckConstraints) {
        const QString visible = ActivityText("VisConstraintFields");
        const QString enabling = ActivityText("EnConstraintFields");
        const QString error = ActivityText("EnConstraintError");
        QStringList params;
        if (!visible.isEmpty() || !enabling.isEmpty())
            params = dm.OvrednotiParametreAkcije(this, ActivityText("Params"), true, nullptr)
                             .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        const int activityView = ActivityNumber(ActivityText("ksViewId"), -1);
        if (!visible.isEmpty() &&
            !dm.ZapisIzpolnjujePogoje(ds, visible, true, &Filters, &params, 2, QStringLiteral("ksObjectActivity"),
                                      Run.ObjectActivityId, QStringLiteral("VisConstraintFields"), activityView, -1))
            return TPassEnd::End;
        // A plain error text leaves the enabling condition to the server, as the activity menu does.
        if ((error.isEmpty() || error.startsWith(QLatin1Char('!'))) && !enabling.isEmpty() &&
            !dm.ZapisIzpolnjujePogoje(ds, enabling, true, &Filters, &params, 2))
            return TPassEnd::End;
        if (!LocateActivity(Run.ObjectActivityId))
            return TPassEnd::End;
    }

    // 5
    const QString before = ActivityText("DoBeforeExecute");
    if ((IsOnEdit && before == QLatin1String("3")) || (IsIndependentOnEdit && OneOf(before, {"3", "1", "2"}))) {
        if (ParentEdit && ParentEdit->CheckAndTrySave(true, false, true, true, false) == 0)
            return TPassEnd::End;
        if (!LocateActivity(Run.ObjectActivityId))
            return TPassEnd::End;
    }

    // 6
    if (Run.GenerateNewRequest && !Run.PrivateDoc) {
        const IXMLRequest own = GetRequest();
        Run.PrivateDoc = std::make_unique<TXMLDocument>();
        if (!own.IsNull())
            Run.PrivateDoc->LoadFromXML(own.XML());
        Run.PrivateRequest = ::GetRequest(*Run.PrivateDoc);
    }
    IXMLRequest *slot = ActivityRequest(Run);
    const bool hasRequest = slot && !slot->IsNull();

    // 7
    if (hasRequest) {
        const TXMLBody body = slot->Body();
        body.DownloadFileList().Clear();
        body.Set_RequestSendType(ActivityRequestSendType());
        if (IsOnEdit || IsDetailView)
            SetContextMaster(body, TContextMaster::Master);
        else if (IsMasterView)
            SetContextMaster(body, TContextMaster::None);
        else if (IsSubDetailView)
            SetContextMaster(body, TContextMaster::Detail);
    }

    // 8
    const QString progCode = ActivityText("ProgCode").trimmed();
    if (SpecialProgramCodes().contains(progCode)) {
        if (RunActivityProgramCode(Run, progCode) == TKindResult::EndRun)
            return TPassEnd::End;
        if (!LocateActivity(Run.ObjectActivityId))
            return TPassEnd::End;
    }

    // 9
    if (before == QLatin1String("7")) {
        const int parent = DisplayType == 2 ? GetParentNode(false, Run.ParentNodeCaption, true) : -1;
        DoRefreshDataSet(false, true, parent, true, false, false, -1, false, nullptr, -1);
        if (DisplayType == 2)
            ExpandOrCollapse(true, false);
        if (!LocateActivity(Run.ObjectActivityId))
            return TPassEnd::End;
    }

    // 10
    if (RunActivityKind(Run) == TKindResult::EndRun)
        return TPassEnd::End;
    if (!LocateActivity(Run.ObjectActivityId))
        return TPassEnd::End;
    const int kind = ActivityNumber(ActivityText("ksActivityId"), -1);

    // 11
    if (IsOnWizard && !IsMasterView && !IsOnEdit) {
        ShowInfoBox(QStringLiteral("New REQUEST_TYPE should be added!"));
        return TPassEnd::End;
    }
    slot = ActivityRequest(Run);
    if (!slot || slot->IsNull())
        return TPassEnd::End;
    const int whenNothing =
            dm.CheckModuleStructure(2, QStringLiteral("001.074")) ? ActivityNumber(ActivityText("NoRowsSelectedResult"), 0) : 0;
    QString rows;
    if (!Run.IsFromExternal) {
        const QString positionField = ActivityText("RunAs_PositionField");
        if (!positionField.isEmpty())
            rows = GetSelectedRowsCode(whenNothing, positionField, false);
        else if (!OBJECT_INSTANCE_ID_FIELD.isEmpty() && GetObjectInstanceViewId() == Run.RunAsView)
            rows = GetSelectedRowsCode(whenNothing, OBJECT_INSTANCE_ID_FIELD, true);
        else
            rows = GetSelectedRowsCode(whenNothing, PrimaryIndexFields, true);
        if (whenNothing == 3 && rows.isEmpty()) {
            ShowInfoBox(dm.DoLocalize(513, QStringLiteral("Označiti morate vsaj eno vrstico. Nadaljevanje ni možno.")));
            return TPassEnd::End;
        }
    }

    TBusyCursor busy;
    bool sent = false;
    QString after;
    {
        const TXMLBody body = slot->Body();
        Run.SavedRequestType = body.ChildValue("kuaRequestTypeId");
        // 13 runs however the sending ends; the body's handle is taken again, as the reply replaces it.
        const auto putBack = ScopeGuard([&] {
            if (IXMLRequest *back = ActivityRequest(Run); back && !back->IsNull())
                PutActivityRequestBack(Run, *back);
            busy.Hide();
        });
        const int module = Run.RunAsModule != -1 ? Run.RunAsModule : Current_ksProgramModuleId;
        body.Set_ksProgramModuleId(module);
        const TXMLCurObject object = body.CurObject();
        object.Set_ksObjectActivityId(Run.ObjectActivityId);
        int objectView = -1;
        if (LocateActivity(Run.ObjectActivityId)) {
            const int objectId = ActivityNumber(ActivityText("ksObjectId"), -1);
            TClientDataSet *objects = dm.ksObjectCDS.get();
            if (objectId != -1 && objects->Active() && kLocate(objects, QStringLiteral("ksObjectId"), {Variant(objectId)}))
                objectView = ActivityNumber(objects->FieldByName(QStringLiteral("ksViewId"))->AsString(), -1);
            LocateActivity(Run.ObjectActivityId);
        }
        object.Set_ksViewId(objectView);
        const int current = dm.GetCurentPosition(ds, PrimaryIndexFields, false, true);
        int instance = current;
        if (Run.RunAsPosition != -1)
            instance = Run.RunAsPosition;
        else if (ds->Active() && !OBJECT_INSTANCE_ID_FIELD.isEmpty() && ds->FindField(OBJECT_INSTANCE_ID_FIELD))
            instance = ActivityNumber(ds->FieldByName(OBJECT_INSTANCE_ID_FIELD)->AsString(), -1);
        object.Set_kuaObjectInstanceId(instance);
        const int position = Run.RunAsPosition != -1 ? Run.RunAsPosition : current;
        const auto packet = [](TDataSet *set) {
            auto *cds = qobject_cast<TClientDataSet *>(set);
            return cds && cds->Active() ? QString::fromLatin1(Base64Encode(cds->Data())) : QString();
        };
        if (IsMasterView) {
            body.Set_kuaRequestTypeId(kind == 18 ? 114 : 102);
            body.Set_ksProgramModuleId(module);
            if (kind == 18)
                body.Set_ClientData(packet(ds));
            body.Set_MasterViewPosition(position);
            if (Run.RunAsView != -1)
                body.Set_Master_ksViewId(Run.RunAsView);
            body.Set_MasterViewSelectedRows(rows);
            body.Set_MasterViewIsInsert(false);
        } else if (IsOnEdit) {
            body.Set_kuaRequestTypeId(107);
            if (IsSubDetailOnEdit)
                body.EditContext().Set_Source_SubDetail_ksEditTabId(Current_ksEditTabId);
            else
                body.EditContext().Set_Source_Detail_ksEditTabId(Current_ksEditTabId);
            body.Set_DetailViewPosition(position);
            if (Run.RunAsView != -1)
                body.Set_Detail_ksViewId(Run.RunAsView);
            body.Set_DetailViewSelectedRows(rows);
            body.Set_DetailViewIsInsert(false);
            // The whole edited record with its nested rows goes with it.
            if (TDataSetField *nested = ds->DataSetField()) {
                Run.NestedMaster = nested->DataSet();
                Run.NestedFieldName = nested->FieldName();
            }
            // A grid over a cursor of the record's rows sends the edit form's record itself.
            body.Set_ClientData(packet(Run.NestedMaster ? Run.NestedMaster : ParentEdit ? ParentEdit->EditDataSet() : nullptr));
        } else if (IsSubDetailView) {
            body.Set_kuaRequestTypeId(kind == 18 ? 115 : 143);
            body.Set_ksProgramModuleId(module);
            if (kind == 18)
                body.Set_ClientData(packet(ds));
            body.Set_SubDetailViewPosition(position);
            if (Run.RunAsView != -1)
                body.Set_SubDetail_ksViewId(Run.RunAsView);
            body.Set_SubDetailViewSelectedRows(rows);
            body.Set_SubDetailViewIsInsert(false);
        } else {
            body.Set_kuaRequestTypeId(kind == 18 ? 115 : 103);
            body.Set_ksProgramModuleId(module);
            if (kind == 18)
                body.Set_ClientData(packet(ds));
            body.Set_DetailViewPosition(position);
            if (Run.RunAsView != -1)
                body.Set_Detail_ksViewId(Run.RunAsView);
            body.Set_DetailViewSelectedRows(rows);
            body.Set_DetailViewIsInsert(false);
        }
        busy.Show();
        QString params = dm.OvrednotiParametreAkcije(this, ActivityText("Params"), true, nullptr);
        if (!Run.InitialParams.isEmpty())
            params = MergeNameValueText(params, Run.InitialParams, false);
        object.Set_Params(params);
        body.Set_ReconcileLevel(0);
        body.ReconcileMessages().Clear();
        body.Set_ServerData(Run.ParentNodeCaption);
        if (IsOnEdit && !Run.GenerateNewRequest)
            ViewSpecOverridesToText(*slot, Run.SavedOverrides);
        const IXMLFilterValuesList items = body.FilterValues();
        items.Clear();
        for (PCustomFilterInfo *custom : std::as_const(Filters)) {
            auto *f = static_cast<PFilterInfo *>(custom);
            if (f->ExecutedValue.isEmpty())
                continue;
            const IXMLFilterValues item = items.Add();
            item.Set_HasNewValue(false);
            item.Set_AndRelation(true);
            item.Set_Negation(f->ExecutedNegation == QLatin1String("1"));
            item.Set_ksViewId(Current_ksViewId);
            item.Set_FieldName(f->FieldName);
            f->ConvertedValue = dm.PretvoriPrekoVsehSpremenljivk(this, f->FieldName, nullptr, f->ExecutedValue, true);
            item.Set_Value(f->ConvertedValue);
            item.Set_NonconvertedValue(f->ExecutedValue);
            item.Set_OnForeignTable(f->OnForeignTable == QLatin1String("1"));
            item.Set_FilterPurpose(f->Purpose.isNull() ? 1 : StrToIntDef(QString(f->Purpose), 1));
            item.Set_FilterType(0);
            item.Set_FilterValueType(f->FilterValueType);
            item.Set_ModifiedByUser(f->ModifiedByUser);
        }
        after = ActivityText("DoAfterExecute");
        Run.RequestModule = dm.ksObjectActivityCDS->FindField(QStringLiteral("Req_ksProgramModuleId"))
                                    ? ActivityNumber(ActivityText("Req_ksProgramModuleId"), -1)
                                    : ActivityNumber(body.ChildValue("ksProgramModuleId"), -1);
        const QString waitMessage = ActivityText("WaitMessage");

        // 12
        if (kind == 8) {
            if (Navigator && (Navigator->VisibleButtons() & NavButton(nbRefresh))) {
                CallFromAction = true;
                const auto reset = ScopeGuard([this] { CallFromAction = false; });
                try {
                    ClickNavigatorButton(nbRefresh, true);
                } catch (const EAbort &) {
                }
                sent = true;
            }
        } else if (dm.OffLine) {
            const IXMLRequest host = GetRequest();
            sent = dm.OffLineExecuteActivity(Owner, host, ds, Current_ksViewId, Run.ObjectActivityId, progCode);
        } else {
            try {
                sent = dm.DoServerRequest(*slot, waitMessage, this, nullptr, false, false);
            } catch (const EAbort &) {
                sent = false;
            }
        }
        if (sent && IsOnEdit) {
            Trace(QStringLiteral("TGridFrame.xObjectActivityClick: IsOnEdit"));
            const bool noNewData = OneOf(after, {"12", "7", "6", "9"});
            const TXMLBody reply = slot->Body();
            Run.RunAsPosition = ActivityNumber(reply.ChildValue("DetailViewPosition"), -1);
            if (!noNewData) {
                const QString data = reply.ChildValue("ClientData");
                auto *master = qobject_cast<TClientDataSet *>(Run.NestedMaster);
                if (!data.isEmpty() && master) {
                    // The grid's rows are the owning record's nested rows: loading the record loads them.
                    master->SetData(Base64Decode(data.toLatin1()));
                    reply.Set_ClientData(QString());
                }
                Trace(QStringLiteral("TGridFrame.xObjectActivityClick: SetupDataSet"));
                SetupDataSet(ds, false, true, true);
            }
        }
    }
    if (!sent)
        return TPassEnd::End;

    // 14
    Trace(QStringLiteral("TGridFrame.xObjectActivityClick: CheckAndRefreshFrame"));
    dm.CheckAndRefreshFrame();
    if (after == DO_AFTER_EXECUTE_CYCLE || after == QLatin1String("10")) {
        if (const IXMLRequest *reply = ActivityRequest(Run); !reply || ActivityCycleDone(*reply))
            return TPassEnd::Complete;
        if (after == QLatin1String("10"))
            return TPassEnd::Repeat;
    }

    // 15
    if (Run.RequestModule == 2)
        dm.UpdateLocalTables(true, nullptr);
    dm.LocateView(Current_ksViewId, true);
    if (!LocateActivity(Run.ObjectActivityId))
        return TPassEnd::End;
    Trace(QStringLiteral("TGridFrame.xObjectActivityClick: IsIndependentOnEdit"));
    if (IsIndependentOnEdit && OneOf(after, {"4", "1", "14", "13"})) {
        if (ParentEdit)
            ParentEdit->ShowRecordAfterActivity(true);
        return TPassEnd::End;
    }

    // 16
    Trace(QStringLiteral("TGridFrame.xObjectActivityClick: refresh"));
    if (after == DO_AFTER_EXECUTE_REFRESHGRID || after == DO_AFTER_EXECUTE_CLOSE_EDIT_REFRESHGRID ||
        OneOf(after, {"5", "9", "1", "14", "13", "2"})) {
        const bool parentInstead = OneOf(after, {"5", "14", "9"});
        if (IsIndependentOnEdit || IsMasterView || IsOnEdit || IsOnWizard || !parentInstead || !ParentFrame) {
            const int parent = DisplayType == 2 ? GetParentNode(false, Run.ParentNodeCaption, true) : -1;
            DoRefreshDataSet(false, false, parent, true, false, false, -1, false, nullptr, -1);
            if (after == QLatin1String("13") && ds->Active())
                ds->Next();
            if (DisplayType == 2)
                ExpandOrCollapse(true, false);
        } else if (ParentFrame->DisplayType == 2) {
            ParentFrame->xDoRefreshDataSet(false, ParentFrame->GetParentNode(false, Run.ParentNodeCaption, true), true, -1,
                                           false, false, false, -1, false, false, nullptr, -1);
        } else {
            ParentFrame->xDoRefreshDataSet(false, -1, true, -1, true, false, false, -1, false, false, nullptr, -1);
        }
    }
    if (IsOnEdit) {
        Trace(QStringLiteral("TGridFrame.xObjectActivityClick: FormShow"));
        if (ParentEdit)
            ParentEdit->ShowRecordAfterActivity(false);
        if (ds->Active() && !PrimaryIndexFields.isEmpty() && Run.RunAsPosition != -1)
            ds->Locate(PrimaryIndexFields, Variant(Run.RunAsPosition), TLocateOptions());
    }
    Trace(QStringLiteral("TGridFrame.xObjectActivityClick: cycle"));
    if (after == DO_AFTER_EXECUTE_CYCLE) {
        if (const IXMLRequest *reply = ActivityRequest(Run); !reply || ActivityCycleDone(*reply))
            return TPassEnd::Complete;
        return TPassEnd::Repeat;
    }
    return TPassEnd::Complete;
}

void TGridFrame::PutActivityRequestBack(TActivityRun &Run, IXMLRequest &Request)
{
    TksDM &dm = *ksDM;
    const TXMLBody body = Request.Body();
    if (Run.RunAsView != -1) {
        const auto saved = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-1") : text; };
        body.SetChildValue("Master_ksViewId", saved(Run.SavedMasterView));
        body.SetChildValue("Detail_ksViewId", saved(Run.SavedDetailView));
    }
    if (Run.SavedEditContextView != -1) {
        const TXMLEditContext context = body.EditContext();
        context.Set_Master_ksViewId(Run.SavedEditContextView);
        context.SetChildValue("MasterViewPosition", Run.SavedEditContextPosition);
        context.SetChildValue("MasterViewIsInsert", Run.SavedEditContextInsert);
    }
    if (Run.RunAsModule != -1)
        body.Set_ksProgramModuleId(Current_ksProgramModuleId);
    Trace(QStringLiteral("TGridFrame.xObjectActivityClick: DownloadFileList"));
    // The files' boxes turn the event loop: a window closed meanwhile takes this grid with it.
    const QPointer<TGridFrame> self(this);
    dm.DownloadFileList(this, body.DownloadFileList());
    if (!self)
        return;
    Trace(QStringLiteral("TGridFrame.xObjectActivityClick: ViewSpecOverrides"));
    if (IsOnEdit && !Run.GenerateNewRequest)
        ViewSpecOverridesFromText(Request, true, Run.SavedOverrides);
    body.SetChildValue("kuaRequestTypeId", Run.SavedRequestType.isEmpty() ? QStringLiteral("-1") : Run.SavedRequestType);
    const TXMLCurObject object = body.CurObject();
    object.Set_ksObjectActivityId(-1);
    object.Set_ksViewId(-1);
    object.Set_kuaObjectInstanceId(-1);
    object.Set_Params(QString());
    body.Set_ServerData(QString());
    body.Set_ClientData(QString());
    body.Set_MasterViewSelectedRows(QString());
    body.Set_DetailViewSelectedRows(QString());
    if (IsSubDetailOnEdit)
        body.EditContext().Set_Source_SubDetail_ksEditTabId(-1);
    else if (IsOnEdit)
        body.EditContext().Set_Source_Detail_ksEditTabId(-1);
}
