// The newer server's detail tabs: the tab's row comes from the edit's own tabs, its grid is a grid frame
// of the newer server named by the tab's grid id and loaded by "getGrid" with the detail grid context.
#include "Client/edit/CEditNew.h"

#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QTabWidget>

namespace {

// A null or closed table and an unknown column all give an empty string, so callers read optional
// columns without checks of their own.
QString EditNewTabText(const TClientDataSet *table, const char *column)
{
    const TField *f = table && table->Active() ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

TGridFrame *TClientEditNew::NewDetailFrame(QWidget *parent)
{
    if (!XMLBasedEdit)
        return TClientEdit::NewDetailFrame(parent);
    // The frame is also kept under its newer type, because the grid id, the context and the schema
    // are reached through that pointer. The code below tests it before using them.
    detailFrameNew = new TGridFrameNew(parent);
    return detailFrameNew;
}

void TClientEditNew::DoOnePageControlChange(QObject *Sender, bool DoRefetchIfIndependent, bool TrySavePosition,
                                            bool DoSetFocus, int DetailFrame_TryRefreshOnlyThisId)
{
    if (!XMLBasedEdit) {
        TClientEdit::DoOnePageControlChange(Sender, DoRefetchIfIndependent, TrySavePosition, DoSetFocus,
                                            DetailFrame_TryRefreshOnlyThisId);
        return;
    }
    // StartPageControlChange sets this flag through the reference; it later keeps the focus out of
    // the grid and is handed on to ShowTabFields.
    bool headerCase = false;
    if (!StartPageControlChange(Sender, QStringLiteral("TClientEditNew.DoOnePageControlChange"), headerCase))
        return;
    TksDM &dm = *ksDM;
    // The id comes from the page's Tag property and is -1 when no page is current.
    const int tabId = EditTabId(ePageControl->currentWidget());
    // 1.
    TClientDataSet *tabs = EditTabsCDS.get();
    // The lookup also positions the edit's own tab table, and the grid id is read from that row
    // further down.
    if (!tabs->Active() || !kLocate(tabs, QStringLiteral("ksEditTabId"), std::vector<Variant>{Variant(tabId)})) {
        ShowErrorBox(dm.DoLocalize(742, QStringLiteral("Ustreznega zavihka ni bilo moč najti.")));
        return;
    }
    TTabInfo *info = TabToChange(tabId, DoRefetchIfIndependent);
    if (!info)
        return;
    // The style chooses the route: 5 asks on demand and returns, 1, 3, 4 and 7 show the detail
    // grid, and any other drops the grid and may show one field as HTML.
    const int style = info->GridStyle;
    // 2: a tab on demand asks the server, which this form's data request refuses.
    if (style == 5) {
        RequestTabOnDemand([&] {
            bool newData = false;
            DoDataRequest(147, true, QString::number(tabId), false, false, newData, -1, nullptr);
        });
        return;
    }
    const IXMLBody body = Request.Body();
    if (style == 1 || style == 3 || style == 4 || style == 7) {
        // 3.
        if (!PrepareDetailFrame(info, style))
            return;
        TGridFrame &frame = *DetailFrame;
        PointDetailFrameAtTab(frame, tabs, tabId);
        // The connections come from the session's tab table, not from the edit's own tabs. When
        // the tab is not found there, the frame keeps the text it has.
        if (dm.LocateEditTab(body.Master_ksViewId(), tabId))
            frame.MasterRecordConnections->SetText(EditNewTabText(dm.ksEditTabCDS.get(), "MasterConnections"));
        // Any one reason is enough to block an action. On a writable form with an enabled grid,
        // TabInsDisabled alone blocks inserting only, while a false Grid_Enabled blocks all three.
        const bool readOnlyForm = EditIsDisabled || TableIsReadOnly;
        frame.FrameUpdDisabled = readOnlyForm || info->TabUpdDisabled || !info->Grid_Enabled;
        frame.FrameInsDisabled = readOnlyForm || info->TabInsDisabled || !info->Grid_Enabled;
        frame.FrameDelDisabled = readOnlyForm || info->TabDelDisabled || !info->Grid_Enabled;
        // 4: the frame takes the tab's grid id and the one context tree; a grid of the record's own rows is
        // asked for here, an independent one asks by itself when it is arranged.
        if (detailFrameNew) {
            detailFrameNew->GridId = EditNewTabText(tabs, "GridId");
            // The move leaves FDetailGridContext empty, so a prepared context is used once. A
            // later change without a new one starts from a copy of the frame's own context, made
            // through its text.
            std::unique_ptr<TXMLTree> context = std::move(FDetailGridContext);
            if (!context && detailFrameNew->GridContext()) {
                context = std::make_unique<TXMLTree>();
                context->LoadFromString(XmlTreeToText(detailFrameNew->GridContext()));
            }
            // The old rows go before the request, so a failed or blank answer leaves an empty grid
            // and not the rows of another record.
            if (frame.ClientDataSet->Active())
                frame.ClientDataSet->EmptyDataSet();
            if (context) {
                // The filter values are filled in on each tab change, so a copied context also
                // follows the record now in the form.
                FillContextFilterValues(context.get(), ClientDataSet.get(), nullptr, frame.ClientDataSet.get(),
                                        frame.Filters);
                // The filled context goes back to the frame as text before the request, because
                // getGrid sends the frame's context and not this local tree.
                detailFrameNew->SetGridContext(XmlTreeToText(context.get()));
                context.reset();
            }
            // Only styles 1 and 3 get past this test, as 4 and 7 are the independent grids.
            if (style != 4 && style != 7) {
                frame.ArrangingFrame = true;
                // The guard clears ArrangingFrame on every way out of the block, an exception
                // included.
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
        // The remembered row serves one change only. A saved row 7 in a grid of 5 rows is not
        // applied, yet it is cleared all the same.
        DetailFrame_RecNo = 0;
        frame.DoArrange(RequestDoc.get(), false, false, TrySavePosition, nullptr, DetailFrame_TryRefreshOnlyThisId,
                        false, false);
        if (detailFrameNew && detailFrameNew->DSchemaCDS && detailFrameNew->DSchemaCDS->Active() &&
            !detailFrameNew->DSchemaCDS->IsEmpty()) {
            // The detail view id is taken from the schema only after DoArrange; an empty,
            // non-numeric or non-positive value leaves the request's detail view unchanged.
            const int schemaView = StrToIntDef(EditNewTabText(detailFrameNew->DSchemaCDS.get(), "ksViewId"), -1);
            if (schemaView > 0)
                body.Set_Detail_ksViewId(schemaView);
        }
        frame.show();
        frame.raise();
        // The grid takes the focus only on a tab with no visible field controls.
        if (DoSetFocus && !headerCase && info->VisibleCompsNo == 0 && frame.Grid)
            frame.Grid->setFocus();
    } else if (const int fieldId = DropDetailGrid(info); // 6.
               fieldId >= 1 && DSchemaCDS->Active() &&
               kLocate(DSchemaCDS.get(), QStringLiteral("ksViewSpecId"), std::vector<Variant>{Variant(fieldId)})) {
        // The row located in the condition supplies the name of the field that fills the scroll
        // box.
        WholeTabHtmlField(info->ScrollBox, EditNewTabText(DSchemaCDS.get(), "FieldName"));
    }
    // 7.
    ShowTabFields(Sender, info, headerCase, DoSetFocus);
}
