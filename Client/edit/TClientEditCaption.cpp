// The edit form's caption: the store or create/update activity's caption, else the view's title for a new or
// an existing record (the node titles of a tree's leaf), view mode in front, the opening edit form's caption
// before a row of its grid; a form in a tab of the main window gives the tab the same text.
#include "Client/edit/TClientEdit.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/xml/XMLDocument.h"

#include <QTabWidget>

namespace {

// A missing dataset and a missing column both read as empty text, so optional view columns need no
// check by the caller.
QString CaptionColumn(TDataSet *DataSet, const char *Name)
{
    const TField *f = DataSet ? DataSet->FindField(QString::fromLatin1(Name)) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

void TClientEdit::SetEditCaption()
{
    TksDM &dm = *ksDM;
    const int viewId = Request.Body().Master_ksViewId();
    // Without the view's row there are no titles to read, so the old caption stays as it is.
    if (!dm.LocateView(viewId, false))
        return;
    TClientDataSet *view = dm.ksViewCDS.get();
    bool leaf = false;
    // The record is a leaf when its leaf field holds anything but "0": "1" counts as a leaf, and
    // so does empty text.
    if (const QString leafField = CaptionColumn(view, "TreeIsLeafField");
        !leafField.isEmpty() && ClientDataSet->Active() && ClientDataSet->FindField(leafField))
        leaf = ClientDataSet->FieldByName(leafField)->AsString() != QLatin1String("0");
    const QString editTitle = CaptionColumn(view, "EditTitle");
    // A leaf falls back to the plain title column when the view has no Node_ column. The texts are
    // copied here, while the cursor stands on this view's row.
    const QString insertTitle = CaptionColumn(view, leaf && view->FindField(QStringLiteral("Node_EditInsertTitle"))
                                                            ? "Node_EditInsertTitle"
                                                            : "EditInsertTitle");
    const QString nodeTitle = CaptionColumn(view, leaf && view->FindField(QStringLiteral("Node_EditTitle")) ? "Node_EditTitle"
                                                                                                          : "EditTitle");
    const bool newStructure = dm.CheckModuleStructure(2, QStringLiteral("001.075"));

    // The caption of an activity (by its id text), evaluated over its own view; false when it is not there.
    auto activityCaption = [&](int ActivityId, QString &Caption) {
        TClientDataSet *activities = dm.ksObjectActivityCDS.get();
        // An id of -1 stands for no activity and is refused before the lookup, leaving Caption
        // untouched.
        if (ActivityId == -1 || !activities || !activities->Active() ||
            !kLocate(activities, QStringLiteral("ksObjectActivityId"), std::vector<Variant>{Variant(ActivityId)}))
            return false;
        const QString formula = CaptionColumn(activities, "Caption");
        // An activity without a numeric view id is evaluated over the form's own view.
        const int activityView = StrToIntDef(CaptionColumn(activities, "ksViewId"), viewId);
        Caption = CalcFormulaCaption(formula, activityView, ViewCaption, IsLeafCaption, 0);
        // A found activity ends the search even if its caption comes out empty; the view's name
        // then steps in further down.
        return true;
    };
    auto actionId = [](const QString &Text) { return Text.isEmpty() ? -1 : StrToIntDef(Text, -1); };

    QString caption;
    if (Request.Body().MasterViewIsInsert()) {
        // The first activity found wins, in the order store, specific, standard. Its caption is
        // used without the " ++ " mark.
        if (!activityCaption(Context_Store_ksObjectActivityId, caption) &&
            !activityCaption(actionId(Specific_Create_Action), caption) &&
            !activityCaption(actionId(Standard_Create_Action), caption)) {
            dm.LocateView(viewId, false);
            // With an empty title the text is still " ++ ", so a new record does not fall back to
            // the view's name below.
            caption = newStructure ? QStringLiteral(" ++ ") + CalcFormulaCaption(editTitle, viewId, ViewCaption, IsLeafCaption, 100)
                                   : QStringLiteral(" ++ ") + CalcFormulaCaption(insertTitle, viewId, ViewCaption, IsLeafCaption, 0);
        }
    } else if (!activityCaption(Context_Store_ksObjectActivityId, caption) &&
               !activityCaption(actionId(Specific_Update_Action), caption) &&
               !activityCaption(actionId(Standard_Update_Action), caption)) {
        dm.LocateView(viewId, false);
        caption = CalcFormulaCaption(newStructure ? editTitle : nodeTitle, viewId, ViewCaption, IsLeafCaption, 100);
    }
    // Whichever branch ran, the shared view dataset is put back on this form's row.
    dm.LocateView(viewId, false);
    // A view without titles keeps its own name.
    if (caption.trimmed().isEmpty() && !caption.contains(QLatin1String("++")))
        caption = ViewCaption.isEmpty() ? windowTitle() : ViewCaption;
    if (ShowInViewMode && !IsFromEdit)
        caption = QStringLiteral("[") + dm.DoLocalize(571, QStringLiteral("VPOGLED")) + QStringLiteral("] ") + caption;

    // The header pages win if they are not hidden and have a tab, then the edit pages; with
    // neither, no inner tab is touched.
    QTabWidget *pages = !HeaderPageControl->isHidden() && HeaderPageControl->count() > 0 ? HeaderPageControl
                        : ePageControl->count() > 0                                     ? ePageControl
                                                                                        : nullptr;
    if (pages) {
        // The first tab's own text is kept before the caption can overwrite it.
        if (OldPageControlCaption.isNull())
            OldPageControlCaption = pages->tabText(0);
        if (InParentControl())
            pages->setTabText(0, caption);
    }
    // This comes after the inner tab is set, so the tab shows the short caption while the window
    // title gets the prefix, as in "Order --> Item".
    if (const TGridFrame *frame = OpenerGrid(); frame && frame->IsOnEdit && frame->ParentEdit)
        if (QWidget *parentForm = frame->ParentEdit->GridHostWidget())
            caption = parentForm->windowTitle() + QStringLiteral(" --> ") + caption;
    FormCaption = caption;
    setWindowTitle(caption);
    // A negative index means the form has no tab in the main window.
    if (MultiTabIndex >= 0)
        SetMainTabCaption(caption);
}
