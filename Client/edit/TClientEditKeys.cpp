// The edit form's keyboard: the designed shortcut actions, every key seen first by the form (detail grid
// shortcuts, Enter and Escape by the view's settings, F4 and F7), Tab as the dialog key, and the record
// commands of the toolbar: insert, duplicate, pick, previous and next record; the floating-point
// environment around page loads.
#include "Client/edit/TClientEdit.h"

#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/edit/TEditBuilder.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kShortCuts.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBNavigator.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <cfenv>
#include <memory>

namespace {

// Reads the current row, so the caller has to locate it first. A missing dataset or column gives
// an empty text, which StrToIntDef then turns into the caller's default.
QString KeysColumn(TDataSet *DataSet, const char *Name)
{
    const TField *f = DataSet ? DataSet->FindField(QString::fromLatin1(Name)) : nullptr;
    return f ? f->AsString() : QString();
}

// Sees the keys of the form's controls before they do (the form's key preview).
class TEditKeyPreview : public QObject
{
public:
    // The form is the parent, so the filter is destroyed along with it.
    explicit TEditKeyPreview(TClientEdit *form) : QObject(form), Form(form) {}

protected:
    // Installed on the application, it is asked about the events of all objects, and returning
    // true keeps a key from the control. Each open form has its own filter, so the first tests
    // must reject whatever does not belong to this one.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !Form->isVisible())
            return false;
        // The first delivery only: an unused key goes on to the parents, which are asked again.
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        // A key typed into a line edit arrives first with the edit as the target, which is the
        // focus widget. If it goes on to the parent, the target is no longer the focus widget and
        // the form does not act a second time. Without any focus widget, only the form itself is
        // accepted.
        if (!widget || (focus ? widget != focus : widget != Form) || (widget != Form && !Form->isAncestorOf(widget)))
            return false;
        if (Form->ActionManager.State == TActionManagerState::asSuspended)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // CMDialogKey only takes note of the key. Tab is not swallowed by it, so the normal focus
        // change still follows and triggers the field's exit.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            Form->CMDialogKey(key);
        return Form->FormKeyDown(key);
    }

private:
    TClientEdit *Form;
};

// A list is dropped down (a combo box's or a lookup's): Enter and Escape are its own then.
bool ComboDroppedDown() { return QApplication::activePopupWidget() != nullptr; }

} // namespace

// ---- the actions ------------------------------------------------------------------------------------------------

void TClientEdit::MakeEditActions()
{
    // An entry without a button runs SaveActionExecute. The names are more than labels: UpBtnClick
    // decides by the sender's object name what to do, so renaming an action here without changing
    // it there makes the shortcut do nothing.
    const struct
    {
        const char *Name;
        QKeySequence Keys;
        const char *Button;
    } actions[] = {
            {"OkBtnAction", QKeySequence(Qt::CTRL | Qt::Key_Y), "OkBtn"},
            {"CancelAction", QKeySequence(Qt::CTRL | Qt::Key_Q), "CancelBtn"},
            {"SaveAction", QKeySequence(Qt::CTRL | Qt::Key_S), nullptr},
            {"InsertAction", QKeySequence(Qt::CTRL | Qt::Key_N), "InsertBtn"},
            {"InsertAction2", QKeySequence(Qt::Key_Insert), "InsertBtn"},
            {"DuplicateAction", QKeySequence(Qt::CTRL | Qt::Key_D), "DuplicateBtn"},
            {"UpAction", QKeySequence(Qt::CTRL | Qt::Key_L), "UpBtn"},
            {"DownAction", QKeySequence(Qt::CTRL | Qt::Key_R), "DownBtn"},
            {"PrintAction", QKeySequence(Qt::CTRL | Qt::Key_P), "PrintBtn"},
            {"PreviewAction", QKeySequence(Qt::CTRL | Qt::Key_O), "PreviewBtn"},
    };
    for (const auto &a : actions) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(a.Name));
        action->setShortcut(a.Keys);
        // The shortcut counts only while the focus is within this form, so several open forms can
        // use the same keys without making them ambiguous.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        EditActions.emplace_back(QString::fromLatin1(a.Name), action);
        const QString name = QString::fromLatin1(a.Name);
        if (!a.Button) {
            connect(action, &QAction::triggered, this, [this] { SaveActionExecute(); });
            continue;
        }
        const QString button = QString::fromLatin1(a.Button);
        // The action and the button name are captured by value because both are locals of the
        // loop. Insert, duplicate, up and down all end in the last branch.
        connect(action, &QAction::triggered, this, [this, action, button] {
            if (button == QLatin1String("OkBtn"))
                OkBtnClick(action);
            else if (button == QLatin1String("CancelBtn"))
                CancelBtnClick(action);
            else if (button == QLatin1String("PrintBtn"))
                PrintBtnClick(action);
            else if (button == QLatin1String("PreviewBtn"))
                PreviewBtnClick(action);
            else
                UpBtnClick(action);
        });
    }
    // A toolbar button that does not exist is skipped. These buttons share UpBtnClick, which tells
    // them apart by object name in the same way as the actions.
    for (const char *name : {"UpBtn", "DownBtn", "InsertBtn", "DuplicateBtn"})
        if (QPushButton *b = ToolbarButton(QString::fromLatin1(name)))
            connect(b, &QPushButton::clicked, this, [this, b] { UpBtnClick(b); });
    // Without a focus policy a click on the button does not take the focus from the field being
    // edited. UpBtnClick tests the exit of that field itself.
    PickBtn->setFocusPolicy(Qt::NoFocus);
    connect(PickBtn, &QPushButton::clicked, this, [this] { UpBtnClick(PickBtn); });
    if (QPushButton *print = ToolbarButton(QStringLiteral("PrintBtn")))
        connect(print, &QPushButton::clicked, this, [this, print] { PrintBtnClick(print); });
    if (QPushButton *preview = ToolbarButton(QStringLiteral("PreviewBtn")))
        connect(preview, &QPushButton::clicked, this, [this, preview] { PreviewBtnClick(preview); });
    if (QPushButton *email = ToolbarButton(QStringLiteral("EmailDocBtn")))
        connect(email, &QPushButton::clicked, this, [this, email] { EmailDocBtnClick(email); });
    if (QPushButton *documents = ToolbarButton(QStringLiteral("GenDocBtn")))
        connect(documents, &QPushButton::clicked, this, [this, documents] { GenDocBtnClick(documents); });
    // One filter on the application also sees the keys of controls created later by page loads,
    // without being installed on each of them. Qt removes it when the filter object is destroyed.
    qApp->installEventFilter(new TEditKeyPreview(this));
    MakeLookupPopupMenu();
    MakeContentPopupMenus();
    UpdateActionStates();
}

// ---- keys -----------------------------------------------------------------------------------------------------

void TClientEdit::CMDialogKey(QKeyEvent *Event)
{
    if (QApplication::applicationState() != Qt::ApplicationActive || !EditActivated)
        return;
    // CompExitChanged reads this mark when the field is left with a changed value, to decide
    // whether the move to the next field must be resumed after the server's answer.
    GoToNextComponent = Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab;
    // Tab moves between the date and the time part of a date-time editor without leaving it.
    for (QWidget *w = QApplication::focusWidget(); w && w != this; w = w->parentWidget())
        if (auto *dt = dynamic_cast<TkDateTimeDE *>(w)) {
            const bool back = Event->key() == Qt::Key_Backtab || Event->modifiers().testFlag(Qt::ShiftModifier);
            // On the date part, Tab gives false on both sides and stays inside the editor, while
            // Shift+Tab leaves it. On the time part it is the other way round: Shift+Tab returns
            // to the date and Tab leaves.
            if (back != !dt->FocusedOnDatePart())
                break;
            GoToNextComponent = false;
            break;
        }
}

// Works through the key's possible uses in a fixed order and returns true as soon as one has taken
// it, which keeps it from the focused control. The order matters: a shortcut of the detail grid
// wins over the view's Enter and Escape settings.
bool TClientEdit::FormKeyDown(QKeyEvent *Event)
{
    TksDM *dm = ksDM;
    if (!dm)
        return false;
    QWidget *focus = QApplication::focusWidget();
    const int key = Event->key();
    // 1: the detail grid's plain-key shortcuts.
    if (auto *frame = DetailFrame; frame && frame->nnShortCuts && focus && focus->objectName() == QLatin1String("Grid")) {
        const int code = KeyToShortCut(key, Event->modifiers());
        for (int i = 0; i < frame->nnShortCuts->Count(); ++i) {
            // The pressed code includes the modifiers, so comparing it with the bare key lets only
            // unmodified shortcuts through: F5 can match, Ctrl+F5 cannot.
            if (TextToShortCut(frame->nnShortCuts->Name(i)) != key || code != key)
                continue;
            // The shortcut's value completes the button's object name, so a value of 15 looks for
            // "ObjectActivity15". A button that is missing, hidden or disabled ends the search,
            // and the key goes on to the later steps.
            auto *button = frame->findChild<QAbstractButton *>(QStringLiteral("ObjectActivity") + frame->nnShortCuts->ValueFromIndex(i));
            if (button && button->isVisible() && button->isEnabled()) {
                button->click();
                return true;
            }
            break;
        }
    }
    const int viewId = Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
    // A view that cannot be found, or an empty setting, gives 0, for which neither Enter nor
    // Escape has an action.
    auto viewSetting = [&](const char *Column) {
        return dm->LocateView(viewId, false) ? StrToIntDef(KeysColumn(dm->ksViewCDS.get(), Column), 0) : 0;
    };
    // Going through the button's click means that a disabled button ignores the command, although
    // the callers still count the key as used.
    auto click = [this](const char *Name) {
        QPushButton *b = QLatin1String(Name) == QLatin1String("PickBtn") ? PickBtn : ToolbarButton(QString::fromLatin1(Name));
        if (b)
            b->click();
    };
    // 2: Enter by the view's OnEnter.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Event->modifiers() == Qt::NoModifier) {
        // In a memo that already holds text, Enter belongs to the memo as a line break. An empty
        // memo leaves the key to the view's setting.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(focus); memo && !memo->toPlainText().isEmpty())
            return false;
        // Stricter than for a memo: a rich text keeps Enter when it has content or can be edited,
        // so only an empty read-only one lets the form have the key.
        if (auto *rich = qobject_cast<QTextEdit *>(focus); rich && (!rich->toPlainText().isEmpty() || !rich->isReadOnly()))
            return false;
        if (qobject_cast<QTabBar *>(focus) || qobject_cast<QTabWidget *>(focus) || qobject_cast<QAbstractItemView *>(focus) ||
            ComboDroppedDown())
            return false;
        // The values 1 to 4 run a command at once and 5 to 9 first move through the fields. With
        // any other value the key is left to the control.
        const int onEnter = viewSetting("OnEnter");
        switch (onEnter) {
        case 1:
            click("OkBtn");
            return true;
        case 2:
            click("SaveBtn");
            return true;
        case 3:
            click("InsertBtn");
            return true;
        case 4:
            click("DuplicateBtn");
            return true;
        default:
            break;
        }
        if (onEnter < 5 || onEnter > 9)
            return false;
        // Enter moves on like Tab through the form's own focus chain; past the last field it runs the command.
        QPointer<QWidget> remembered = focus;
        ++EnterMoves;
        // Moving the focus runs the exit of the field being left, which may show the form again
        // and destroy controls. The starting field is therefore held in a QPointer.
        focusNextChild();
        QWidget *now = QApplication::focusWidget();
        // Past the last field the chain reaches a tab row, the toolbar or what lies outside the tabs.
        const bool left = !now || now == remembered.data() || now == ePageControl->tabBar() ||
                          now == HeaderPageControl->tabBar() ||
                          !(ePageControl->isAncestorOf(now) || HeaderPageControl->isAncestorOf(now));
        // While fields remain, moving on is all that Enter does. With 9 the focus returns to the
        // last field and no command follows; 5 to 8 go on to their command.
        if (!left || onEnter == 9) {
            if (left && remembered)
                SafeSetFocus(remembered);
            return true;
        }
        // The move went past the last field, so the focus is brought back before the command
        // starts. The command then begins from that field and not from the tab row or toolbar.
        if (remembered)
            SafeSetFocus(remembered);
        const bool isNew = Request.Body().MasterViewIsInsert();
        switch (onEnter) {
        case 5:
            click("OkBtn");
            break;
        case 6:
            click(isNew ? "DuplicateBtn" : "OkBtn");
            break;
        case 8:
            click(isNew ? "InsertBtn" : "OkBtn");
            break;
        case 7: {
            TClientDataSet *ds = ClientDataSet.get();
            const TField *order = ds && ds->Active() ? ds->FindField(QStringLiteral("OrderQuantity")) : nullptr;
            const TField *pack = ds && ds->Active() ? ds->FindField(QStringLiteral("PackQuantity")) : nullptr;
            const TField *quantity = ds && ds->Active() ? ds->FindField(QStringLiteral("Quantity")) : nullptr;
            if (order && pack && quantity && !order->AsString().isEmpty()) {
                // With OrderQuantity 10, PackQuantity 4 and Quantity 3 the rest is 3, so the
                // record is duplicated for the remainder. With Quantity 6 the rest is 0 and the
                // record is saved instead. A missing field or an empty order quantity falls back
                // to the behaviour of value 6.
                const double rest = order->AsFloat() - pack->AsFloat() - quantity->AsFloat();
                if (rest != 0) {
                    click("DuplicateBtn");
                } else if (CheckAndTrySave(true, false, true, false, false) != 0) {
                    // After a successful save the last row closes with OkBtn and an earlier one
                    // moves to the next. A save that returns 0 leaves the form on the record.
                    click(ds->RecNo() >= ds->RecordCount() ? "OkBtn" : "DownBtn");
                }
            } else {
                click(isNew ? "DuplicateBtn" : "OkBtn");
            }
            break;
        }
        default:
            break;
        }
        return true;
    }
    // 3: Escape by the view's OnEscape.
    if (key == Qt::Key_Escape) {
        // An open list needs Escape for itself to close; taking the key here could cancel the
        // whole form instead.
        if (ComboDroppedDown())
            return false;
        if (viewSetting("OnEscape") == 1) {
            click("CancelBtn");
            return true;
        }
        return false;
    }
    // 4: F4 on a field: its server check, else its activity button.
    if (key == Qt::Key_F4 && focus) {
        QWidget *control = focus;
        // The focus may sit on an inner widget of a field control, so the parents are climbed
        // until one is known in CompList. Reaching the form means that F4 was not pressed on a
        // field.
        while (control && control != this && CompListIndex(CompFieldName(control)) < 0)
            control = control->parentWidget();
        const QString field = control && control != this ? CompFieldName(control) : QString();
        if (field.isEmpty() || !kLocate(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                                        std::vector<Variant>{Variant(viewId), Variant(field)}))
            return false;
        // Both values come from the row that kLocate has just made current, so nothing may move
        // the table in between.
        const int check = StrToIntDef(KeysColumn(dm->ksViewSpecCDS.get(), "EditServerCheck"), 0);
        const QString specId = KeysColumn(dm->ksViewSpecCDS.get(), "ksViewSpecId");
        if (check == 2 || check == 3 || check == 5) {
            const int index = ComponentIndex(control);
            // The button is expected among the two components after the control, and its Tag must
            // equal the field's spec id, so that a neighbouring field's button is not taken.
            for (int i = index + 1; i <= index + 2 && i < ComponentCount(); ++i) {
                auto *button = qobject_cast<QPushButton *>(Component(i));
                if (!button || button->property("Tag").toString() != specId || !button->objectName().startsWith(QLatin1String("ServerCheck_")))
                    continue;
                if (button->isVisible() && (check == 5 || button->isEnabled())) {
                    // The handler is called directly because click() would do nothing on a
                    // disabled button, and with check 5 a disabled button still has to work.
                    ButtonServerCheckClick(button);
                    return true;
                }
                break;
            }
            // A field whose server check has no usable button ends here with a beep. Its activity
            // button is not tried in its place.
            QApplication::beep();
            return true;
        }
        if (JeZnotrajWizarda)
            return false;
        // The entries start with the spec id and an equals sign. Including the sign in the
        // comparison keeps id 12 from matching an entry that begins with "123=".
        for (const auto &[entry, button] : ViewSpecActions)
            if (entry.startsWith(specId + QLatin1Char('='))) {
                if (button && button->isEnabled() && button->isVisible())
                    button->click();
                else
                    QApplication::beep();
                return true;
            }
        return false;
    }
    // 5: F7 inserts a row of the detail grid.
    if (key == Qt::Key_F7 && Event->modifiers() == Qt::NoModifier && DetailFrame && DetailFrame->isVisible() &&
        DetailFrame->Navigator && !(focus && focus->objectName() == QLatin1String("Grid") && DetailFrame->isAncestorOf(focus)) &&
        (DetailFrame->Navigator->VisibleButtons() & NavButton(nbInsert))) {
        // Goes through the navigator and not straight to the dataset, so the hooks set in
        // BindDetailNavigator take part just as with a mouse click.
        DetailFrame->Navigator->BtnClick(nbInsert);
        return true;
    }
    return false;
}

// ---- record navigation -----------------------------------------------------------------------------------------

void TClientEdit::UpBtnClick(QObject *Sender)
{
    TksDM &dm = *ksDM;
    // The field being edited has to accept being left first; otherwise the request is not touched
    // and no record is changed.
    if (!ciTestExit(this, TestLabel))
        return;
    if (auto *action = qobject_cast<QAction *>(Sender))
        dm._ClientTimeLog(QStringLiteral("Akcija \"") + action->text() + QStringLiteral("\""), 1);
    else if (Sender)
        dm._ClientTimeLog(QStringLiteral("Klik gumba ") + Sender->objectName(), 1);
    else
        dm._ClientTimeLog(QStringLiteral("Klik gumba"), 1);
    // Button and action names lead to the same flags, while the pick button is recognised by its
    // pointer. A null Sender matches none of them and ends after the log entry.
    const QString name = Sender ? Sender->objectName() : QString();
    const bool insert = name == QLatin1String("InsertBtn") || name == QLatin1String("InsertAction") ||
                        name == QLatin1String("InsertAction2");
    const bool duplicate = name == QLatin1String("DuplicateBtn") || name == QLatin1String("DuplicateAction");
    const bool pick = Sender == PickBtn;
    const bool up = name == QLatin1String("UpBtn") || name == QLatin1String("UpAction");
    const bool down = name == QLatin1String("DownBtn") || name == QLatin1String("DownAction");
    IXMLBody body = Request.Body();
    // Kept so that the request can be put back if the new record cannot be shown. Otherwise a
    // later save or refresh could address a record that the form does not show.
    const int oldPosition = body.MasterViewPosition();
    const bool oldInsert = body.MasterViewIsInsert();
    // A re-show that fails leaves the request on the record the form showed.
    auto reshow = [&](bool KeepAsking) {
        bool shown = false;
        {
            const bool ask = DoNotAskToSaveChanges;
            if (!KeepAsking)
                DoNotAskToSaveChanges = true;
            const auto back = ScopeGuard([&] {
                if (!KeepAsking)
                    DoNotAskToSaveChanges = ask;
            });
            shown = xFormShow(this, true, false, false, false, -1, false);
        }
        if (!shown) {
            body.Set_MasterViewPosition(oldPosition);
            body.Set_MasterViewIsInsert(oldInsert);
        }
        UpdateNavigationHints();
        return shown;
    };

    if (insert || duplicate) {
        const int viewId = body.Master_ksViewId();
        // Which flag forbids new records depends on how the form was opened: EditIsDisabled when
        // it came from an edit, TableIsReadOnly otherwise.
        if ((IsFromEdit && EditIsDisabled) || (!IsFromEdit && TableIsReadOnly)) {
            ShowInfoBox(dm.DoLocalize(743, QStringLiteral("Dodajanje zapisov ni možno.")));
            return;
        }
        if (viewId == 1 && dm.ClientMode != 1 && dm.LocateView(viewId, false) &&
            KeysColumn(dm.ksViewCDS.get(), "MasterTable").compare(QLatin1String("ksProgTree"), Qt::CaseInsensitive) == 0) {
            ShowInfoBox(dm.DoLocalize(657, QStringLiteral("Urejanje drevesa ni možno. V opciji Pogled --> \"Urejanje drevesa\" "
                                                          "najprej označite svojo namero.")));
            return;
        }
        // A result of 0 means that the form must stay on the present record, so this comes before
        // anything in the request or the clipboard is changed.
        if (CheckAndTrySave(true, false, false, false, false) == 0)
            return;
        // The copied record is needed only while the new one is being shown. The guard drops it on
        // success and failure alike, so a later page load does not paste it again.
        const auto clear = ScopeGuard([this] {
            InternalClipBoard.clear();
            DoPasteFromInternal = false;
        });
        if (duplicate) {
            // Taken after the save step, so the copy holds the record as it stands after saving.
            // The paste itself happens while the form is shown below.
            InternalClipBoard = dm.GetRecordAsXML(ClientDataSet.get(), viewId);
            DoPasteFromInternal = true;
            PasteIdx = 0;
            if (viewId == 12008)
                ActiveComp_FieldName = QStringLiteral("PartnerName");
        }
        EditInViewMode = false;
        // A new record has no position: -1 together with the insert flag asks for an empty one.
        body.Set_MasterViewPosition(-1);
        body.Set_MasterViewIsInsert(true);
        WizardCanceled = false;
        WizardInputs.clear();
        {
            const bool ask = DoNotAskToSaveChanges;
            // Unsaved changes were settled by the save step above, so the show must not ask about
            // them again. The previous setting returns even if the show throws.
            DoNotAskToSaveChanges = true;
            const auto back = ScopeGuard([&] { DoNotAskToSaveChanges = ask; });
            const bool shown = xFormShow(this, true, false, false, duplicate && viewId == 12008, -1, false);
            if (!shown) {
                body.Set_MasterViewPosition(oldPosition);
                body.Set_MasterViewIsInsert(oldInsert);
            }
        }
        UpdateNavigationHints();
        return;
    }

    if (pick) {
        if (CheckAndTrySave(true, false, false, false, false) == 0)
            return;
        dm.LocateView(body.Master_ksViewId(), true);
        const QString table = KeysColumn(dm.ksViewCDS.get(), "MasterTable");
        // The chooser is found through the view's master table. Without a row for that table there
        // is nothing to choose from, and the form stays on its record.
        if (!kLocate(dm.ksSfkCDS.get(), QStringLiteral("TableName"), std::vector<Variant>{Variant(table)})) {
            ShowInfoBox(dm.DoLocalize(744, QStringLiteral("Ustreznega sfkja ni moč najti (TableName = %s1%)."), {table}));
            return;
        }
        // A hidden lookup of the view's table drops down its chooser; it goes on every path.
        const int sfkId = KeysColumn(dm.ksSfkCDS.get(), "ksSfkId").toInt();
        const QString caption = KeysColumn(dm.ksViewCDS.get(), "Caption");
        const int viewSpecId = dm.ksViewSpecCDS->Active() ? StrToIntDef(KeysColumn(dm.ksViewSpecCDS.get(), "ksViewSpecId"), -1) : -1;
        const auto lookup = std::make_unique<TkSQLLookup>(this);
        lookup->hide();
        if (dm.FlatBorders)
            SetFlat(lookup.get(), true);
        lookup->KeyValue.clear();
        dm.CustomizeSQLLookup(this, lookup.get(), sfkId, viewSpecId, -1, -1, -1, caption, false,
                              StrToIntDef(body.ChildValue("ksProgTreeId").trimmed(), -1),
                              StrToIntDef(body.ChildValue("Original_ksProgTreeId").trimmed(), -1));
        // When the lookup is limited by a prefix, the prefix is taken from the record now shown,
        // so the list offers only keys that belong to it.
        if (!lookup->LookupPrefixKeyField.isEmpty())
            if (const TField *prefix = ClientDataSet->FindField(lookup->LookupPrefixKeyField))
                lookup->LookupPrefixKey = prefix->AsString();
        // The key as chosen, before the lookup's own exit looks it up again.
        QString chosen;
        lookup->AfterDropDown = [&chosen, l = lookup.get()](QObject *) { chosen = l->KeyValue; };
        dm.ShowDropDown(lookup.get());
        // Read directly after ShowDropDown, so the callback must have run by then. An empty key
        // means that nothing was chosen, and the present record stays.
        if (chosen.isEmpty())
            return;
        body.Set_MasterViewPosition(StrToIntDef(chosen, -1));
        body.Set_MasterViewIsInsert(false);
        reshow(true);
        return;
    }

    if (!up && !down)
        return;
    if (CheckAndTrySave(true, false, false, false, false) == 0)
        return;
    TGridFrame *frame = OpeningGrid();
    // A form opened from an edit steps through its own dataset. Otherwise the step is made in the
    // grid that opened the form, further below.
    if (IsFromEdit && frame) {
        TClientDataSet *ds = ClientDataSet.get();
        if (up)
            ds->Prior();
        else
            ds->Next();
        body.Set_MasterViewPosition(dm.GetCurentPosition(frame->ClientDataSet.get(), PrimaryIndexFields, false, true));
        body.Set_MasterViewIsInsert(false);
        // The focused field does not change while the record under it does. Its baseline is taken
        // again, or the next exit would compare the new record's value with the previous record's.
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            CompEnter(focused);
        reshow(true);
        return;
    }
    if (CheckAndTrySave(true, false, false, false, false) == 0)
        return;
    const int viewId = body.Master_ksViewId();
    // Stepping in the grid makes sense only while it shows the form's view or the view the form
    // originally came from. Any other view would give keys of different records.
    if (!frame || (frame->Current_ksViewId != viewId && (Original_ksViewId == -1 || frame->Current_ksViewId != Original_ksViewId))) {
        ShowInfoBox(dm.DoLocalize(745, QStringLiteral("Premikanje ni možno.")));
        return;
    }
    TClientDataSet *rows = frame->ClientDataSet.get();
    if (up)
        rows->Prior();
    else
        rows->Next();
    int key = -1;
    // If the form shows view 20 but was opened as view 10 and the grid still shows 10, the request
    // goes back to view 10, and the key is built from that view's own primary fields.
    if (Original_ksViewId != -1 && frame->Current_ksViewId == Original_ksViewId && Original_ksViewId != viewId) {
        body.Set_Master_ksViewId(Original_ksViewId);
        key = dm.GetCurentPosition(rows, Original_PrimaryIndexFields, false, true);
    } else {
        key = dm.GetCurentPosition(rows, PrimaryIndexFields, false, true);
    }
    body.Set_MasterViewPosition(key);
    body.Set_MasterViewIsInsert(false);
    // The grid's own request gets the same key, so that a refresh of the grid stays on the row the
    // form now shows.
    if (const IXMLRequest gridRequest = frame->GetRequest(); !gridRequest.IsNull())
        gridRequest.Body().Set_MasterViewPosition(key);
    reshow(true);
}

// ---- the detail navigator -----------------------------------------------------------------------------------------

void TClientEdit::BindDetailNavigator(TGridFrame &Frame)
{
    TDBNavigator *navigator = Frame.Navigator;
    if (!navigator)
        return;
    // The navigator may call back after the frame is gone, so the frame is held weakly and tested
    // before use.
    QPointer<TGridFrame> frame = &Frame;
    navigator->BeforeAction = [this, frame, navigator](TNavigateBtn Button) {
        // The grid takes over insert, edit, delete and refresh and ends them itself; what it passes on is
        // the form's.
        if (frame)
            frame->NavigatorBeforeAction(navigator, Button);
        DetailNavigatorBeforeAction(navigator, Button);
    };
    navigator->OnClick = [this, navigator](TNavigateBtn Button) { DetailNavigatorClick(navigator, Button); };
}

// Saves the whole form before the navigator acts on a detail row. DetailNavigatorSaved hands the
// result over to DetailNavigatorClick, which shows the form again after the action. Abort stops
// the navigator's own action without an error message.
void TClientEdit::DetailNavigatorBeforeAction(QObject *Sender, TNavigateBtn Button)
{
    Q_UNUSED(Sender);
    // Cleared first, so that an action which is aborted below does not leave a mark from an
    // earlier one.
    DetailNavigatorSaved = false;
    if (Button == nbPost) {
        // The rows are the record's: the whole form is saved, the row is not posted on its own.
        SaveData(-1, true, true, -1, false, false);
        Abort();
    }
    if (Button == nbCancel) {
        // Undoes the changes of the form as a whole; the Abort after it keeps the navigator from
        // cancelling the row a second time.
        CancelData();
        Abort();
    }
    // An unchanged record is not sent: a read-only form would be refused and the grid could not move.
    UpdateChanged();
    if (IsChanged) {
        if (!SaveData(-1, true, true, -1, false, false))
            Abort();
        // Reached only after a successful save, because Abort leaves the method by an exception.
        DetailNavigatorSaved = true;
    }
    SafeSetFocus(TestLabel);
}

void TClientEdit::DetailNavigatorClick(QObject *Sender, TNavigateBtn Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    // Nothing was saved before the action, so the rows on the form are still current and are not
    // loaded again.
    if (!DetailNavigatorSaved)
        return;
    // Reset before the form is shown again, so that a navigator click during the re-show does not
    // start another one.
    DetailNavigatorSaved = false;
    // The saved record as the server has it, on the detail row the button went to.
    ShraniPozicijoDetailGrida();
    praviFormShow(this, true, true, true, true, -1, false);
    // The re-show loads the detail rows anew, so the position noted before it can be restored only
    // now.
    ObnoviPozicijoDetailGrida();
}

// ---- the floating-point environment ------------------------------------------------------------------------------

void TClientEdit::SetFPUControlWord()
{
    // Pages run scripts that expect every floating-point exception masked.
    const int enabled = fegetexcept();
    // With everything masked already there is nothing to change, and RestoreFPUControlWord does
    // nothing either. A second call before the restore also ends here while the mask holds, which
    // keeps the first saved environment from being overwritten.
    if (enabled == 0)
        return;
    // Saved before the exceptions are masked; the other way round the restore would bring back the
    // masked state.
    std::fegetenv(&Saved8087Env);
    Saved8087CW = enabled;
    DoChange8087CW = true;
    fedisableexcept(FE_ALL_EXCEPT);
}

void TClientEdit::RestoreFPUControlWord()
{
    if (!DoChange8087CW)
        return;
    // Restoring the whole environment also replaces the status flags that were raised while the
    // exceptions were masked, so that old ones do not set off a trap once they are enabled again.
    // If the enabled set is the same as before, the environment is left alone.
    if (fegetexcept() != Saved8087CW)
        std::fesetenv(&Saved8087Env);
    DoChange8087CW = false;
}
