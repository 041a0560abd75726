/*
 * Connects combo boxes to a data field, and adds a plain combo, a check list and a pair of buttons
 * that reorder a list. In the data combos a field change passes through DataChange to ShowText; a
 * user's choice or key asks the link for edit state and marks it modified, and the link later
 * fetches the text through TextToStore. Values runs parallel to the entries and holds what is
 * stored for each shown text. The showing flag is held while code changes the box, so
 * announcements from the data set do not undo the work in progress.
 */
#include "Client/controls/kDBComboBox.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/Sound.h"

#include <QCollator>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <numeric>

namespace {

// Sets a flag for the length of a block, also when an exception leaves it. It ends by writing
// false, not the earlier value, so two scopes on the same flag must not be nested: the inner one
// would end the protection of the outer.
struct FlagScope
{
    bool &flag;
    explicit FlagScope(bool &f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;
};

// The value entries and shown texts side by side: the sort marker joins and splits them.
const QString kValueMarker = QStringLiteral("/VL/");

} // namespace

QStringList SplitComboList(const QString &Text)
{
    // An empty text means no entries, whereas split would return one empty entry. Empty parts
    // inside are kept, so "a;;b" gives three and lists of keys and texts stay aligned by position.
    if (Text.isEmpty())
        return {};
    return Text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

// ---- TkDBComboBox ---------------------------------------------------------------------------------------

TkDBComboBox::TkDBComboBox(QWidget *parent)
    : QComboBox(parent)
    , dataLink(std::make_unique<TFieldDataLink>())
{
    setMaxVisibleItems(15);
    ApplyStyle();
    dataLink->OnDataChange = [this] { DataChange(); };
    dataLink->OnUpdateData = [this] {
        if (TField *f = dataLink->Field())
            f->SetText(TextToStore());
    };
    // The edit part accepts typing only while the data set is in edit state; keyPressEvent asks
    // for that state before it passes a key on.
    dataLink->OnEditingChange = [this] {
        if (lineEdit())
            lineEdit()->setReadOnly(!dataLink->Editing());
    };
    connect(this, &QComboBox::activated, this, [this](int index) { UserChose(index); });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { UpdateHint(); });
}

TkDBComboBox::~TkDBComboBox()
{
    // The handlers capture this and the link is destroyed only after this body, so none of them
    // may run from here on.
    dataLink->OnDataChange = nullptr;
    dataLink->OnUpdateData = nullptr;
    dataLink->OnEditingChange = nullptr;
}

QStringList TkDBComboBox::Items() const
{
    QStringList texts;
    texts.reserve(count());
    for (int i = 0; i < count(); ++i)
        texts.append(itemText(i));
    return texts;
}

void TkDBComboBox::SetItems(const QStringList &Texts)
{
    {
        FlagScope scope(showing);
        clear();
        addItems(Texts);
        setCurrentIndex(-1);
        shownIndex = -1;
    }
    // Must stand outside the block above: DataChange returns at once while showing is set, and the
    // field's value would not be selected in the new list.
    DataChange();
}

TDataSource *TkDBComboBox::DataSource() const { return dataLink->DataSource(); }
void TkDBComboBox::SetDataSource(TDataSource *Source) { dataLink->SetDataSource(Source); }
QString TkDBComboBox::DataField() const { return dataLink->FieldName(); }
void TkDBComboBox::SetDataField(const QString &Name) { dataLink->SetFieldName(Name); }
TField *TkDBComboBox::Field() const { return dataLink->Field(); }
bool TkDBComboBox::ReadOnly() const { return dataLink->ReadOnly; }

void TkDBComboBox::SetReadOnly(bool Value)
{
    dataLink->ReadOnly = Value;
    // Read-only borrows csSimple and leaves lastStyle alone, so turning it off brings back, for
    // example, csDropDownList.
    style = Value ? csSimple : lastStyle;
    ApplyStyle();
}

void TkDBComboBox::SetStyle(TComboBoxStyle Value)
{
    style = Value;
    if (Value != csSimple)
        lastStyle = Value;
    ApplyStyle();
}

void TkDBComboBox::ApplyStyle()
{
    // Read before setEditable, which discards the edit part together with its text when the style
    // becomes a pure list.
    const QString before = Text();
    {
        FlagScope scope(showing);
        setEditable(style != csDropDownList);
        // Switching to editable creates a new line edit, which starts out writable, so the
        // read-only state has to be applied again.
        if (lineEdit())
            lineEdit()->setReadOnly(!dataLink->Editing());
    }
    if (style == csDropDownList && currentIndex() < 0 && !before.isEmpty())
        DataChange(); // the edit part's text has no place without one: show the field again
}

QString TkDBComboBox::Text() const { return currentText(); }

void TkDBComboBox::ShowText(const QString &Value)
{
    if (Value == Text())
        return;
    FlagScope scope(showing);
    int index = -1;
    // csDropDown never looks the value up and shows it as plain text. The other styles search
    // Values, or the texts when there are none: with Values "1", "2" and texts "Open", "Closed",
    // the value "2" gives index 1 and shows "Closed".
    if (style != csDropDown) {
        if (!Value.isEmpty())
            index = Values.isEmpty() ? Items().indexOf(Value) : Values.indexOf(Value);
        if (style != csSimple)
            setUpdatesEnabled(false);
        setCurrentIndex(index);
        if (style != csSimple)
            setUpdatesEnabled(true);
        shownIndex = index;
    }
    // An unknown value is still readable where there is an edit part; the list styles show no
    // selection instead.
    if (index < 0 && (style == csDropDown || style == csSimple))
        setEditText(Value);
}

// The counterpart of ShowText. The edit styles store the text as it stands; the list styles store
// the value at the chosen index, so "Closed" at index 1 is stored as "2". No selection stores an
// empty text.
QString TkDBComboBox::TextToStore() const
{
    if (style == csDropDown || style == csSimple)
        return currentText();
    const int index = currentIndex();
    if (index < 0)
        return {};
    return Values.isEmpty() ? itemText(index) : Values.value(index);
}

void TkDBComboBox::DataChange()
{
    // While the list is open an announcement would move the selection under the user's hand;
    // hidePopup makes up for the skipped call.
    if (showing || (popupShown && style != csSimple))
        return;
    TField *f = dataLink->Field();
    ShowText(f ? f->DisplayText() : QString());
}

void TkDBComboBox::UpdateHint()
{
    const int index = currentIndex();
    setToolTip(index < 0 ? QString() : itemText(index));
}

bool TkDBComboBox::SelectedValue(QString &Value) const
{
    const int selected = currentIndex();
    // Checked against Values, not the entry count, because a list may have texts without values.
    // False tells the caller there is no selection to restore.
    if (selected < 0 || selected >= Values.size())
        return false;
    Value = Values.at(selected);
    return true;
}

void TkDBComboBox::SelectQuietly(int Index)
{
    FlagScope scope(showing);
    setCurrentIndex(Index);
    shownIndex = currentIndex();
}

void TkDBComboBox::ReplaceEntries(const QStringList &Texts, const QStringList &NewValues, bool Select,
                                  const QString &Value)
{
    FlagScope scope(showing);
    clear();
    addItems(Texts);
    Values = NewValues;
    // Values is replaced before this search, which is made in the new list. A value that is gone
    // gives -1, so nothing is selected rather than a neighbour.
    setCurrentIndex(Select ? Values.indexOf(Value) : -1);
    shownIndex = currentIndex();
}

void TkDBComboBox::DoSort()
{
    QString value;
    const bool remembered = SelectedValue(value);
    const QStringList texts = Items();
    QStringList joined;
    joined.reserve(Values.size());
    // Text and value are joined so that they travel together through the sort, and entries with
    // the same text are ordered by value.
    for (int i = 0; i < Values.size(); ++i)
        joined.append(texts.value(i) + kValueMarker + Values.at(i));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The collation keys are computed once per entry instead of at each comparison.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(joined.size());
    for (const QString &s : joined)
        keys.push_back(collator.sortKey(s));
    std::vector<int> order(joined.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    QStringList newTexts, newValues;
    newTexts.reserve(joined.size());
    newValues.reserve(joined.size());
    for (int i : order) {
        const QString &s = joined.at(i);
        // Takes the pair apart again: "Open/VL/2" has the marker at 4, giving the text "Open" and
        // the value "2" from position 8.
        const qsizetype at = s.indexOf(kValueMarker);
        newTexts.append(s.left(at));
        newValues.append(s.mid(at + kValueMarker.size()));
    }
    ReplaceEntries(newTexts, newValues, remembered, value);
}

void TkDBComboBox::UserChose(int Index)
{
    if (showing)
        return;
    if (dataLink->Field()) {
        bool edited = false;
        {
            // The data set entering edit state announces the record again; the user's choice stays.
            FlagScope scope(showing);
            edited = dataLink->Edit();
        }
        if (!edited) {
            // The box already shows the refused choice, so it goes back to shownIndex, the last
            // accepted entry. The base class's showPopup is called directly to reopen the list
            // without another attempt to edit.
            SelectQuietly(shownIndex);
            if (style != csSimple && isVisible())
                QComboBox::showPopup();
            return;
        }
        // Only marks the link as changed; the value itself is fetched later by OnUpdateData.
        dataLink->Modify();
    }
    shownIndex = Index;
    UpdateHint();
}

void TkDBComboBox::keyPressEvent(QKeyEvent *event)
{
    if (ReadOnly()) {
        event->accept(); // a read-only combo takes no key, silently
        return;
    }
    // Runs before the field is examined, so a derived combo can fill its list in time for this
    // very key.
    BeforeKey(event);
    if (TField *f = dataLink->Field()) {
        const int key = event->key();
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (key == Qt::Key_Escape) {
            // Drops the pending change and shows the field again. The event is accepted so that
            // Escape does not travel on to the parent, where it might close a dialog.
            dataLink->Reset();
            if (lineEdit())
                lineEdit()->selectAll();
            event->accept();
            return;
        }
        const QString text = event->text();
        const bool ctrl = mods & Qt::ControlModifier;
        // One printable character without Ctrl or Alt; Ctrl+V is not typed but is still counted
        // among the changing keys below.
        const bool typed = !ctrl && !(mods & Qt::AltModifier) && text.size() == 1 && text[0].unicode() >= 32;
        // The field is asked only about characters below 256. One above that, such as U+010D
        // (269), passes without this check.
        if (typed && text[0].unicode() < 256 && !f->IsValidChar(text[0])) {
            MessageBeep();
            event->accept();
            return;
        }
        // These count as changes because in a combo box such keys can move the selection, and with
        // it the value.
        const bool navigation = key == Qt::Key_Delete || key == Qt::Key_Up || key == Qt::Key_Down
            || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End
            || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        const bool changes = typed || navigation || key == Qt::Key_Backspace
            || (ctrl && (key == Qt::Key_V || key == Qt::Key_X));
        if (changes) {
            bool edited = false;
            {
                // Entering edit state announces the record again; the flag keeps that from
                // overwriting what the box shows.
                FlagScope scope(showing);
                edited = dataLink->Edit();
            }
            // Without edit state Up and Down would still move the selection in the base class, and
            // the box would differ from its field.
            if (!edited && (key == Qt::Key_Up || key == Qt::Key_Down)) {
                event->accept();
                return;
            }
        }
    }
    QComboBox::keyPressEvent(event);
    // Comes after the base class has handled the key, when the new text is in place. The test of
    // Editing leaves out keys for which edit state was refused.
    if (lineEdit() && dataLink->Field() && !showing && dataLink->Editing())
        dataLink->Modify();
}

void TkDBComboBox::showPopup()
{
    if (dataLink->Field()) {
        FlagScope scope(showing);
        // The answer is not needed here: the list may be looked through in any case, and UserChose
        // asks again when an entry is picked.
        dataLink->Edit();
    }
    popupShown = true;
    QComboBox::showPopup();
}

void TkDBComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // Cleared before DataChange, which would otherwise return early. During editing the field is
    // not shown again, so a choice not yet stored survives.
    popupShown = false;
    if (!dataLink->Editing())
        DataChange();
}

// Stores the pending text before the focus leaves. If that fails, the text is selected, the focus
// returns here and the same exception goes on to the caller, so true is returned only after a
// successful store.
bool TkDBComboBox::CanExit()
{
    if (dataLink->Field()) {
        try {
            dataLink->UpdateRecord();
        } catch (...) {
            if (lineEdit())
                lineEdit()->selectAll();
            SetFocusUnchecked(this);
            throw;
        }
    }
    update(); // the bevel is drawn again after the exit
    return true;
}

// ---- TkSQLDBComboBox ------------------------------------------------------------------------------------

TkSQLDBComboBox::TkSQLDBComboBox(QWidget *parent)
    : TkDBComboBox(parent)
{
}

void TkSQLDBComboBox::GetComboValues(QObject *)
{
    // The selection is remembered by value, not by index, because the callback may return the
    // entries in another order or number.
    QString value;
    const bool remembered = SelectedValue(value);
    QStringList texts, values;
    if (OnGetComboValues) {
        QString keys, aliases, shown, images;
        OnGetComboValues(this, ksProgtreeId, Original_ksProgtreeId, ksProgramModuleId, ksViewId, ksSfkId, ksViewSpecId,
                         ksScreenViewId, ksScreenViewLayoutId, ksLayoutId, LookupPrefixKey, LookupSQLFilterType, keys,
                         aliases, shown, images);
        values = SplitComboList(keys);
        texts = SplitComboList(shown);
    }
    // The empty entry goes into both lists; adding it to one alone would shift every value against
    // its text.
    if (AddEmptyRow) {
        values.prepend(QString());
        texts.prepend(QString());
    }
    ReplaceEntries(texts, values, remembered, value);
    UpdateHint();
    // Sorting comes last because DoSort works on the entries just put in place; it keeps the
    // selection itself.
    if (AlphaSort)
        DoSort();
}

void TkSQLDBComboBox::SetValue(const QString &setPrefixKey, const QString &setKeyValue, const QString &setAliasValue,
                               const QString &setTextValue, const QString &, bool KeyValueFound)
{
    LookupPrefixKey = setPrefixKey;
    if (KeyValueFound) {
        // A key that is not listed gets an entry of its own, so it can be shown before the list is
        // loaded. Alias "A1" and text "North" give "A1 - North"; with one of them empty the other
        // stands alone. The field is not written.
        if (!Values.contains(setKeyValue)) {
            const bool both = !setAliasValue.isEmpty() && !setTextValue.isEmpty();
            QStringList texts = Items();
            texts.append(setAliasValue + (both ? QStringLiteral(" - ") : QString()) + setTextValue);
            ReplaceEntries(texts, Values + QStringList{setKeyValue}, true, setKeyValue);
        } else {
            SelectQuietly(Values.indexOf(setKeyValue));
        }
    } else {
        SelectQuietly(-1);
    }
    UpdateHint();
}

void TkSQLDBComboBox::showPopup()
{
    // The list is fetched anew at each opening, and before the base method, so that the popup
    // opens with the current entries.
    GetComboValues(this);
    TkDBComboBox::showPopup();
}

void TkSQLDBComboBox::BeforeKey(QKeyEvent *event)
{
    const bool typed = !event->text().isEmpty() && event->text()[0].unicode() >= 32;
    // Lets typing or Down work in a box whose list has not been opened yet. Once there are values,
    // keys do not load them again.
    if (Values.isEmpty() && (typed || event->key() == Qt::Key_Down))
        GetComboValues(this);
}

// ---- TkComboBox -----------------------------------------------------------------------------------------

TkComboBox::TkComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setMaxVisibleItems(15);
}

void TkComboBox::focusOutEvent(QFocusEvent *event)
{
    if (HasBevel)
        update();
    QComboBox::focusOutEvent(event);
}

// ---- TkCheckListBox -------------------------------------------------------------------------------------

TkCheckListBox::TkCheckListBox(QWidget *parent)
    : QListWidget(parent)
{
}

void TkCheckListBox::AddItem(const QString &Text, const QString &Value, bool Checked)
{
    auto *item = new QListWidgetItem(Text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    // Each added entry gets its value at the same index; GetCheckedValues relies on this pairing.
    Values.append(Value);
}

bool TkCheckListBox::Checked(int Index) const
{
    // item returns null for an index outside the list, which counts as not checked.
    const QListWidgetItem *it = item(Index);
    return it && it->checkState() == Qt::Checked;
}

void TkCheckListBox::SetChecked(int Index, bool Value)
{
    if (QListWidgetItem *it = item(Index))
        it->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

QString TkCheckListBox::GetCheckedValues() const { return GetCheckedValues(QStringLiteral("\r\n")); }

QString TkCheckListBox::GetCheckedValues(const QString &Delimiter) const
{
    QString result;
    for (int i = 0; i < Values.size(); ++i) {
        if (!Checked(i))
            continue;
        // The delimiter goes between values, not after the last: with "1", "2", "3", the first and
        // third checked and ";" the result is "1;3".
        if (!result.isEmpty())
            result += Delimiter;
        result += Values.at(i);
    }
    return result;
}

// ---- TUpDownSortList ------------------------------------------------------------------------------------

TUpDownSortList::TUpDownSortList(QWidget *parent)
    : QWidget(parent)
    , upButton(new QToolButton(this))
    , downButton(new QToolButton(this))
{
    upButton->setArrowType(Qt::UpArrow);
    downButton->setArrowType(Qt::DownArrow);
    upButton->setObjectName(QStringLiteral("UpButton"));
    downButton->setObjectName(QStringLiteral("DownButton"));
    connect(upButton, &QToolButton::clicked, this, [this] { Click(btNext); });
    connect(downButton, &QToolButton::clicked, this, [this] { Click(btPrev); });
    resize(18, 36);
}

void TUpDownSortList::SetAssociate(QListWidget *List)
{
    // The former list must lose the filter, or its moves and resizes would still reach this
    // object.
    if (associate)
        associate->removeEventFilter(this);
    associate = List;
    if (associate) {
        associate->installEventFilter(this);
        PlaceBesideAssociate();
    }
}

void TUpDownSortList::Click(TUDBtnType Button)
{
    try {
        if (associate) {
            const int p = associate->currentRow();
            // btNext is the up button and leads towards row 0: from row 2 it goes to 1, while
            // btPrev goes to 3. With no current row (-1) neither move is allowed.
            const int target = Button == btNext ? p - 1 : p + 1;
            const bool can = Button == btNext ? p > 0 : (p >= 0 && p < associate->count() - 1);
            if (can) {
                // A taken item keeps its check state; the check list's value moves beside it.
                QListWidgetItem *item = associate->takeItem(p);
                // The target is valid after the removal too: moving row 1 of three down leaves two
                // items, and inserting at 2 appends.
                associate->insertItem(target, item);
                if (auto *checkList = dynamic_cast<TkCheckListBox *>(associate)) {
                    if (p < checkList->Values.size() && target < checkList->Values.size())
                        checkList->Values.move(p, target);
                }
                // Taking the item out changes the current row, so it is set again; repeated clicks
                // then keep moving the same entry.
                associate->setCurrentRow(target);
            }
        }
    } catch (const std::exception &e) {
        // The list stays usable as it is; the move is only a convenience.
        qWarning() << "Moving the entry failed:" << e.what();
    }
    // Called even when nothing was moved, for instance at the end of the list or without an
    // associate.
    if (OnClick)
        OnClick(this, Button);
}

void TUpDownSortList::PlaceBesideAssociate()
{
    // The geometry of a widget is given in its parent's coordinates, so the two can be lined up
    // only under the same parent.
    if (!associate || associate->parentWidget() != parentWidget())
        return;
    const QRect r = associate->geometry();
    const QRect target(r.right() + 1, r.top(), width(), r.height());
    // paintEvent calls this method as well; setting the geometry only when it differs keeps
    // painting from causing further layout.
    if (geometry() != target)
        setGeometry(target);
    const int half = height() / 2;
    upButton->setGeometry(0, 0, width(), half);
    // The lower button takes the remainder, so an odd height is filled: 35 is split into 17 and
    // 18.
    downButton->setGeometry(0, half, width(), height() - half);
}

bool TUpDownSortList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == associate && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        PlaceBesideAssociate();
    // The event is only observed here; the list still receives it.
    return QWidget::eventFilter(watched, event);
}

void TUpDownSortList::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    PlaceBesideAssociate();
}
