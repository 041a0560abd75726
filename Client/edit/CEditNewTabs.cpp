// The newer server's detail tabs: the tab's row comes from the edit's own tabs, its grid is a grid frame
// of the newer server named by the tab's grid id and loaded by "getGrid" with the detail grid context.
#include "Client/edit/CEditNew.h"

#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewServerAnswers.h"
#include "Client/helpers/kNewServerDocuments.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QTabWidget>

namespace {

QString EditNewTabText(const TClientDataSet *table, const char *column)
{
    const TField *f = table && table->Active() ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

void TClientEditNew::DoOnePageControlChange(QObject *Sender, bool DoRefetchIfIndependent, bool TrySavePosition,
                                            bool DoSetFocus, int DetailFrame_TryRefreshOnlyThisId)
{
    if (!XMLBasedEdit) {
        TClientEdit::DoOnePageControlChange(Sender, DoRefetchIfIndependent, TrySavePosition, DoSetFocus,
                                            DetailFrame_TryRefreshOnlyThisId);
        return;
    }
    ++PageControlChangeRuns;
    if (!EditCreated || !ePageControl->currentWidget() || Destroying)
        return;
    TksDM &dm = *ksDM;
    const bool headerCase = HeaderPageControl->isVisibleTo(this) && Sender != ePageControl;
    dm._ClientLog(QStringLiteral("TClientEditNew.DoOnePageControlChange"));
    const int tabId = EditTabId(ePageControl->currentWidget());
    // 1.
    TClientDataSet *tabs = EditTabsCDS.get();
    if (!tabs->Active() || !kLocate(tabs, QStringLiteral("ksEditTabId"), std::vector<Variant>{Variant(tabId)})) {
        ShowErrorBox(dm.DoLocalize(742, QStringLiteral("Ustreznega zavihka ni bilo moč najti.")));
        return;
    }
    TTabInfo *info = TabInfo(QString::number(tabId));
    if (!info)
        return;
    const int style = info->GridStyle;
    if ((style == 4 || style == 7) && !DoRefetchIfIndependent)
        return;
    const IXMLBody body = Request.Body();
    // 2: a tab on demand asks the server, which this form's data request refuses.
    if (style == 5) {
        if (Executing_EDIT_PAGECONTROLCHANGE)
            return;
        Executing_EDIT_PAGECONTROLCHANGE = true;
        const auto done = ScopeGuard([this] { Executing_EDIT_PAGECONTROLCHANGE = false; });
        bool newData = false;
        DoDataRequest(147, true, QString::number(tabId), false, false, newData, -1, nullptr);
        return;
    }
    if (style == 1 || style == 3 || style == 4 || style == 7) {
        // 3.
        if (!DetailFrame) {
            if (!info->Grid_Visible)
                return;
            detailFrameNew = new TGridFrameNew(ePageControl);
            DetailFrame = detailFrameNew;
            DetailFrame->hide();
            DetailFrame->ParentEdit = this;
            DetailFrame->setObjectName(objectName() + QStringLiteral("DetailFrame"));
            DetailFrame->IsMasterView = false;
            DetailFrame->SimpleFilterKindBtnClick(nullptr);
            DetailFrame->AfterCreate(this);
            BindDetailNavigator(*DetailFrame);
        }
        TGridFrame &frame = *DetailFrame;
        frame.IsOnEdit = style != 4 && style != 7;
        frame.IsSubDetailOnEdit = IsFromEdit && frame.IsOnEdit;
        frame.IsIndependentOnEdit = style == 4 || style == 7;
        frame.IsIndependentOnEditFF = style == 7;
        frame.ShowInViewMode = ShowInViewMode;
        if (!info->Grid_Visible) {
            frame.hide();
            return;
        }
        detailTab = info;
        PlaceDetailFrame();
        body.Set_Detail_ksViewId(StrToIntDef(EditNewTabText(tabs, "Tab_ksViewId").trimmed(), -1));
        body.Set_Detail_ksLayoutId(StrToIntDef(EditNewTabText(tabs, "Tab_ksLayoutId").trimmed(), -1));
        body.Set_Detail_ksEditTabId(tabId);
        frame.Current_ksEditTabId = tabId;
        frame.Current_ksScreenViewId = -1;
        frame.FrameType = 0;
        if (!frame.MasterRecordConnections)
            frame.MasterRecordConnections = std::make_unique<TNameValueList>();
        if (dm.LocateEditTab(body.Master_ksViewId(), tabId))
            frame.MasterRecordConnections->SetText(EditNewTabText(dm.ksEditTabCDS.get(), "MasterConnections"));
        const bool readOnlyForm = EditIsDisabled || TableIsReadOnly;
        frame.FrameUpdDisabled = readOnlyForm || info->TabUpdDisabled || !info->Grid_Enabled;
        frame.FrameInsDisabled = readOnlyForm || info->TabInsDisabled || !info->Grid_Enabled;
        frame.FrameDelDisabled = readOnlyForm || info->TabDelDisabled || !info->Grid_Enabled;
        // 4: the frame takes the tab's grid id and the one context tree; a grid of the record's own rows is
        // asked for here, an independent one asks by itself when it is arranged.
        if (detailFrameNew) {
            detailFrameNew->GridId = EditNewTabText(tabs, "GridId");
            std::unique_ptr<TXMLTree> context = std::move(FDetailGridContext);
            if (!context && detailFrameNew->GridContext()) {
                context = std::make_unique<TXMLTree>();
                context->LoadFromString(XmlTreeToText(detailFrameNew->GridContext()));
            }
            if (frame.ClientDataSet->Active())
                frame.ClientDataSet->EmptyDataSet();
            if (context) {
                FillContextFilterValues(context.get(), ClientDataSet.get(), nullptr, frame.ClientDataSet.get(),
                                        frame.Filters);
                detailFrameNew->SetGridContext(XmlTreeToText(context.get()));
                context.reset();
            }
            if (style != 4 && style != 7) {
                frame.ArrangingFrame = true;
                const auto arranged = ScopeGuard([&frame] { frame.ArrangingFrame = false; });
                QString answer;
                if (dm.DoNewServerRequest(QStringLiteral("getGrid?id=") + detailFrameNew->GridId,
                                          XmlTreeToText(detailFrameNew->GridContext()), answer) &&
                    !answer.trimmed().isEmpty())
                    detailFrameNew->LoadGridAnswer(answer);
            }
        }
        // 5.
        if (DetailFrame_RecNo != 0 && frame.ClientDataSet->Active() &&
            frame.ClientDataSet->RecordCount() >= DetailFrame_RecNo)
            frame.ClientDataSet->SetRecNo(DetailFrame_RecNo);
        DetailFrame_RecNo = 0;
        frame.DoArrange(RequestDoc.get(), false, false, TrySavePosition, nullptr, DetailFrame_TryRefreshOnlyThisId,
                        false, false);
        if (detailFrameNew && detailFrameNew->DSchemaCDS && detailFrameNew->DSchemaCDS->Active() &&
            !detailFrameNew->DSchemaCDS->IsEmpty()) {
            const int schemaView = StrToIntDef(EditNewTabText(detailFrameNew->DSchemaCDS.get(), "ksViewId"), -1);
            if (schemaView > 0)
                body.Set_Detail_ksViewId(schemaView);
        }
        frame.show();
        frame.raise();
        if (DoSetFocus && !headerCase && info->VisibleCompsNo == 0 && frame.Grid)
            frame.Grid->setFocus();
    } else {
        // 6.
        body.Set_Detail_ksViewId(-1);
        body.Set_Detail_ksLayoutId(-1);
        body.Set_Detail_ksEditTabId(-1);
        detailTab = nullptr;
        if (DetailFrame)
            DetailFrame->hide();
        TEditScrollBox *box = info->ScrollBox;
        const int fieldId = box ? box->property("Tag").toInt() : 0;
        if (fieldId >= 1 && DSchemaCDS->Active() &&
            kLocate(DSchemaCDS.get(), QStringLiteral("ksViewSpecId"), std::vector<Variant>{Variant(fieldId)}))
            WholeTabHtmlField(box, EditNewTabText(DSchemaCDS.get(), "FieldName"));
    }
    // 7.
    ShowTabFields(Sender, info, headerCase, DoSetFocus);
}
