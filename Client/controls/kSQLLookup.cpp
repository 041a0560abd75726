/*
 * Lets the user type a key or alias, or pick one, and shows the description that belongs to it
 * beside or below the key edit. Lookup is the centre: it asks the owner through OnGetLookupValue,
 * stores key, alias, description and image index, and marks a miss with the key "-1". RememberOld
 * keeps the key and text as they stood, and EditExit compares against them when the focus leaves,
 * looks up a changed value and writes the resulting key into the bound field. An exception on that
 * path refuses the exit. RepositionComps derives the whole layout, including the control's fixed
 * size, from the length and visibility settings, and runs after changes and before painting.
 */
#include "Client/controls/kSQLLookup.h"

#include "Client/controls/kMaskEdit.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/ImageList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

namespace {

// Shared by the drop-down and the custom action button. The keys it names are the ones KeyDown
// handles, so the two must change together.
const QString DropDownHint = QStringLiteral("Izbor iz seznama (*, F2)");

// A key field whose values are numbers: its name ends in "ID" (a workstation's "WSID" is a text).
bool IsIdField(const QString &name)
{
    const QString upper = name.toUpper();
    return upper.endsWith(QLatin1String("ID")) && upper != QLatin1String("WSID");
}

// Changes the Base role on a copy of the palette, so the widget's other colours stay as they were.
void SetBaseColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

// A widget without a parent answers with its own window colour.
QColor ParentColor(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return (parent ? parent : widget)->palette().color(QPalette::Window);
}

// Right and Bottom give the first pixel past the widget, unlike QRect::right(), which is one less.
// A neighbour moved to Right(w) therefore touches w without overlapping it.
int Right(const QWidget *w) { return w->x() + w->width(); }
int Bottom(const QWidget *w) { return w->y() + w->height(); }

} // namespace

TkSQLLookup::TkSQLLookup(QWidget *parent) : QWidget(parent), dataLink(std::make_unique<TFieldDataLink>())
{
    if (parent) {
        // Measured in the window's font, not the control's own: "W" sizes the key edit and "0" the
        // description, so a key of wide letters still fits.
        const QFontMetrics metrics(parent->window()->font());
        AvgLetterWidth = metrics.horizontalAdvance(QLatin1Char('0'));
        MaxLetterWidth = metrics.horizontalAdvance(QLatin1Char('W'));
    }

    // The key edit comes first because the description edit and the buttons below take their top
    // and height from it.
    KeyEdit = new TkMaskEdit(this);
    KeyEdit->move(0, 0);
    KeyEdit->setFocusPolicy(Qt::StrongFocus);
    KeyEdit->resize(KeyEdit->width(), KeyEdit->sizeHint().height());
    KeyEdit->OnEnter = [this] {
        // The focus comes back after a refused exit, or from another window: no new entry.
        if (entered)
            return;
        // Set before EditEnter, so focus returning while the OnEnter handler runs does not count
        // as a second entry.
        entered = true;
        EditEnter(KeyEdit);
    };
    KeyEdit->OnExit = [this] { return KeyEditExit(); };
    KeyEdit->OnKeyDown = [this](QKeyEvent *event) { return KeyDown(event); };
    KeyEdit->OnKeyUp = [this](QKeyEvent *event) { return KeyUp(event); };
    KeyEdit->OnClick = [this] {
        if (OnClick)
            OnClick(this);
    };
    // Focus given to the look-up as a whole lands in the key edit, the one child that takes part
    // in entry and exit.
    setFocusProxy(KeyEdit);

    TextEdit = new QLineEdit(this);
    TextEdit->setGeometry(0, KeyEdit->y(), TextEdit->width(), KeyEdit->height());
    TextEdit->setReadOnly(true);
    TextEdit->setFocusPolicy(Qt::NoFocus);
    SetBaseColor(TextEdit, ParentColor(this));

    const int height = KeyEdit->height();
    // Button and glyph sizes follow the key edit's height: at 21 pixels the button is 18 wide and
    // 21 high, with a 14 pixel glyph.
    auto makeButton = [&](const char *glyph, const QString &hint) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        // A click must not take the focus from the key edit: EditButtonClick tests for that focus
        // to decide whether an exit has to be run first.
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(hint);
        button->setGeometry(0, KeyEdit->y(), height - 3, height);
        button->setIcon(QIcon(Glyph(QString::fromLatin1(glyph), height - 7)));
        return button;
    };
    EditButton = makeButton("ED", QStringLiteral("Uredi zapis (F4)"));
    DropDownButton = makeButton("DD", DropDownHint);
    CustomActionButton = makeButton("CA", DropDownHint);
    CustomActionButton->hide();
    connect(EditButton, &QToolButton::clicked, this, [this] { EditButtonClick(); });
    connect(DropDownButton, &QToolButton::clicked, this, [this] { DropDownButtonClick(); });
    RepositionComps();
}

TkSQLLookup::~TkSQLLookup() = default;

// ---- values -------------------------------------------------------------------------------------------------

QString TkSQLLookup::Text() const { return KeyEdit->EditText(); }

QString TkSQLLookup::GetCurrentValue() const { return KeyEdit->Text(); }

// Changes the edit only. KeyValue and the remembered text stay, so an exit that compares by text
// sees a change and looks it up.
void TkSQLLookup::SetEditText(const QString &Value) { KeyEdit->SetText(Value); }

void TkSQLLookup::ShowKey(const QString &Text)
{
    KeyEdit->SetText(Text);
    KeyEdit->setToolTip(Text);
}

void TkSQLLookup::ShowDescription(const QString &Text)
{
    // GetDisplayText reads this copy rather than the edit.
    TextValue = Text;
    TextEdit->setText(Text);
    TextEdit->setToolTip(Text);
}

// Both are kept because EditExit compares either the key or the text, depending on
// UseKeyValueOnExit.
void TkSQLLookup::RememberOld()
{
    oldKey = KeyValue;
    oldText = KeyEdit->Text();
}

// Ends in one of three states: found, with KeyValue set; missed, with KeyValue "-1" and the
// searched text still shown; or, for an empty search, everything empty. The last also returns
// false, so callers tell it from a miss by the search text.
bool TkSQLLookup::Lookup(const QString &SearchText, bool SearchOnAlias)
{
    // Cleared before the handler is called, which receives these members to fill: values it leaves
    // alone then read as a miss, not as the previous record.
    keyValueOk = false;
    KeyValue.clear();
    AliasValue.clear();
    ImageIndexValue.clear();
    ShowDescription(QString());
    bool found = false;
    if (SearchText.isEmpty()) {
        ShowKey(QString());
    } else {
        const QString searched = SearchOnAlias ? LookupAliasField : LookupKeyField;
        QString description;
        // Any text is accepted as its own key and description here, without asking the handler.
        if (KeyValueNotAlwaysExists) {
            found = true;
            description = SearchText;
            KeyValue = SearchText;
        } else if (IsIdField(searched) && StrToIntDef(SearchText, -1) == -1) {
            // Not a number for a numeric key: nothing to ask for ("-1" itself included).
            found = false;
        } else {
            if (OnGetLookupValue)
                OnGetLookupValue(parent(), this, ksProgtreeId, Original_ksProgtreeId, ksProgramModuleId, ksViewId,
                                 ksSfkId, ksViewSpecId, ksScreenViewId, ksScreenViewLayoutId, ksLayoutId,
                                 LookupPrefixKey, LookupSQLFilterType, SearchText, SearchOnAlias, HistoryDateValue,
                                 KeyValue, AliasValue, description, ImageIndexValue);
            // An empty key and "-1" both mean not found. Without a handler KeyValue is still
            // empty, so that is a miss too.
            found = !KeyValue.isEmpty() && KeyValue != QLatin1String("-1");
        }
        // Shown for a miss as well, so a description supplied by the handler appears even when no
        // key was found.
        ShowDescription(description);
        if (found) {
            keyValueOk = true;
            ShowKey(LookupAliasField.isEmpty() ? KeyValue : AliasValue);
        } else {
            ShowKey(SearchText);
            // Not left empty: EditExit looks up again when text stands beside an empty key, so
            // "-1" keeps an unchanged miss from being asked for at each exit.
            KeyValue = QStringLiteral("-1");
            AliasValue = SearchText;
            ImageIndexValue.clear();
        }
    }
    // A hidden key does not stay readable in the edit.
    if (KeyEdit->echoMode() == QLineEdit::Password && !KeyEdit->EditText().isEmpty())
        KeyEdit->SetText(QString(KeyEdit->EditText().size(), QLatin1Char('*')));
    // Comes after the masking above, so the stars become the remembered text and leaving the edit
    // untouched is not taken for a change.
    RememberOld();
    RepositionComps();
    return found;
}

// Bound, it takes the key from the field; unbound, it repeats the look-up for its own KeyValue. A
// data source without a data set leaves everything as it is.
void TkSQLLookup::DoRefresh()
{
    QString value = KeyValue;
    if (TDataSource *source = DataSource()) {
        TDataSet *dataSet = source->DataSet();
        if (!dataSet)
            return;
        value = dataSet->FieldByName(DataField())->AsString();
    }
    // Searched by key even when an alias field is set, since the field holds the key: EditExit
    // writes KeyValue there, not the alias.
    Lookup(value, false);
}

// Takes values the caller already has, without calling OnGetLookupValue. The prefix key is stored
// whether or not the record was found.
void TkSQLLookup::SetValues(const QString &setPrefixKey, const QString &setKeyValue, const QString &setAliasValue,
                            const QString &setTextValue, const QString &setImageIndexValue, bool KeyValueFound)
{
    LookupPrefixKey = setPrefixKey;
    if (KeyValueFound) {
        KeyValue = setKeyValue;
        AliasValue = setAliasValue;
        ImageIndexValue = setImageIndexValue;
        ShowDescription(setTextValue);
        ShowKey(LookupAliasField.isEmpty() ? KeyValue : AliasValue);
        keyValueOk = true;
    } else {
        // Separates clearing from a miss: with neither key nor alias the description is blanked,
        // while a miss keeps the caller's text.
        const bool nothing = setKeyValue.isEmpty() && setAliasValue.isEmpty();
        KeyValue = QStringLiteral("-1");
        AliasValue.clear();
        ImageIndexValue.clear();
        ShowDescription(nothing ? QString() : setTextValue);
        // Shows what was searched for, the alias before the key, although KeyValue itself is now
        // "-1".
        ShowKey(setAliasValue.isEmpty() ? setKeyValue : setAliasValue);
    }
    // Values set from code become the new baseline, so the next exit does not treat them as typed
    // by the user.
    RememberOld();
    RepositionComps();
}

// Goes through the not-found branch: the edits are emptied and the prefix key is kept, but
// KeyValue becomes "-1", not empty as after Lookup with an empty text.
void TkSQLLookup::ClearValues() { SetValues(LookupPrefixKey, QString(), QString(), QString(), QString(), false); }

// Joins the parts that have a length other than 0 and are not blank: key "12" and text "Bolt" give
// "12 - Bolt", and with KeyLength 0 just "Bolt".
QString TkSQLLookup::GetDisplayText() const
{
    const QString key = KeyLength != 0 ? Text().trimmed() : QString();
    const QString text = TextLength != 0 ? TextValue.trimmed() : QString();
    if (text.isEmpty())
        return key;
    if (key.isEmpty())
        return text;
    return key + QStringLiteral(" - ") + text;
}

// ---- entry and exit -----------------------------------------------------------------------------------------

void TkSQLLookup::EditEnter(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (OnEnter)
        OnEnter(this);
    // Taken after the OnEnter handler, so whatever it sets belongs to the starting state and not
    // to the user's change.
    RememberOld();
}

bool TkSQLLookup::KeyEditExit()
{
    // An exception from the look-up or the handlers keeps the focus in the key edit (the exit veto).
    EditExit(KeyEdit);
    // Reached only when EditExit did not throw. After a refused exit the flag stays set, and the
    // returning focus does not run EditEnter again.
    entered = false;
    return true;
}

// Decides whether the value changed since entry, looks it up, stores the key in the bound field
// and then calls OnExit. If the look-up throws, neither the field nor OnExit is reached.
void TkSQLLookup::EditExit(QObject *Sender)
{
    Q_UNUSED(Sender);
    QString oldValue, newValue;
    bool byAlias = false;
    // With this flag the key set from code is what counts and is looked up as a key. Otherwise it
    // is the typed text, which is an alias when an alias field is set.
    if (UseKeyValueOnExit) {
        oldValue = oldKey;
        newValue = KeyValue;
    } else {
        oldValue = oldText;
        newValue = KeyEdit->Text();
        byAlias = !LookupAliasField.isEmpty();
    }
    // Besides a change, text standing beside an empty key is looked up: it has not been resolved
    // yet. With AutoLookup off, neither the look-up nor the field write happens.
    const bool lookUp = AutoLookup && (newValue != oldValue || (!KeyValueNotAlwaysExists && KeyValue.isEmpty() &&
                                                                !newValue.isEmpty()));
    if (lookUp) {
        const bool found = Lookup(newValue, byAlias);
        if (TDataSource *source = DataSource(); source && source->DataSet()) {
            TDataSet *dataSet = source->DataSet();
            // The data set must be in edit or insert state before the field is assigned.
            if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
                dataSet->Edit();
            // The field gets the key on a hit, "-1" for text that was not found, and an empty
            // value when the user emptied the edit.
            TField *field = dataSet->FieldByName(DataField());
            if (found)
                field->SetAsString(KeyValue);
            else if (!newValue.isEmpty())
                field->SetAsString(QStringLiteral("-1"));
            else
                field->SetAsString(QString());
        }
    }
    // Called after the field is written, so the handler sees the new value.
    if (OnExit)
        OnExit(this);
    // Repeated after the handler, which may have changed the key or text, and needed when no
    // look-up ran. The flag below holds for one exit only.
    RememberOld();
    UseKeyValueOnExit = false;
}

// ---- focus, buttons, keys -------------------------------------------------------------------------------------

void TkSQLLookup::SetFocus()
{
    if (KeyEdit->isEnabled() && KeyEdit->isVisible())
        KeyEdit->setFocus(Qt::OtherFocusReason);
}

bool TkSQLLookup::Focused() const { return KeyEdit->hasFocus(); }

void TkSQLLookup::DoSelectPrevious() { focusPreviousChild(); }

void TkSQLLookup::EditButtonClick()
{
    // The button takes no focus, so a click during typing finds the key edit still focused and its
    // value not yet looked up.
    if (KeyEdit->hasFocus()) {
        // Make the key edit's exit happen (its look-up writes the field) before the record opens.
        QPointer<QWidget> active = QApplication::focusWidget();
        // The focus is parked on TestExitControl if one is set, else on the parent; moving it
        // there is what triggers the exit.
        QWidget *park = TestExitControl ? TestExitControl.data() : parentWidget();
        bool moved = false;
        try {
            moved = park && MoveFocusChecked(park);
        } catch (...) {
            // The exit refused with an error: shown as any control's error, and the record stays closed.
            ReportUiError(std::current_exception());
        }
        // A refused exit stops here, so OnEdit does not run on a value that was not accepted.
        if (!moved)
            return;
        // The exit has already run, so the focus goes back without another check. The QPointer
        // covers a widget deleted by a handler meanwhile.
        if (active && active->isEnabled() && active->isVisible())
            SetFocusUnchecked(active);
    } else {
        SetFocus();
    }
    // Tested again because the focus may not have come back, for example when the key edit was
    // disabled during the exit.
    if (KeyEdit->hasFocus() && OnEdit)
        OnEdit(this);
}

// The focus goes in first, so EditEnter has remembered the old values before OnDropDown can change
// them. If the key edit cannot take the focus, the list stays closed.
void TkSQLLookup::DropDownButtonClick()
{
    if (!KeyEdit->hasFocus())
        SetFocus();
    if (KeyEdit->hasFocus() && OnDropDown)
        OnDropDown(this);
}

// Returns true even for a hidden or disabled button, so the key press counts as handled and does
// not reach the edit.
bool TkSQLLookup::ClickIfUsable(QToolButton *Button)
{
    if (!Button->isHidden() && Button->isEnabled())
        Button->click();
    return true;
}

bool TkSQLLookup::KeyDown(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad flag is dropped here, while the test for "*" below reads the event's own
    // modifiers because it needs that flag.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return true;
    // The keypad's "*" opens the list and is not typed; it is not handed on as Backspace either, which
    // would take a character off the value just picked.
    if (key == Qt::Key_Down || key == Qt::Key_F2 ||
        (key == Qt::Key_Asterisk && (event->modifiers() & Qt::KeypadModifier)))
        return ClickIfUsable(DropDownButton);
    // With Shift, Ctrl or Alt the key is left alone, so Alt+F4 can still close the window.
    if (key == Qt::Key_F4 && !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return ClickIfUsable(EditButton);
    // A typed "*" is swallowed: the list key is never part of a key.
    return event->text() == QLatin1String("*");
}

// Acts only after Delete on a single selected character in a masked edit, and then places the
// caret relative to where that character stood. Other releases are passed on.
bool TkSQLLookup::KeyUp(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Delete || KeyEdit->DeleteSelLength != 1 || !KeyEdit->IsMasked())
        return false;
    KeyEdit->SelectAfter(KeyEdit->DeleteSelStart);
    return true;
}

// ---- settings ---------------------------------------------------------------------------------------------------

bool TkSQLLookup::EditButtonVisible() const { return !EditButton->isHidden(); }

void TkSQLLookup::SetEditButtonVisible(bool Value)
{
    EditButton->setVisible(Value);
    RepositionComps();
}

// isHidden tells the button's own setting; isVisible would be false for as long as the window is
// not shown.
bool TkSQLLookup::DropDownButtonVisible() const { return !DropDownButton->isHidden(); }

void TkSQLLookup::SetDropDownButtonVisible(bool Value)
{
    DropDownButton->setVisible(Value);
    RepositionComps();
}

// The value "*" is not passed on as a mask but switches the key edit to password display, which
// also disables the list button.
void TkSQLLookup::SetEditMask(const QString &Value)
{
    editMask = Value;
    if (Value == QLatin1String("*"))
        KeyEdit->setEchoMode(QLineEdit::Password);
    else
        KeyEdit->SetEditMask(Value);
    UpdateDropDownEnabled();
}

int TkSQLLookup::MaxLength() const { return KeyEdit->maxLength(); }

// Zero or less means no limit of its own: 32767 is QLineEdit's default.
void TkSQLLookup::SetMaxLength(int Value) { KeyEdit->setMaxLength(Value > 0 ? Value : 32767); }

// Depends on both the read-only flag and the echo mode, so it has to run after either changes.
void TkSQLLookup::UpdateDropDownEnabled()
{
    DropDownButton->setEnabled(!readOnly && KeyEdit->echoMode() != QLineEdit::Password);
}

void TkSQLLookup::SetReadOnly(bool Value)
{
    readOnly = Value;
    KeyEdit->setReadOnly(Value);
    // A read-only key is skipped by Tab but can still be clicked, for instance to select and copy
    // it.
    KeyEdit->setFocusPolicy(Value ? Qt::ClickFocus : Qt::StrongFocus);
    SetBaseColor(KeyEdit, Value ? ParentColor(this) : ColorToQColor(lookupColor));
    UpdateDropDownEnabled();
}

// Takes 32 off each channel, stopping at 0. Red is the lowest byte: 0xFFFF10 has red 16, green 255
// and blue 255, and becomes 0xDFDF00.
TColor TkSQLLookup::DarkerColor(TColor Color)
{
    const TColor rgb = ColorToRGB(Color);
    const int r = std::max(0, int(rgb & 0xFF) - 32);
    const int g = std::max(0, int((rgb >> 8) & 0xFF) - 32);
    const int b = std::max(0, int((rgb >> 16) & 0xFF) - 32);
    return TColor(r | (g << 8) | (b << 16));
}

void TkSQLLookup::SetlkpColor(TColor Value)
{
    lookupColor = Value;
    SetBaseColor(KeyEdit, ColorToQColor(Value));
    // Beside a visible key the description blends into the parent. Without one it stands in for
    // the key edit and gets a darker shade of the look-up colour.
    if (!KeyEdit->isHidden() && KeyEdit->width() > 0)
        SetBaseColor(TextEdit, ParentColor(this));
    else
        SetBaseColor(TextEdit, ColorToQColor(DarkerColor(Value)));
}

// ---- binding ------------------------------------------------------------------------------------------------------

TDataSource *TkSQLLookup::DataSource() const { return dataLink->DataSource(); }

void TkSQLLookup::SetDataSource(TDataSource *Value) { dataLink->SetDataSource(Value); }

QString TkSQLLookup::DataField() const { return dataLink->FieldName(); }

void TkSQLLookup::SetDataField(const QString &Value) { dataLink->SetFieldName(Value); }

TField *TkSQLLookup::Field() const { return dataLink->Field(); }

// ---- layout and painting ------------------------------------------------------------------------------------------

void TkSQLLookup::RepositionComps()
{
    // Places the parts from left to right: custom action button, key, image, description, edit
    // button, list button. With KeyLength 5, "W" 11 wide, TextLength 20 and "0" 7 wide, an image
    // and no custom button, the key ends at 55, the description runs from 77 to 217 and the edit
    // button starts at 217.
    const int keyHeight = KeyEdit->height();
    EditButton->resize(EditButton->width(), keyHeight);
    DropDownButton->resize(DropDownButton->width(), keyHeight);

    const bool textVisible = !LookupCaptionFields.isEmpty() && TextLength > 0;
    TextEdit->setVisible(textVisible);
    CustomActionButton->setVisible(CustomActionButtonVisible);
    int keyLeft = 0;
    if (CustomActionButtonVisible) {
        CustomActionButton->setGeometry(0, KeyEdit->y(), CustomActionButton->width(), keyHeight);
        keyLeft = Right(CustomActionButton);
    }
    // Width kept free for the image; paintEvent uses the same two numbers to fill that strip.
    const int room = textVisible ? 22 : 20;
    const bool hasImage = !LookupImageIndexField.isEmpty();
    KeyEdit->setGeometry(keyLeft, KeyEdit->y(), std::max(0, KeyLength * MaxLetterWidth), keyHeight);

    const int textWidth = std::max(0, TextLength * AvgLetterWidth);
    if (TwoRowStyle)
        TextEdit->setGeometry(KeyEdit->x(), Bottom(KeyEdit) + 2, textWidth, keyHeight);
    else if (KeyEdit->width() == 0)
        TextEdit->setGeometry(KeyEdit->x(), KeyEdit->y(), textWidth, keyHeight);
    else
        TextEdit->setGeometry(Right(KeyEdit) + (hasImage ? room : 2), KeyEdit->y(), textWidth, keyHeight);

    // The buttons follow the description only when it shares the key's row; otherwise they follow
    // the key and its image.
    const int editLeft = textVisible && !TwoRowStyle ? Right(TextEdit) : Right(KeyEdit) + (hasImage ? room : 0);
    EditButton->move(editLeft, KeyEdit->y());
    // A hidden edit button leaves no gap: the list button takes its place.
    DropDownButton->move(!EditButton->isHidden() ? Right(EditButton) : EditButton->x(), KeyEdit->y());

    int buttonsRight = EditButton->x();
    if (!DropDownButton->isHidden())
        buttonsRight = Right(DropDownButton);
    else if (!EditButton->isHidden())
        buttonsRight = Right(EditButton);
    QSize size(buttonsRight, keyHeight);
    if (TwoRowStyle)
        size = QSize(std::max(Right(TextEdit), buttonsRight), textVisible ? Bottom(TextEdit) : keyHeight);
    // Set only on a real change, because this also runs from paintEvent, where resizing each time
    // would keep asking for new layout and painting.
    if (minimumSize() != size || maximumSize() != size)
        setFixedSize(size);
}

void TkSQLLookup::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    // Settings changed without a layout call of their own take effect here, and the image position
    // below relies on the edits being in place.
    RepositionComps();
    if (LookupImageIndexField.isEmpty() || !parentWidget() || !Images)
        return;
    const int room = TextEdit->isHidden() ? 20 : 22;
    QPainter painter(this);
    painter.fillRect(QRect(Right(KeyEdit), KeyEdit->y(), room, KeyEdit->height()), palette().color(QPalette::Window));
    // An empty or non-numeric index becomes -1, and a null pixmap leaves just the cleared strip.
    const QPixmap image = Images->Pixmap(StrToIntDef(ImageIndexValue, -1));
    if (!image.isNull())
        painter.drawPixmap(Right(KeyEdit) + 2, KeyEdit->y() + (KeyEdit->height() - Images->Height()) / 2, image);
}

// Draws in fractions of the size, so the glyph scales with the button. Names other than "DD" and
// "ED" get the bolt.
QPixmap TkSQLLookup::Glyph(const QString &Name, int Size)
{
    const int s = std::max(Size, 8);
    QPixmap pixmap(s, s);
    // A new QPixmap has undefined content, so it must be filled before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x30, 0x30);
    if (Name == QLatin1String("DD")) {
        // a list arrow over a line
        QPainterPath arrow;
        arrow.moveTo(s * 0.2, s * 0.35);
        arrow.lineTo(s * 0.8, s * 0.35);
        arrow.lineTo(s * 0.5, s * 0.7);
        arrow.closeSubpath();
        painter.fillPath(arrow, ink);
        // The line is at least one pixel thick: at size 8 the fraction gives only 0.64.
        painter.fillRect(QRectF(s * 0.2, s * 0.8, s * 0.6, std::max(1.0, s * 0.08)), ink);
    } else if (Name == QLatin1String("ED")) {
        // a record sheet with its lines
        painter.setPen(QPen(ink, 1));
        painter.setBrush(QColor(0xFF, 0xFF, 0xF0));
        painter.drawRect(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.8));
        for (double y : {0.3, 0.5, 0.7})
            painter.drawLine(QPointF(s * 0.32, s * y), QPointF(s * 0.68, s * y));
    } else {
        // an action: a small lightning bolt
        QPainterPath bolt;
        bolt.moveTo(s * 0.55, s * 0.05);
        bolt.lineTo(s * 0.25, s * 0.55);
        bolt.lineTo(s * 0.5, s * 0.55);
        bolt.lineTo(s * 0.4, s * 0.95);
        bolt.lineTo(s * 0.78, s * 0.4);
        bolt.lineTo(s * 0.52, s * 0.4);
        bolt.closeSubpath();
        painter.fillPath(bolt, QColor(0xD0, 0x90, 0x10));
    }
    return pixmap;
}
