// The record edit form's state from its creation until it is on the screen, and the show step every
// re-show repeats: FormCreate, FormShow → praviFormShow → xFormShow → DoOnFormShow, the wizard-input
// sequence of a new record, the record by request 4.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/TClientEditLinks.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

// A missing data set or column gives an empty text, the same as an empty value. Callers that read
// numbers through StrToIntDef so get their default when the server's schema lacks the column.
QString Column(TDataSet *DataSet, const char *Name)
{
    const TField *f = DataSet ? DataSet->FindField(QString::fromLatin1(Name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Tells a missing column from an empty one, which Column cannot do.
bool HasColumn(TDataSet *DataSet, const char *Name)
{
    return DataSet && DataSet->FindField(QString::fromLatin1(Name)) != nullptr;
}

// The hint and caption texts of the toolbar (id, default, button, key text after the hint).
struct TButtonText
{
    int Id;
    const char16_t *Default;
    // The object name under which ToolbarButton finds the button; a wrong name shows no error, the
    // button just stays without its texts.
    const char *Button;
    // Goes into the hint only. The caption stays without the keys.
    const char16_t *Keys;
};

// Text 783 appears twice because two buttons share it and differ only in their keys.
const TButtonText kButtonTexts[] = {
        {108, u"V redu", "OkBtn", u" (CTRL+Y)"},
        {109, u"Prekliči", "CancelBtn", u" (CTRL+Q)"},
        {110, u"Shrani", "SaveBtn", u" (CTRL+S)"},
        {783, u"Shrani v shrambo", "SaveToStoreBtn", u""},
        {783, u"Shrani v shrambo", "SendToStoreBtn", u" (CTRL+S)"},
        {896, u"Zavrni", "RejectFromStoreBtn", u""},
        {111, u"Izvoz podatkov", "ExportBtn", u""},
        {112, u"Kopiraj", "CopyBtn", u""},
        {115, u"Odpri ...", "PickBtn", u""},
        {116, u"Nov zapis", "InsertBtn", u" (INS, CTRL+N)"},
        {117, u"Podvoji zapis", "DuplicateBtn", u" (CTRL+D)"},
        {78, u"Natisni", "PrintBtn", u" (CTRL+P)"},
        {77, u"Predogled", "PreviewBtn", u""},
        {120, u"Izdelaj dokument", "GenDocBtn", u""},
        {121, u"Pošlji po e-pošti", "EmailDocBtn", u""},
        {101, u"Briši", "DeleteBtn", u""},
        {803, u"Pošlji bližnjico", "SendLinkBtn", u""},
};

} // namespace

// The list is built at the first call and returned by reference after that, so callers must not
// change it. The numbers do not identify a button: SendToStoreBtn and SaveBtn both have 2.
const std::vector<std::pair<const char *, int>> &TClientEdit::ToolbarButtons()
{
    static const std::vector<std::pair<const char *, int>> buttons = {
            {"ActivityBtn", 9},   {"OkBtn", 0},       {"SendToStoreBtn", 2}, {"RejectFromStoreBtn", 41},
            {"CancelBtn", 1},     {"SaveBtn", 2},     {"ExportBtn", 3},      {"CopyBtn", 4},
            {"UpBtn", 5},         {"DownBtn", 6},     {"PickBtn", 13},       {"InsertBtn", 7},
            {"DuplicateBtn", 8},  {"DeleteBtn", 20},  {"PrintBtn", 10},      {"PreviewBtn", 11},
            {"GenDocBtn", 32},    {"EmailDocBtn", 31}, {"SaveToStoreBtn", 33}, {"SendLinkBtn", 34},
    };
    return buttons;
}

// The result may be null, when the panel does not exist yet or has no such button, so callers have
// to test it.
QPushButton *TClientEdit::ToolbarButton(const QString &Name) const
{
    // PickBtn has a member of its own and is not searched for in the panel.
    if (Name == QLatin1String("PickBtn"))
        return PickBtn;
    // Only the panel's direct children are searched, so a button of the same name deeper in the
    // form is not taken.
    return ButtonsPanel ? ButtonsPanel->findChild<QPushButton *>(Name, Qt::FindDirectChildrenOnly) : nullptr;
}

// ---- creation --------------------------------------------------------------------------------------------------

void TClientEdit::FormCreate()
{
    TksDM *dm = ksDM;
    if (dm)
        dm->_ClientLog(QStringLiteral("TClientEdit.FormCreate(Sender: TObject);"));
    HeaderSplitter->setFixedHeight(5);
    if (!dm)
        return;
    SetValueConstraints_PoStarem = dm->VariableText(QStringLiteral("SetValueConstraintExecType")) == QLatin1String("0");
    TDataSet *specs = dm->ksViewSpecCDS.get();
    // Whether the server's schema knows these columns is settled once here; the presence of the
    // column counts, not its content.
    JezikiSo = HasColumn(specs, "Localizable");
    EditEnabledConstrFieldsSo = HasColumn(specs, "EditEnabledConstrFields");
    MultiValue_Je = HasColumn(specs, "MultiValue");
    // Binds an empty request to the form's document, so that the request can be read before a real
    // one is given.
    Request = dm->GetNullRequest(*RequestDoc);

    for (const TButtonText &t : kButtonTexts)
        if (QPushButton *button = ToolbarButton(QString::fromLatin1(t.Button))) {
            // The default text stands in the code, the number picks its translation.
            const QString caption = dm->DoLocalize(t.Id, QString::fromUtf16(t.Default));
            button->setToolTip(caption + QString::fromUtf16(t.Keys));
            // What the toolbar shows beside the picture in its list style.
            button->setProperty("Caption", caption);
        }
    // Runs after the loop above, which sets only hints and the Caption property; these lines set
    // the text on the buttons themselves.
    if (QPushButton *send = ToolbarButton(QStringLiteral("SendToStoreBtn")))
        send->setText(dm->DoLocalize(786, QStringLiteral("Shrani")).toUpper());
    if (QPushButton *reject = ToolbarButton(QStringLiteral("RejectFromStoreBtn")))
        reject->setText(dm->DoLocalize(896, QStringLiteral("Zavrni")).toUpper());
    OkBtn->setText(dm->DoLocalize(108, QStringLiteral("V redu")));
    CancelBtn->setText(dm->DoLocalize(109, QStringLiteral("Prekliči")));
    if (QPushButton *save = ToolbarButton(QStringLiteral("SaveBtn")))
        save->setText(dm->DoLocalize(110, QStringLiteral("Shrani")));
    // The record moves show arrows: their captions are long and name the record's place in their hints.
    if (QPushButton *up = ToolbarButton(QStringLiteral("UpBtn")))
        up->setText(QStringLiteral("▲"));
    if (QPushButton *down = ToolbarButton(QStringLiteral("DownBtn")))
        down->setText(QStringLiteral("▼"));
    InstallSendToMenu(*this);
}

// ---- showing ------------------------------------------------------------------------------------------------------

void TClientEdit::FormShow()
{
    // The show step is left out only when all three hold: the form sits inside another control, it
    // was activated before, and the main form is just being activated. It is then on the screen
    // already and does not need to be built again.
    if (!(InParentControl() && EditActivated && MainActivatingForm()))
        praviFormShow(this, true, true, true, true, -1, false);
    // The header's tabs are preferred, but only when they are shown and there is at least one;
    // otherwise the caption goes to the lower tabs.
    QTabWidget *pages = HeaderPageControl && !HeaderPageControl->isHidden() && HeaderPageControl->count() > 0
                                ? HeaderPageControl
                                : ePageControl;
    if (pages && pages->count() > 0) {
        // The first tab's own caption is kept once, before it is overwritten, so that a form taken
        // out of its parent control gets it back.
        if (OldPageControlCaption.isNull())
            OldPageControlCaption = pages->tabText(0);
        pages->setTabText(0, InParentControl() ? windowTitle() : OldPageControlCaption);
    }
}

// Wraps xFormShow with the IsInFormShow flag and starts the activation timer. A Sender means a
// real show that loads the record; null means a new arrangement of what is already loaded, as
// after a save.
bool TClientEdit::praviFormShow(QObject *Sender, bool DoSetFocus, bool DoExecute_ShortCut_Action,
                                bool DoExecuteActiveTab_Tag, bool DoExecuteActiveComp_Tag,
                                int DetailFrame_TryRefreshOnlyThisId, bool DoExecConstraintFields)
{
    if (ksDM)
        ksDM->_ClientLog(QStringLiteral("TClientEdit.FormShow(Sender: TObject);"));
    IsInFormShow = true;
    // While the main form rearranges its frames nothing is shown. The flag is taken back by hand
    // here because the guard below does not exist yet.
    if (MainReorganizingFrame()) {
        IsInFormShow = false;
        return false;
    }
    bool result = false;
    {
        // The inner block ends before the timer is started, so the flag is down by then, and it
        // falls on an exception too.
        const auto done = ScopeGuard([this] { IsInFormShow = false; });
        result = xFormShow(Sender, DoSetFocus, DoExecute_ShortCut_Action, DoExecuteActiveTab_Tag, DoExecuteActiveComp_Tag,
                           DetailFrame_TryRefreshOnlyThisId, DoExecConstraintFields);
    }
    // The timer runs until it has marked the form as activated once; later shows and shows without
    // a Sender do not start it.
    if (Sender && !EditActivated && !ActivatedTimer->isActive())
        ActivatedTimer->start();
    return result;
}

// Runs DoOnFormShow, then carries out what the opener asked for: a tab, a shortcut action and a
// control to focus. These wishes are held in members and hold for one show; each is reset after
// its use.
bool TClientEdit::xFormShow(QObject *Sender, bool DoSetFocus, bool DoExecute_ShortCut_Action, bool DoExecuteActiveTab_Tag,
                            bool DoExecuteActiveComp_Tag, int DetailFrame_TryRefreshOnlyThisId,
                            bool DoExecConstraintFields)
{
    bool result = false;
    {
        // Painting waits until the tabs and the focus are in place.
        const bool updates = updatesEnabled();
        // The former setting is put back, not plain true, so that a show inside a longer update
        // does not start painting too early.
        setUpdatesEnabled(false);
        const auto unlock = ScopeGuard([this, updates] { setUpdatesEnabled(updates); });
        // The focus leaves the fields before DoOnFormShow goes through the controls.
        if (FormWasShown && Sender)
            SafeSetFocus(TestLabel);
        // The first show with a Sender goes past DoOnFormShow; every later one and every show
        // without a Sender runs it. On failure the method returns here, and the wishes for tab,
        // action and control stay for the next show.
        if (FormWasShown || !Sender)
            if (!DoOnFormShow(Sender, DoExecConstraintFields))
                return false;
        // Set only after DoOnFormShow, which still has to tell the first pass from the later ones
        // by these flags.
        if (Sender)
            EditCreated = FormWasShown = true;
        if (DoExecuteActiveTab_Tag && (ActiveTab_Tag != -1 || !ActiveTab_Code.isEmpty())) {
            int tag = ActiveTab_Tag;
            // The code goes before the number. If TabList has an entry under "57" with the wanted
            // code, 57 is looked for; a code that is not found leaves -1, and the given number is
            // not used in its place.
            if (!ActiveTab_Code.isEmpty()) {
                tag = -1;
                for (const auto &[text, info] : TabList)
                    if (info && info->Code == ActiveTab_Code) {
                        tag = StrToIntDef(text, -1);
                        break;
                    }
            }
            bool found = false;
            if (tag != -1) {
                // The lower tabs are searched first and only among the visible ones; the header is
                // searched when they gave nothing and it is shown itself.
                for (int i = 0; i < ePageControl->count() && !found; ++i)
                    if (EditTabId(ePageControl->widget(i)) == tag && ePageControl->isTabVisible(i)) {
                        ePageControl->setCurrentIndex(i);
                        found = true;
                    }
                if (!found && !HeaderPageControl->isHidden())
                    for (int i = 0; i < HeaderPageControl->count() && !found; ++i)
                        if (EditTabId(HeaderPageControl->widget(i)) == tag) {
                            HeaderPageControl->setCurrentIndex(i);
                            found = true;
                        }
            }
            // Cleared even when no such tab was found, so that an old wish does not move the user
            // on a later show.
            ActiveTab_Tag = -1;
            ActiveTab_Code.clear();
        }
        // Runs whether or not a tab was asked for, since the page now in front has to be filled in
        // either case. UpdateChanged follows it and so sees the record as the page left it.
        DoOnePageControlChange(Sender, true, true, DoSetFocus, DetailFrame_TryRefreshOnlyThisId);
        UpdateChanged();
        // A form opened to close by itself presses its own OK once everything above has been set
        // up.
        if (Sender && DoAutoClose)
            OkBtnClick(OkBtn);
        result = true;
    }

    {
        // The action is forgotten after this show even when the tests below turn it down.
        const auto once = ScopeGuard([this] { Execute_ShortCut_Action = -1; });
        // The order of the tests matters: kLocate puts the table on the activity whose
        // SendByShortCut is then read. A missing value counts as 2, so only an activity expressly
        // marked 3 passes.
        if (DoExecute_ShortCut_Action && Execute_ShortCut_Action != -1 && ksDM &&
            ksDM->CheckModuleStructure(2, QStringLiteral("001.091")) &&
            kLocate(ksDM->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId"),
                    std::vector<Variant>{Variant(Execute_ShortCut_Action)}) &&
            StrToIntDef(Column(ksDM->ksObjectActivityCDS.get(), "SendByShortCut"), 2) == 3)
            // The form's activity actions come with its activity menu; the one asked for is kept for it.
            ShortCutActionsRun.push_back(Execute_ShortCut_Action);
    }

    if (DoExecuteActiveComp_Tag && (ActiveComp_Tag != -1 || !ActiveComp_FieldName.isEmpty())) {
        // The value -715 stands for the detail grid instead of a control from CompList.
        if (ActiveComp_Tag == -715) {
            // The frame itself takes no focus: its grid does.
            if (DetailFrame && !SafeSetFocus(DetailFrame->Grid))
                SafeSetFocus(DetailFrame);
        } else {
            for (const auto &[name, object] : CompList) {
                auto *control = qobject_cast<QWidget *>(object);
                if (!control)
                    continue;
                // Either the field name, without regard to case, or the control's Tag is enough,
                // and the first match ends the search. A wish that was not given is tested out
                // first, so an empty name does not match.
                if ((!ActiveComp_FieldName.isEmpty() && name.compare(ActiveComp_FieldName, Qt::CaseInsensitive) == 0) ||
                    (ActiveComp_Tag != -1 && control->property("Tag").toInt() == ActiveComp_Tag)) {
                    SafeSetFocus(control);
                    // The control may hold a line edit inside or be one itself; the inner one is
                    // taken first.
                    if (auto *edit = control->findChild<QLineEdit *>(); edit || qobject_cast<QLineEdit *>(control)) {
                        QLineEdit *line = edit ? edit : qobject_cast<QLineEdit *>(control);
                        // Without a length nothing is selected: start 3 and length -1 give
                        // setSelection(3, 0).
                        if (ActiveComp_SelStart != -1)
                            line->setSelection(ActiveComp_SelStart, ActiveComp_SelLength == -1 ? 0 : ActiveComp_SelLength);
                    }
                    if (ActiveComp_GoToNext) {
                        focusNextChild();
                        // A date control takes a second step to the next control.
                        if (qobject_cast<QDateTimeEdit *>(control))
                            focusNextChild();
                    }
                    break;
                }
            }
        }
        // Reset here as well when no control matched.
        ActiveComp_Tag = -1;
        ActiveComp_FieldName.clear();
        ActiveComp_SelStart = ActiveComp_SelLength = -1;
    }
    return result;
}

void TClientEdit::ActivatedTimerTimer()
{
    if (ksDM)
        ksDM->_ClientLog(QStringLiteral("TClientEdit.ActivatedTimerTimer(Sender: TObject);"));
    // A form that is being destroyed is no longer marked as activated.
    if (Destroying)
        return;
    EditActivated = true;
    // A QTimer repeats until it is stopped, and one run is enough here.
    ActivatedTimer->stop();
}

// Puts a frame around the caption of a field or takes it away. The caption is found by its place:
// it is the label directly before the control in the component list, and a control without a label
// there is left alone.
void TClientEdit::HighlightComp(QWidget *Control, bool On)
{
    // ciTestExit holds the flag while it validates, so the frames do not change during a check.
    if (DoNotChangeHighLight || !Control)
        return;
    const int index = ComponentIndex(Control);
    auto *caption = qobject_cast<QLabel *>(Component(index - 1));
    if (!caption)
        return;
    // The frame takes its width from the caption's text: the caption grows to the left (its right edge stays
    // beside the field), so that the whole text still shows.
    const int style = On ? (QFrame::Panel | QFrame::Raised) : QFrame::NoFrame;
    // Every field a rule writes is left again: a caption already so framed is not laid out anew.
    if (caption->frameStyle() == style)
        return;
    // The width has to be read before the style changes, because the difference between the two
    // moves the edge.
    const int before = caption->frameWidth();
    caption->setFrameStyle(style);
    const int grow = caption->frameWidth() - before;
    // When the frame width goes from 0 to 1, grow is 1 and the left edge moves 2 to the left.
    // Taking the frame off gives -1 and moves it 2 back, so a pair of calls ends at the starting
    // geometry.
    if (grow != 0)
        caption->setGeometry(caption->geometry().adjusted(-2 * grow, 0, 0, 0));
}

// Validates the control with the focus, with the highlighting held still, and returns false when
// the user has to stay on it. Saving and leaving the record both pass through here first.
bool TClientEdit::ciTestExit(QWidget *SenderForm, QWidget *FocusToControl)
{
    DoNotChangeHighLight = true;
    const auto done = ScopeGuard([this] { DoNotChangeHighLight = false; });
    return ValidateActiveControl(SenderForm, FocusToControl);
}

// ---- the show step ------------------------------------------------------------------------------------------------

bool TClientEdit::DoOnFormShow(QObject *Sender, bool DoExecConstraintFields)
{
    TksDM &dm = *ksDM;
    dm._ClientLog(QStringLiteral("procedure TClientEdit.DoOnFormShow(Sender: TObject): Boolean;"));
    // When praviFormShow is the caller, the flag is already up and is its to lower. Only a direct
    // call, such as through xFormShow after a conflict, lowers it here.
    const bool setShow = !IsInFormShow;
    IsInFormShow = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // These flags are worked out anew on each show, because the same form may now hold another
    // record with other overrides.
    EditIsDisabled = false;
    TableIsReadOnly = false;
    RefreshTabFields.clear();
    // -1 means that no overrides are in force. Step 19 sets it back after cancelling, so the guard
    // cancels only when the method was left before that.
    int overrides = -1;
    bool result = false;
    const auto cleanup = ScopeGuard([&] {
        if (overrides != -1)
            dm.CancelViewSpecOverrides(overrides);
        if (Sender) {
            if (!Request.IsNull())
                Request.Body().CurObject().Set_ksObjectActivityId(-1);
            // The wizard belongs to the first show with a Sender. This mark keeps it from starting
            // again when the form later moves to another record.
            WizardCanceled = true;
        }
        QApplication::restoreOverrideCursor();
        if (setShow)
            IsInFormShow = false;
    });
    try {
        const QString detailText = IsFromEdit ? QStringLiteral("na detajlu") : QStringLiteral(" v glavi");
        // 2: a fresh request document when none is bound.
        if (Request.IsNull())
            Request = dm.GetNullRequest(*RequestDoc);
        // 3: the request framed for the record's level, once.
        if (!Converted)
            FrameRequest();
        // 4: the view.
        dm.LocateView(Request.Body().Master_ksViewId(), true);
        Current_ksProgramModuleId = StrToIntDef(Column(dm.ksViewCDS.get(), "ksProgramModuleId"), -1);
        PrimaryIndexFields = Column(dm.ksViewCDS.get(), "PrimaryIndexFields");
        // 5: the record.
        if (Sender) {
            // Without a Sender the loaded record stays, with the user's changes in it.
            LoadInitialRecord();
            dm._ClientTimeLog(QStringLiteral("Podatki ") + (IsFromEdit ? QStringLiteral("na detajlu") : QStringLiteral("v glavi")) +
                                      QStringLiteral(" odprti"),
                              2);
        }
        const bool online = !dm.OffLine;
        // Read after the record was loaded, as the steps below must work with the view the request
        // has by then.
        const int viewId = Request.Body().Master_ksViewId();
        // 6: the retail document's font grows once.
        if (!FontConverted && !IsFromEdit && !FormWasShown && viewId == 10008 && ClientDataSet->Active() &&
            Column(ClientDataSet.get(), "kfaDocumentTypeId") == dm.VariableText(QStringLiteral("Retail_Doc"))) {
            QFont f = font();
            // An absent setting counts as 0 and leaves the size alone. A 9 point font with a
            // setting of 3 becomes 12; a negative setting cannot bring it below 1.
            const int delta = StrToIntDef(dm.VariableText(QStringLiteral("Retail_Doc_DeltaFontSize")), 0);
            // The form's font may be given in pixels; its size grows in the unit it has.
            if (f.pointSizeF() > 0)
                f.setPointSizeF(std::max(1.0, f.pointSizeF() + delta));
            else
                f.setPixelSize(std::max(1, f.pixelSize() + delta));
            setFont(f);
            // Without this mark the size would grow again with each pass before the first show.
            FontConverted = true;
        }
        // A row of a grid on another edit form shows in the size of the form that holds the grid.
        if (IsFromEdit)
            if (const auto *frame = qobject_cast<const TGridFrame *>(SenderComponent.data()))
                if (const auto *holder = dynamic_cast<const TClientEdit *>(frame->ParentEdit); holder && holder != this) {
                    QFont f = font();
                    // The size is copied in the unit the holder uses: pointSizeF() is not positive
                    // for a font given in pixels.
                    if (holder->font().pointSizeF() > 0)
                        f.setPointSizeF(holder->font().pointSizeF());
                    else
                        f.setPixelSize(holder->font().pixelSize());
                    setFont(f);
                }
        // 7: the metrics, before the first creation.
        if (!metricsSet) {
            SetDefaultMetrics();
            metricsSet = true;
        }
        // 8.
        if (!IsFromEdit && online && ClientDataSet->Active() && ClientDataSet->RecordCount() > 1)
            ShowWarningBox(dm.DoLocalize(911, QStringLiteral("Pozor! Podatki vsebujejo več zapisov.")));
        // 9: the view again, with the request's overrides of its specifications.
        dm.LocateView(viewId, true);
        Current_ksProgramModuleId = StrToIntDef(Column(dm.ksViewCDS.get(), "ksProgramModuleId"), -1);
        // From here to step 19 the specifications carry this request's overrides, so the toolbar,
        // the controls and the caption are all built from them.
        overrides = dm.ApplyViewSpecOverrides(Request);
        // 10: the view's flags.
        dm.LocateView(viewId, true);
        ViewCaption = Column(dm.ksViewCDS.get(), "Caption");
        IsLeafCaption.clear();
        const QString leafField = Column(dm.ksViewCDS.get(), "TreeIsLeafField");
        if (!leafField.isEmpty() && ClientDataSet->Active() && ClientDataSet->FindField(leafField)) {
            const QString value = ClientDataSet->FieldByName(leafField)->AsString();
            // The schema sent for the edit goes first; the session's specifications serve when
            // there is none.
            TClientDataSet *rows = EditSchemaRows() ? EditSchemaRows() : dm.ksViewSpecCDS.get();
            if (!value.isEmpty() && kLocate(rows, QStringLiteral("ksViewId;FieldName"),
                                            std::vector<Variant>{Variant(viewId), Variant(leafField)})) {
                const QStringList values = Column(rows, "PickValues").split(QLatin1Char(';'));
                const QStringList texts = Column(rows, "PickList").split(QLatin1Char(';'));
                const int at = int(values.indexOf(value));
                // The two lists match by place. With PickValues "0;1", PickList "Folder;Item" and
                // the value "1", the place is 1 and the caption "Item". A value that is not
                // listed, or a shorter list of texts, leaves the caption empty.
                if (at >= 0 && at < texts.size())
                    IsLeafCaption = texts.at(at);
            }
        }
        const bool isInsert = Request.Body().MasterViewIsInsert();
        if (FindViewSpecOverride(Request, viewId, QString(), QStringLiteral("##EditEnabled##")) != -1) {
            // The request's override decides first. Only without it is the grid asked, and then
            // its ban on inserting counts for a new record and its ban on updating for an existing
            // one.
            EditIsDisabled = true;
        } else if (const auto *frame = qobject_cast<const TGridFrame *>(SenderComponent.data());
                   frame && (IsFromEdit || frame->IsIndependentOnEditFF)) {
            EditIsDisabled = isInsert ? frame->FrameInsDisabled : frame->FrameUpdDisabled;
        }
        TableIsReadOnly = FindViewSpecOverride(Request, viewId, QString(), QStringLiteral("##TableReadOnly##")) != -1;
        ShowInViewMode = EditInViewMode ||
                         FindViewSpecOverride(Request, viewId, QString(), QStringLiteral("##ShowInViewMode##")) != -1;
        // A read-only table and the view mode both end in the same thing for the controls: the
        // edit is disabled.
        if (TableIsReadOnly || ShowInViewMode)
            EditIsDisabled = true;
        // 11: a new record is edited at once.
        if (Sender && online && isInsert && ClientDataSet->Active() && ClientDataSet->State() == dsBrowse)
            ClientDataSet->Edit();
        // 12: the view's object parameters.
        if (dm.ksViewCDS->FindField(QStringLiteral("Default_ksObjectId"))) {
            dm.GetViewObjectParams(viewId, ObjectField, PhysicalObjectField, DefaultObjectId, ObjectStatusField,
                                   ObjectStatusFieldIsProgCode, false);
            // The view is located again after the object parameters were read, since the steps
            // below take their values from the current row.
            dm.LocateView(viewId, true);
        }
        UpdateObjectStatus(isInsert);
        dm.LocateView(viewId, true);
        // 15: a status that checks constraints makes its fields obligatory where they say so.
        const int statusChecks = StatusConstraintChecks();
        // Status checks 1 and 2 make the constraints count. With 3, saving skips the field checks
        // altogether.
        CheckStatusConstraints = statusChecks == 1 || statusChecks == 2;
        // 13, 14: the toolbar and the top panel.
        ArrangeToolbar();
        ArrangeTopPanel();
        // 16: the controls.
        DoAfterCreate(Sender, DoExecConstraintFields);
        WireMetadataMenus();
        dm._ClientTimeLog((Sender ? QStringLiteral("Izdelava komponent ") : QStringLiteral("Razvrščanje komponent ")) +
                                  detailText,
                          2);
        // 17: the caption.
        SetEditCaption();
        UpdateNavigationHints();
        // 18: the builder's default values become the unchanged state.
        if (!IsFromEdit && online && ClientDataSet->Active() &&
            (ClientDataSet->State() == dsEdit || ClientDataSet->State() == dsInsert))
            ClientDataSet->Post();
        // 19.
        dm.CancelViewSpecOverrides(overrides);
        // Done before the field rules below, which therefore read the specifications without the
        // overrides when no schema was sent for the edit.
        overrides = -1;
        // 20.
        Request.Body().SenderField().Clear();
        // 21: the load-time field rules.
        // The newer server's schema holds only the fields of the edit.
        const bool schema = EditSchemaRows() != nullptr;
        // The edit's own schema is used as it is; the session's table holds more rows, so only
        // those marked RequiredForLoad count there.
        if (TClientDataSet *specs = schema ? EditSchemaRows() : dm.ksViewSpecCDS.get(); specs && specs->Active())
            for (const auto &[name, object] : CompList) {
                if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), std::vector<Variant>{Variant(viewId), Variant(name)}) ||
                    (!schema && Column(specs, "RequiredForLoad") != QLatin1String("1")))
                    continue;
                // A read-only memo of kind 21 does not show its field directly: its text is
                // composed here, for one line when MemoLines gives no number.
                if (StrToIntDef(Column(specs, "ksSfkId"), -1) == 21)
                    if (auto *memo = qobject_cast<QPlainTextEdit *>(object); memo && memo->isReadOnly())
                        SetMemoText(viewId, memo, StrToIntDef(Column(specs, "MemoLines"), 1), Column(specs, "SQLFieldName"));
                // Showing applies only the disabling and hiding directions to the controls as built.
                ApplyEnableFields(name, Column(specs, "EditEnableFields"), Column(specs, "EditDisableFields"), false);
                ApplyShowFields(name, Column(specs, "EditShowFields"), Column(specs, "EditHideFields"), false);
            }
        // 22: the wizard inputs of the creation pass.
        result = true;
        // The wizard's result replaces the show's: false means that it was cancelled or has
        // already saved and closed the record, and there is nothing left to show.
        if (Sender && !WizardInputs.isEmpty() && !WizardCanceled)
            result = RunWizardInputs();
        // The active tabs show as a change shows them; the first creation leaves that to xFormShow.
        if (EditCreated && !Sender) {
            // A form already created has its current tabs refreshed here.
            DoOnePageControlChange(nullptr, true, false, true, -1);
            if (HeaderPageControl->currentWidget())
                DoHeaderPageControlChange(false);
        }
        return result;
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Exception *>(&e);
        const QString message = own ? own->Message() : QString::fromUtf8(e.what());
        // An empty message or the abort mark carries no text for the user.
        const bool silent = message.isEmpty() || message == QStringLiteral("§ABORT");
        // A form already on the screen cannot simply vanish, so it shows the reason in place of
        // its controls. One that was never shown reports by a message box, or not at all when the
        // error has no text, and the false result stops it.
        if (FormWasShown) {
            // The form stays, its content replaced by the reason.
            ButtonsPanel->hide();
            // TestLabel otherwise only takes the focus; its size limits are lifted so that it can
            // fill the whole form.
            TestLabel->setMinimumSize(0, 0);
            TestLabel->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            // A refusal tells the server's reason; only a reply without one says that no data came.
            QString reason = message;
            if (silent) {
                reason = dm.kGetAllHandleErrors(QStringLiteral("§§"), Request);
                if (reason.isEmpty())
                    reason = dm.DoLocalize(100310, QStringLiteral("Strežnik ni poslal podatkov."));
            }
            TestLabel->setText(reason);
            TestLabel->setGeometry(rect());
            // The label needs a filled background and the top place, or the controls below would
            // show through or cover it.
            TestLabel->setAutoFillBackground(true);
            TestLabel->raise();
            TestLabel->show();
        } else if (!silent) {
            ShowErrorBox(message);
        }
        return false;
    }
}

// Asks for the fields of a new record one after another. The entries are split by ";" and each is
// a specification id with an optional kind: "120=2;121" asks 120 as kind 2 and 121 as kind 1. True
// lets the show go on; false ends it, after a cancel or after the record was dealt with without
// the form.
bool TClientEdit::RunWizardInputs()
{
    TksDM &dm = *ksDM;
    const int viewId = Request.Body().Master_ksViewId();
    QStringList entries;
    for (const QString &e : WizardInputs.split(QLatin1Char(';')))
        if (!e.trimmed().isEmpty())
            entries << e.trimmed();
    const QString leafField = dm.LocateView(viewId, false) ? Column(dm.ksViewCDS.get(), "TreeIsLeafField") : QString();
    QList<int> history;
    bool cameBack = false;
    // A wizard that keeps asking the same field would never end: each entry is asked at most this often.
    int guard = int(entries.size()) * 64 + 64;
    // The loop does not advance by itself, so each branch has to move n or deliberately ask again.
    // The limit is shared by all entries: two of them allow 192 rounds in all, skipped ones
    // included.
    for (int n = 0; n < entries.size() && guard-- > 0;) {
        const int specId = StrToIntDef(entries.at(n).section(QLatin1Char('='), 0, 0), -1);
        const int kind = StrToIntDef(entries.at(n).section(QLatin1Char('='), 1), 1);
        TClientDataSet *specs = dm.ksViewSpecCDS.get();
        if (!kLocate(specs, QStringLiteral("ksViewSpecId"), std::vector<Variant>{Variant(specId)})) {
            ++n;
            continue;
        }
        const QString field = Column(specs, "FieldName");
        // An entry not meant for nodes is skipped when the record's leaf field holds "0".
        if (!leafField.isEmpty() && Column(specs, "EditWhenNode") == QLatin1String("0") &&
            Column(ClientDataSet.get(), leafField.toLatin1().constData()) == QLatin1String("0")) {
            ++n;
            continue;
        }
        auto *control = qobject_cast<QWidget *>(CompListIndex(field) >= 0 ? CompList.at(CompListIndex(field)).second
                                                                          : nullptr);
        // A hidden control is asked for only by kinds 2 and 3.
        if (!control || (control->isHidden() && kind != 2 && kind != 3)) {
            ++n;
            continue;
        }
        const TField *value = ClientDataSet->FindField(field);
        // A field that already has a value is skipped, except for kind 3 or when the user has come
        // back to change it.
        if (!cameBack && kind != 3 && value && !value->AsString().isEmpty()) {
            ++n;
            continue;
        }
        const bool prior = n > 0, last = n == entries.size() - 1;
        int answer = 0;
        WizardInputsAsked << field;
        if (StrToIntDef(Column(specs, "ksSfkId"), -1) == 21) {
            // The button that opens the editor follows the control in the component list. Where
            // something else stands directly behind the control, the next place is tried.
            QObject *button = Component(ComponentIndex(control) + 1);
            if (button && !qobject_cast<QAbstractButton *>(button))
                button = Component(ComponentIndex(control) + 2);
            answer = Edit_TabOnDemand(button, false, prior, last, true);
        } else {
            // Kinds 2 and 3 can ask even for a control that is hidden or not editable, and the
            // dialog has to be told so.
            const bool forced = (kind == 2 || kind == 3) && (control->isHidden() || !IsCompEditable(control));
            answer = Edit_Component(control, Column(specs, "Caption"), field, prior, last,
                                    dm.ViewSpecIsObligatory(ClientDataSet.get(), CheckStatusConstraints), forced);
        }
        if (answer == 1) {
            // Only answered entries are remembered. With entry 1 skipped because it has a value,
            // going back from entry 2 leads to entry 0.
            history << n;
            cameBack = false;
            ++n;
        } else if (answer == 2) {
            WizardCanceled = true;
            break;
        } else if (answer == 7) {
            // Back to the last answered entry; before any answer, to the entry before this one, which is
            // asked although it has a value.
            if (!history.isEmpty()) {
                // Taken off the list as it is used, so that going back again leads one answer
                // further. cameBack then keeps the entry from being skipped for having a value.
                n = history.takeLast();
                cameBack = true;
            } else if (n > 0) {
                --n;
                cameBack = true;
            }
        }
    }
    if (!entries.isEmpty() && WizardCanceled) {
        // A form already shown, or one for a row of another form's grid, has to undo its record
        // through Cancel. In other cases the false result is enough for the opener.
        if (FormWasShown || IsFromEdit)
            CancelBtnClick(CancelBtn);
        return false;
    }
    if (entries.size() < CompList.size()) {
        // Some controls were not asked for, so the form opens for the rest. The new show waits for
        // the event loop, because this code still runs inside DoOnFormShow. Its null Sender keeps
        // it from loading the record or starting the wizard again.
        QTimer::singleShot(0, this, [form = QPointer<TClientEdit>(this)] {
            if (form)
                form->praviFormShow(nullptr, true, true, true, true, -1, false);
        });
        return true;
    }
    // Every control was asked: the record is saved without a word and the form closes with OK.
    if (SaveData(-1, false, false, 0, true, false))
        OkBtnClick(OkBtn);
    else
        WizardCanceled = true;
    // The show ends here whether the save went through or not; a failed one leaves WizardCanceled
    // set.
    return false;
}


// ---- the record -------------------------------------------------------------------------------------------------

bool TClientEdit::LoadRecord()
{
    try {
        // The request reports a load that was broken off by an exception with the abort mark. It
        // becomes a plain false here, so the caller needs no handler for it.
        EditRefetch_ServerRequest(ClientDataSet.get());
    } catch (const Exception &e) {
        if (e.Message() == QStringLiteral("§ABORT"))
            return false;
        // A real error goes on unchanged, so that its message can still reach the user.
        throw;
    }
    return true;
}
