// The menu of a filter's caption button: special values (the logged-in user, empty or filled, values
// from the settings, the program tree or the master row, relative dates), the SQL start value, the
// filter's flags, its caption and metadata row; and the filter area's own menu, which shows hidden
// filters again. Changes live in the filters and the layout lists until the layout is saved.
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridMenus.h"

#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollArea>

namespace {

// These markers are stored as plain text, both as the filter's value and in SistemskaVrednost. The
// menu compares SistemskaVrednost with them to decide which item gets a mark, so the comparison
// needs the exact spelling.
const QString kCurrentUser = QStringLiteral("§CUSR§");
const QString kCurrentEmployee = QStringLiteral("§CEMPL§");
const QString kEmpty = QStringLiteral("@EMPTY@");
const QString kNotEmpty = QStringLiteral("@NOTEMPTY@");
const QString kUserPreference = QStringLiteral("§USERPREFERENCE§");
const QString kUserPreferenceFixed = QStringLiteral("§USERPREFERENCEFIXED§");
const QString kTreeNode = QStringLiteral("§CTREE§");
const QString kMasterId = QStringLiteral("§MASTER_ID§");
const QString kGlobal = QStringLiteral("§GLOBAL§");
const QString kComputer = QStringLiteral("§COMPUTER§");
const QString kLoginTime = QStringLiteral("§LOGINTIME§");
// The login time is added to the date menus by hand and carries this number as its "Tag". The
// click handlers turn a tag back into a marker with Int2SistemskiDatum, so the number has to be
// the one that function maps to kLoginTime.
constexpr int kLoginTimeNumber = 34;

// Field kinds whose filters take dates.
bool IsDateKind(int sfk)
{
    // A kind missing from this list gets none of the three date menus, whatever its value type is.
    static const int kinds[] = {3, 24, 30, 31, 45, 48, 115, 2018, 2019, 2020, 2021, 2031, 2095, 2107, 2108};
    return std::find(std::begin(kinds), std::end(kinds), sfk) != std::end(kinds);
}

// Value types whose filter is a range "from;to".
bool IsRangeType(int valueType)
{
    // Decides between the from and to menus and the single date menu: a date kind with type 3 gets
    // the pair, one with type 2 gets the single menu.
    return valueType == 1 || valueType == 3 || valueType == 4 || valueType == 5 || valueType == 6;
}

// The relative dates of the date menus: a time of day makes no sense as a filter bound.
bool IsTimeToken(const QString &token)
{
    return token == QStringView(u"§CTIME§") || token == QStringView(u"§CTIME_MIN§") ||
           token == QStringView(u"§CDAYTIME§") || token == QStringView(u"§CDAYTIME_MIN§");
}

// Without a data module both level tests answer false, which hides the items that depend on them.
// Whoever passes AdminLevel12 also passes AdminLevel13.
bool AdminLevel13() { return ksDM && (ksDM->UserIsAdmin == "1" || ksDM->UserIsAdmin == "2" || ksDM->UserIsAdmin == "3"); }
bool AdminLevel12() { return ksDM && (ksDM->UserIsAdmin == "1" || ksDM->UserIsAdmin == "2"); }

// A checkable item's mark is inverted by the click before its handler runs: the mark it had when the
// menu showed is the opposite.
bool WasChecked(QObject *Sender)
{
    // An item that showed a mark arrives here unmarked, so the result is true and the click means
    // "switch off". A null sender or an item that is not checkable gives false, which the callers
    // treat as "switch on".
    const auto *item = qobject_cast<QAction *>(Sender);
    return item && item->isCheckable() && !item->isChecked();
}

QString DisplayTextOf(TGridFrame *frame, const PFilterInfo &f, const QString &value)
{
    // The value is a parameter of its own because a range asks for the text of one bound at a
    // time, while everything else comes from the filter.
    return ksDM->FilterGetDisplayTextForValue(frame, f.FieldName, f.ksSfkId, f.ksViewSpecId, f.MasterValue, value,
                                              f.PickValues, f.PickList, f.EditMask, f.DisplayFormat);
}

// The order is fixed: index 0 is the from menu, 1 the to menu, 2 the single date. FilterPopupPopup
// picks visibility, marks and click handlers by this index.
const char *const kDateMenus[] = {"SetDateFromPup", "SetDateToPup", "SetDatePup"};

// The global or computer value: the filter's value and the grid stay; switched on, the value in force
// becomes the stored one.
void SwitchStoredValue(PFilterInfo &f, bool &Flag, const QString &Marker,
                       void (TksDM::*Put)(const QString &, const QString &))
{
    // Flag refers to a member of the same filter f, so this line changes the filter itself. The
    // value stored in the data module is written only when switching on; switching off drops the
    // marker and leaves the stored value alone.
    Flag = !Flag;
    f.SistemskaVrednost = Flag ? Marker : QString();
    if (Flag)
        (ksDM->*Put)(f.FieldName, f.Value());
}

} // namespace

// ---- wiring -----------------------------------------------------------------------------------------------

void TGridFrame::ConnectFilterMenu()
{
    using THandler = void (TGridFrame::*)(QObject *);
    // One row ties a menu item's name to its handler. Checkable matters beyond looks: WasChecked
    // answers false for an item without it, and FilterPopupPopup sets marks only on items that
    // have it.
    struct TItem
    {
        const char *Name;
        THandler Handler;
        bool Checkable;
    };
    const TItem items[] = {
        {"SetCurrentUserPup", &TGridFrame::SetCurrentUserPupClick, true},
        {"SetCurrentEmployeePup", &TGridFrame::SetCurrentEmployeePupClick, true},
        {"SetIsNullPup", &TGridFrame::SetIsNullPupClick, true},
        {"SetIsNotNullPup", &TGridFrame::SetIsNotNullPupClick, true},
        {"VrednostIzDrevesaFilterPup", &TGridFrame::VrednostIzDrevesaFilterPupClick, true},
        {"VrednostMasterIdPup", &TGridFrame::VrednostMasterIdPupClick, true},
        {"UserPreferenceFilterPup", &TGridFrame::UserPreferenceFilterPupClick, true},
        {"UserPreferenceFixedFilterPup", &TGridFrame::UserPreferenceFixedFilterPupClick, true},
        {"GlobalFilterPup", &TGridFrame::GlobalFilterPupClick, true},
        {"ComputerFilterPup", &TGridFrame::ComputerFilterPupClick, true},
        {"FilterBrisiPup", &TGridFrame::FilterBrisiPupClick, false},
        {"SQLPup", &TGridFrame::SQLPupClick, true},
        {"SkrijPop", &TGridFrame::SkrijPopClick, false},
        {"OmogociPop", &TGridFrame::OmogociPopClick, false},
        {"OnemogociPop", &TGridFrame::OnemogociPopClick, false},
        {"ObvezenPop", &TGridFrame::ObvezenPopClick, true},
        {"RenameFilterPup", &TGridFrame::RenameFilterPupClick, false},
        {"TranslateFilterPup", &TGridFrame::TranslateFilterPupClick, false},
        {"ShowFilterViewSpecPup", &TGridFrame::ShowFilterViewSpecPupClick, false},
        {"PanelShowFilterPup", &TGridFrame::ShowFilterPupClick, false},
    };
    // A name without a menu item is skipped, so the remaining rows are still wired.
    for (const TItem &i : items) {
        QAction *item = MenuItem(QString::fromLatin1(i.Name));
        if (!item)
            continue;
        item->setCheckable(i.Checkable);
        // The handler is copied out of the table because the lambda runs long after this local
        // array is gone.
        const THandler handler = i.Handler;
        connect(item, &QAction::triggered, this, [this, item, handler] { RunGuarded(item, [&] { (this->*handler)(item); }); });
    }
    // The states are worked out each time the menu is about to show, since the same menu serves
    // every filter of the frame.
    connect(FilterPopup, &QMenu::aboutToShow, this, [this] { RunGuarded([this] { FilterPopupPopup(); }); });
    connect(PanelPopup, &QMenu::aboutToShow, this, [this] { PanelPopupPopup(); });
    // The caption buttons come and go with the filter panel; every widget placed in the filter area is
    // watched, so that the right button on a caption opens the filter's menu only.
    for (QWidget *w : {static_cast<QWidget *>(FilterPanel), CommonToolPanel, static_cast<QWidget *>(FilterFPanel),
                       FilterFPanel->viewport(), FilterFPanel->widget()})
        w->installEventFilter(this);
}

namespace {

bool InFilterArea(const QWidget *w, const QScrollArea *area)
{
    // The walk starts at the widget itself, so the scroll area counts as being inside its own
    // area. A null widget gives false.
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p == area)
            return true;
    return false;
}

// A filter's caption button carries its positive ksViewSpecId as "Tag".
bool IsCaptionButton(const QObject *o, const QScrollArea *area)
{
    // The negation and value buttons carry the negative id and the spacer label 0, so neither
    // passes the test for a positive tag.
    const auto *button = qobject_cast<const QAbstractButton *>(o);
    return button && button->property("Tag").toInt() > 0 && InFilterArea(button, area);
}

void WatchTree(QObject *root, QObject *watcher)
{
    // Children such as layouts and actions are left out. A ChildAdded event can arrive while the
    // child's constructor is still running, when a cast to its final class would not work yet, but
    // isWidgetType already answers correctly.
    if (!root->isWidgetType())
        return;
    // Installing the same watcher on an object twice does not make it run twice; Qt only moves it
    // to the front. A subtree can therefore be walked again without doubled events.
    root->installEventFilter(watcher);
    for (QObject *child : root->children())
        WatchTree(child, watcher);
}

} // namespace

bool TGridFrame::FilterAreaEvent(QObject *Watched, QEvent *Event)
{
    // True means that the event is used up, which happens only for context menus. Everything else
    // goes on to the widget.
    switch (Event->type()) {
    case QEvent::ChildAdded: {
        auto *w = qobject_cast<QWidget *>(Watched);
        // Widgets that join the filter area later are picked up here with all their descendants.
        // Being watched themselves, they report their own new children the same way.
        if (w && InFilterArea(w, FilterFPanel))
            WatchTree(static_cast<QChildEvent *>(Event)->child(), this);
        return false;
    }
    case QEvent::ContextMenu: {
        if (IsCaptionButton(Watched, FilterFPanel))
            return true; // the filter menu opened on the press (FilterButtonMouseDown)
        // For other widgets, such as a negation button, the event is left alone. Qt passes an
        // ignored context-menu event up to the parent, so it can still reach one of the five
        // widgets tested here and open the panel's menu there.
        auto *w = qobject_cast<QWidget *>(Watched);
        if (w != FilterPanel && w != CommonToolPanel && w != FilterFPanel && w != FilterFPanel->viewport() &&
            w != FilterFPanel->widget())
            return false;
        PanelPopup->popup(static_cast<QContextMenuEvent *>(Event)->globalPos());
        return true;
    }
    default: return false;
    }
}

// ---- the filter menu -----------------------------------------------------------------------------------

void TGridFrame::FilterButtonMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                       int Y)
{
    Q_UNUSED(Shift);
    auto *button = qobject_cast<QAbstractButton *>(Sender);
    // Left presses are not handled here; they reach the button's clicked signal, which opens the
    // value editor.
    if (Button != Qt::RightButton || !button)
        return;
    // The id on the menu is the only record of which filter was pressed. It must be set before
    // FilterPopupFilter is called, as that function and all the item handlers read it.
    FilterPopup->setProperty("Tag", std::abs(button->property("Tag").toInt()));
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    // Enabled is text, and anything except "0" counts as enabled, the empty string too. Exactly
    // one of the two items can therefore be chosen.
    MenuItem(QStringLiteral("OmogociPop"))->setEnabled(f->Enabled == QLatin1String("0"));
    MenuItem(QStringLiteral("OnemogociPop"))->setEnabled(f->Enabled != QLatin1String("0"));
    MenuItem(QStringLiteral("ObvezenPop"))->setChecked(f->EmptyAllowed == QLatin1String("0"));
    // Showing the menu fires aboutToShow, so FilterPopupPopup sets the other items before the user
    // sees them. The call returns at once and the choice arrives later through the item's handler.
    FilterPopup->popup(button->mapToGlobal(QPoint(X, Y)));
}

PFilterInfo *TGridFrame::FilterPopupFilter() const
{
    // The filter is looked up by id on each use instead of being held as a pointer from the press
    // to the click. The result is null when no filter has that id, and every caller tests for it.
    return static_cast<PFilterInfo *>(FindFilterInfoByViewSpecId(Filters, FilterPopup->property("Tag").toInt()));
}

void TGridFrame::FilterPopupPopup()
{
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    // A working copy for the marks only; the filter's own SistemskaVrednost is not changed by
    // opening the menu.
    QString c = f->SistemskaVrednost;
    if (c.contains(QChar(0x00A7))) {
        // A marker may stand for another marker. If the resolved text still contains the sign, it
        // takes over and the other marker's item gets the mark; if it resolves to plain text such
        // as "17", c keeps the original marker, so that its own item stays marked.
        const QString resolved = ksDM->PretvoriPrekoVsehSpremenljivk(this, f->FieldName, nullptr, c, false);
        if (resolved.contains(QChar(0x00A7)))
            c = resolved;
    }
    // Both flags are text where only "0" means no, so an empty flag counts as enabled and as
    // allowed to be empty.
    const bool enabled = f->Enabled != QLatin1String("0");
    const bool emptyAllowed = f->EmptyAllowed != QLatin1String("0");
    const bool level13 = AdminLevel13();
    const bool level12 = AdminLevel12();
    struct TState
    {
        const char *Name;
        bool Visible, Enabled, Checked;
    };
    // The master row's id is offered only in a plain detail grid: each of the master, edit, wizard
    // and IsOnDezaDizu cases rules it out.
    const bool masterIdShown = level12 && !IsMasterView && !IsOnEdit && !IsIndependentOnEdit && !IsSubDetailOnEdit &&
                               !IsOnWizard && !IsOnDezaDizu;
    // While the fixed preference is in force and the user has one stored for this field, the
    // clearing item is hidden altogether.
    const bool fixedWithPreference =
            c == kUserPreferenceFixed && !ksDM->GetUserPreference(f->FieldName).isEmpty();
    // The columns are visible, enabled and checked. Clearing is possible when there is a value or
    // a negation to remove: an empty value with Negation "1" still enables it, because
    // FilterBrisiPupClick resets both.
    const TState states[] = {
        {"FilterBrisiPup", enabled && !fixedWithPreference,
         emptyAllowed && (!f->Value().isEmpty() || f->Negation != QLatin1String("0")), false},
        {"SetCurrentUserPup", level13 && (f->ksSfkId == 20 || f->ksSfkId == 5000091), enabled, c == kCurrentUser},
        {"SetCurrentEmployeePup", level13 && f->ksSfkId == 230, true, c == kCurrentEmployee},
        {"SetIsNullPup", emptyAllowed, enabled, c == kEmpty},
        {"SetIsNotNullPup", emptyAllowed, enabled, c == kNotEmpty},
        {"GlobalFilterPup", level12, true, f->GlobalFilter},
        {"ComputerFilterPup", level12, true, f->ComputerFilter},
        {"UserPreferenceFilterPup", level12, true, c == kUserPreference},
        {"UserPreferenceFixedFilterPup", level12, true, c == kUserPreferenceFixed},
        {"VrednostIzDrevesaFilterPup", level12, true, c == kTreeNode},
        {"VrednostMasterIdPup", masterIdShown, true, masterIdShown && c == kMasterId},
        {"SQLPup", level12, true, !f->SQL.isEmpty()},
        {"TranslateFilterPup", ksDM->TranslationPossible, true, false},
        {"RenameFilterPup", level13 && !ksDM->TranslateMode, true, false},
        {"SkrijPop", level13, true, false},
        {"ShowFilterViewSpecPup", level12, true, false},
    };
    for (const TState &s : states) {
        QAction *item = MenuItem(QString::fromLatin1(s.Name));
        item->setVisible(s.Visible);
        item->setEnabled(s.Enabled);
        // The items wired as not checkable have false in the last column only to fill the row.
        if (item->isCheckable())
            item->setChecked(s.Checked);
    }
    // Their enabled and checked states come from the press on the button.
    for (const char *name : {"OmogociPop", "OnemogociPop", "ObvezenPop"})
        MenuItem(QString::fromLatin1(name))->setVisible(level13);

    const bool dateKind = IsDateKind(f->ksSfkId);
    const bool range = IsRangeType(f->FilterValueType);
    // A date kind shows either the from and to menus or the single one, never all three; other
    // kinds show none. The positions match kDateMenus.
    const bool shown[] = {dateKind && range, dateKind && range, dateKind && !range};
    QStringList tokens;
    // The list of markers is fetched only for date kinds, as otherwise no menu below uses it.
    if (dateKind)
        ksDM->NapolniSistemskeDatume(&tokens, nullptr, false, true, false);
    for (int m = 0; m < 3; ++m) {
        auto *menu = findChild<QMenu *>(QString::fromLatin1(kDateMenus[m]));
        // The date items are built anew at each opening. Clearing deletes the menu's own old
        // actions and their connections with them, so a click never runs twice.
        menu->clear();
        menu->menuAction()->setVisible(shown[m]);
        menu->menuAction()->setEnabled(enabled);
        if (!shown[m])
            continue;
        using THandlerSlot = void (TGridFrame::*)(QObject *);
        // This helper refers to m and menu of the current round, so it must be called only within
        // the loop. The tag is what the click handler later turns back into the marker.
        auto addItem = [&](const QString &token, const QString &caption, int tag) {
            QAction *item = menu->addAction(caption);
            item->setProperty("Tag", tag);
            item->setCheckable(true);
            // For the value ";§LOGINTIME§" the from menu finds neither the bare marker nor
            // "§LOGINTIME§;" and marks nothing, while the to menu finds ";§LOGINTIME§" and marks
            // its item.
            const bool checked = m == 0   ? c == token || c.contains(token + QLatin1Char(';'))
                                 : m == 1 ? c.contains(QLatin1Char(';') + token)
                                          : c == token;
            item->setChecked(checked);
            // The handler is chosen now and copied into the connection, because m has moved on by
            // the time of the click.
            const THandlerSlot slot = m == 0   ? &TGridFrame::SetDateFromItemClick
                                      : m == 1 ? &TGridFrame::SetDateToItemClick
                                               : &TGridFrame::SetDateItemClick;
            connect(item, &QAction::triggered, this, [this, item, slot] { RunGuarded(item, [&] { (this->*slot)(item); }); });
        };
        for (const QString &token : tokens)
            if (!IsTimeToken(token))
                addItem(token, ksDM->SistemskiDatum2Text(token), TksDM::SistemskiDatum2Int(token));
        addItem(kLoginTime, ::DoLocalize(553, QStringLiteral("Čas prijave")), kLoginTimeNumber);
    }
}

// ---- special values ------------------------------------------------------------------------------------

void TGridFrame::ToggleSpecialValue(QObject *Sender, const QString &Value, bool ClearWhenChecked)
{
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    // The preference items compare the value instead of the mark, since FilterPopupPopup may have
    // put the mark on another item after resolving the preference. If the filter already holds
    // "§USERPREFERENCE§", the click clears it, whatever the mark was.
    const bool clear = ClearWhenChecked ? WasChecked(Sender) : f->Value() == Value;
    const QString value = clear ? QString() : Value;
    // Value and marker are set to the same text, so the next opening of the menu marks the right
    // item. DoFilterChanged comes last because the value, marker and display text have to agree by
    // then.
    f->SetValue(value);
    f->SistemskaVrednost = value;
    f->DisplayText = DisplayTextOf(this, *f, value);
    SetLayoutChanged(true);
    DoFilterChanged(f);
}

// These six items rely on the mark, so a second click on a marked item empties the filter.
// Choosing a different item simply replaces the value, which makes the items exclude one another.
void TGridFrame::SetCurrentUserPupClick(QObject *Sender) { ToggleSpecialValue(Sender, kCurrentUser, true); }
void TGridFrame::SetCurrentEmployeePupClick(QObject *Sender) { ToggleSpecialValue(Sender, kCurrentEmployee, true); }
void TGridFrame::SetIsNullPupClick(QObject *Sender) { ToggleSpecialValue(Sender, kEmpty, true); }
void TGridFrame::SetIsNotNullPupClick(QObject *Sender) { ToggleSpecialValue(Sender, kNotEmpty, true); }
void TGridFrame::VrednostIzDrevesaFilterPupClick(QObject *Sender) { ToggleSpecialValue(Sender, kTreeNode, true); }
void TGridFrame::VrednostMasterIdPupClick(QObject *Sender) { ToggleSpecialValue(Sender, kMasterId, true); }
// The two preference items pass false and so switch off by comparing the value itself.
void TGridFrame::UserPreferenceFilterPupClick(QObject *Sender) { ToggleSpecialValue(Sender, kUserPreference, false); }
void TGridFrame::UserPreferenceFixedFilterPupClick(QObject *Sender)
{
    ToggleSpecialValue(Sender, kUserPreferenceFixed, false);
}

void TGridFrame::GlobalFilterPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (PFilterInfo *f = FilterPopupFilter()) {
        // The filter's value does not change, so the layout is marked as changed but
        // DoFilterChanged is not called.
        SwitchStoredValue(*f, f->GlobalFilter, kGlobal, &TksDM::Put_GlobalFilter);
        SetLayoutChanged(true);
    }
}

void TGridFrame::ComputerFilterPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (PFilterInfo *f = FilterPopupFilter()) {
        SwitchStoredValue(*f, f->ComputerFilter, kComputer, &TksDM::Put_ComputerFilter);
        SetLayoutChanged(true);
    }
}

void TGridFrame::FilterBrisiPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    // Value, display text and negation go together, or the panel would still show a negation for
    // an empty filter. Unlike ToggleSpecialValue, this method neither touches SistemskaVrednost
    // nor marks the layout as changed.
    f->SetValue(QString());
    f->DisplayText.clear();
    f->Negation = QStringLiteral("0");
    DoFilterChanged(f);
}

// ---- dates ---------------------------------------------------------------------------------------------

void TGridFrame::SetDateItemClick(QObject *Sender)
{
    PFilterInfo *f = FilterPopupFilter();
    if (!f || !Sender)
        return;
    // A marked date is switched off and leaves an empty value; otherwise the item's number is
    // turned back into its marker.
    const QString value = WasChecked(Sender) ? QString() : TksDM::Int2SistemskiDatum(Sender->property("Tag").toInt());
    f->SetValue(value);
    f->SistemskaVrednost = value;
    f->DisplayText = DisplayTextOf(this, *f, value);
    SetLayoutChanged(true);
    DoFilterChanged(f);
}

void TGridFrame::SetDateRangePart(QObject *Sender, int Part)
{
    PFilterInfo *f = FilterPopupFilter();
    if (!f || !Sender)
        return;
    // Only the bound named by Part is replaced, 0 for from and 1 for to; the other keeps what it
    // had. Choosing the login time as from in an empty filter gives "§LOGINTIME§;", and choosing
    // it again gives ";" and then an empty value.
    QStringList parts;
    SplitText(parts, f->Value(), QStringLiteral(";"));
    // An empty value or a single date splits into fewer than two parts. The padding makes the
    // index below valid for both bounds.
    while (parts.size() < 2)
        parts << QString();
    parts[Part] = WasChecked(Sender) ? QString() : TksDM::Int2SistemskiDatum(Sender->property("Tag").toInt());
    QString value = JoinStrings(parts, QStringLiteral(";"));
    // With both bounds empty only the separator is left. It has to become an empty value, or the
    // filter would count as filled.
    if (value == QLatin1String(";"))
        value.clear();
    f->SetValue(value);
    f->SistemskaVrednost = value;
    // Each bound gets its own text. The markers for empty and filled have no text as a bound, and
    // an empty value leaves the list empty instead of producing a lone separator.
    QStringList texts;
    if (!value.isEmpty())
        for (const QString &part : parts)
            texts << (part == kEmpty || part == kNotEmpty ? QString() : DisplayTextOf(this, *f, part));
    f->DisplayText = JoinStrings(texts, QStringLiteral(";"));
    SetLayoutChanged(true);
    DoFilterChanged(f);
}

// The two handlers differ only in the bound they replace.
void TGridFrame::SetDateFromItemClick(QObject *Sender) { SetDateRangePart(Sender, 0); }
void TGridFrame::SetDateToItemClick(QObject *Sender) { SetDateRangePart(Sender, 1); }

// ---- the SQL start value ---------------------------------------------------------------------------------

void TGridFrame::SQLPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    // The statement travels as the filter's SQL text; the server alone evaluates it.
    TInputValueRequest r;
    r.Sender = this;
    r.Title = ::DoLocalize(707, QStringLiteral("Filter \"%s1%\""), {f->Caption});
    r.SubTitle = ::DoLocalize(706, QStringLiteral("Urejanje SQLa za začetno vrednost filtra."));
    r.Sfk = 89;
    r.FieldCaption = QStringLiteral("SQL");
    r.DisplayWidth = 100;
    r.MemoLines = 30;
    // An empty answer is accepted, so the statement can be removed; the item then loses its mark,
    // which depends on the SQL text.
    r.EmptyOk = true;
    r.DoConvertOverVariables = true;
    r.Value = f->SQL;
    // Cancelling or leaving the text as it was ends here, so neither the layout nor the filter is
    // reported as changed.
    if (InputValueWizard(r) != 1 || r.Value == f->SQL)
        return;
    // Each line break becomes one space in the kept statement, so "SELECT a\r\nFROM b" is kept as
    // "SELECT a FROM b".
    f->SQL = ReplaceAllText(r.Value, QStringLiteral("\r\n"), QStringLiteral(" "));
    f->SetValue(r.Value);
    SetLayoutChanged(true);
    DoFilterChanged(f);
}

// ---- flags, caption, metadata row --------------------------------------------------------------------------

void TGridFrame::ApplyFilterFlag(const std::function<void(PFilterInfo &)> &Change)
{
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    // The change must come before the refresh, which reads the flags to choose visibility and
    // glyphs. The value stays the same, so the panel is redrawn without DoFilterChanged.
    Change(*f);
    SetLayoutChanged(true);
    FilterPanelChanged();
}

// A filter hidden this way stays in the list with its value; ShowFilterPupClick finds it there and
// sets the flag back to "1".
void TGridFrame::SkrijPopClick(QObject *) { ApplyFilterFlag([](PFilterInfo &f) { f.Visible = QStringLiteral("0"); }); }
void TGridFrame::OmogociPopClick(QObject *) { ApplyFilterFlag([](PFilterInfo &f) { f.Enabled = QStringLiteral("1"); }); }
void TGridFrame::OnemogociPopClick(QObject *) { ApplyFilterFlag([](PFilterInfo &f) { f.Enabled = QStringLiteral("0"); }); }

void TGridFrame::ObvezenPopClick(QObject *Sender)
{
    const auto *item = qobject_cast<QAction *>(Sender);
    // The mark is read directly because the click has already set it to the wanted state. A newly
    // marked item means required, so EmptyAllowed becomes "0".
    const bool required = item && item->isChecked();
    ApplyFilterFlag([required](PFilterInfo &f) { f.EmptyAllowed = required ? QStringLiteral("0") : QStringLiteral("1"); });
}

void TGridFrame::RenameFilterPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    // The dialog starts with the present caption and returns the new one in the same variable;
    // cancelling leaves the filter as it was.
    QString name = f->Caption;
    if (!AskNewName(this, ::DoLocalize(974, QStringLiteral("Izberite novo ime za filter")),
                    ::DoLocalize(975, QStringLiteral("Naziv filtra:")), name))
        return;
    // Also without a layout in force: the caption list goes with the next layout save.
    Current_Diff_Caption->SetValue(f->FieldName, name);
    f->Caption = name;
    SetLayoutChanged(true);
    FilterPanelChanged();
}

void TGridFrame::TranslateFilterPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    PFilterInfo *f = FilterPopupFilter();
    if (!f)
        return;
    QString translated;
    try {
        // The translation goes where the caption in force comes from. Without a layout, or when
        // the layout has no caption of its own for the field, the view specification's row is
        // translated; otherwise the layout's entry is.
        if (Current_ksLayoutId == -1 || Current_Diff_Caption->Value(f->FieldName).isEmpty()) {
            translated = ksDM->DoTranslate(f->Caption, 3, QStringLiteral("Caption"), f->ksViewSpecId,
                                           ksDM->ksViewSpecCDS.get(), QString(), 1);
        } else {
            translated = ksDM->DoTranslate(f->Caption, 41, QStringLiteral("Diff_Caption"), Current_ksLayoutId,
                                           ksDM->ksLayoutCDS.get(), f->FieldName, 1);
            // The layout's caption list is kept in step with the translation, or a later layout
            // save would carry the old caption.
            Current_Diff_Caption->SetValue(f->FieldName, translated);
        }
    } catch (const EAbort &) {
        return; // refused or cancelled: the data module has said why
    }
    // Reached only after a successful translation, so a cancelled one leaves the old caption on
    // the button.
    f->Caption = translated;
    FilterPanelChanged();
}

void TGridFrame::ShowFilterViewSpecPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (PFilterInfo *f = FilterPopupFilter())
        OpenMetadataRow(3, f->ksViewSpecId);
}

// ---- the filter area's menu ----------------------------------------------------------------------------

void TGridFrame::PanelPopupPopup() { MenuItem(QStringLiteral("PanelShowFilterPup"))->setVisible(AdminLevel13()); }

void TGridFrame::ShowFilterPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    const auto text = ViewSpecText;
    QStringList captions, ids;
    // The callback runs with each row of the view in turn as the current one, which is why text
    // and FieldByName need no row argument. This first pass only collects; nothing is shown until
    // the user has chosen.
    ForEachViewSpecByDisplayLabel(Current_ksViewId, [&] {
        // Rows with the value 4 are never offered in the list.
        if (StrToIntDef(text("FilterVisible"), 0) == 4)
            return;
        const int id = specs->FieldByName(QStringLiteral("ksViewSpecId"))->AsInteger();
        const auto *filter = static_cast<PFilterInfo *>(FindFilterInfoByViewSpecId(Filters, id));
        if (ksDM->FilterJeVisible(filter, GetOwnerDDMode()))
            return;
        // A filter that holds a value, though hidden, is marked.
        QString caption = text("DisplayLabel");
        if (filter && !filter->Value().isEmpty())
            caption += QStringLiteral(" *");
        // Captions and ids are appended in pairs, so the same index in both lists means the same
        // filter.
        captions << PickListCaption(caption, text("Description"));
        ids << QString::number(id);
    });
    QStringList chosen;
    if (!AskCheckList(this, ::DoLocalize(310, QStringLiteral("Pokaži filtre")),
                      ::DoLocalize(311, QStringLiteral("V seznamu označite filtre, ki jih želite pokazati")), captions,
                      ids, chosen))
        return;
    for (const QString &idText : chosen) {
        const int id = StrToIntDef(idText, -1);
        auto *filter = static_cast<PFilterInfo *>(FindFilterInfoByViewSpecId(Filters, id));
        // A filter may exist only as a metadata row so far. The row must be made current before
        // ShowHiddenFilter, which reads its fields from there.
        if (!filter) {
            // A row gone from the cache ends it; the filters shown so far show at the next refresh.
            if (!kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(id)}))
                return;
            filter = ShowHiddenFilter(id);
        }
        // A filter just created carries its row's own visibility, which may be hidden, so the flag
        // is set for new and existing filters alike.
        if (filter)
            filter->Visible = QStringLiteral("1");
        SetLayoutChanged(true);
    }
    // The panel is laid out once, after all chosen filters have been switched on.
    FilterPanelChanged();
}

PFilterInfo *TGridFrame::ShowHiddenFilter(int ksViewSpecId)
{
    // The view-specification row is current; its field kind too, when it has one.
    const auto text = ViewSpecText;
    const int sfk = StrToIntDef(text("ksSfkId"), -1);
    // CreateFilter is told below not to locate anything, and it uses the field kind's row only if
    // that row matches the view specification. It has to be made current here, or masks and pick
    // lists of the kind would be missing.
    if (sfk != -1)
        ksDM->LocateSfk(sfk);
    // Get_AlreadyExists also reports where the existing filter came from, and CreateFilter decides
    // by this whether its value is taken over.
    int existingFrom = efNone;
    PFilterInfo *existing =
            Get_AlreadyExists(text("SQLFieldName"), text("FieldName"), text("FilterVisible"), true, existingFrom);
    // The start value is empty, so a value can come only from one kept under the field's alias or
    // from the existing filter.
    return CreateFilter(ksViewSpecId, false, FilterFPanel, QString(), QStringLiteral("0"), text("FilterVisible"),
                        text("FilterEnabled"), text("EmptyAllowed"), false, nullptr, existing, existingFrom,
                        TFilterOverrides());
}

void TGridFrame::FilterPanelChanged() { RefreshFilterPanel(); }
