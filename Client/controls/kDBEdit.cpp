/*
 * Adapts a masked, data-bound line edit to text and number fields. Handlers set in the constructor
 * move the text between field and edit, and the number rules apply only while the bound field is a
 * float or currency field. Key presses are filtered first, each text change then passes through
 * the decimals limit, and the range is checked on leaving, before the record is written. Two small
 * states link the events: the selection length noted at a Delete press is used at its release, and
 * the click flag lasts until a successful exit.
 */
#include "Client/controls/kDBEdit.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBControlLink.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// The bound itself is refused too: 99999999999999 passes, 100000000000000 does not. The messages
// are built from the same constant.
constexpr double kNumberLimit = 1e14;

// A typed number as the field would read it: thousand separators dropped, the user's decimal separator.
bool ReadTypedNumber(const QString &text, double &value)
{
    QString t = text.trimmed();
    t.remove(FormatSettings().ThousandSeparator);
    return !t.isEmpty() && TryStrToFloat(t, value);
}

} // namespace

QString ValueBelowMaximumText()
{
    return LocalizeText(1578, QStringLiteral("Vrednost mora biti manjša od %s1%."), {FormatFloat(QStringLiteral("#,##0"), kNumberLimit)});
}

QString ValueAboveMinimumText()
{
    return LocalizeText(kValueAboveMinimumTextId, QStringLiteral("Vrednost mora biti večja od %s1%."),
                        {FormatFloat(QStringLiteral("#,##0"), -kNumberLimit)});
}

TkDBEdit::TkDBEdit(QWidget *parent)
    : TDBMaskEdit(parent)
{
    DataLink().OnShowField = [this](TField *f) { SetText(f->Text()); };
    DataLink().OnClear = [this] { SetText(QString()); };
    // A number shown in an edit format with thousand separators is written without them, so that it
    // reads back.
    DataLink().OnWriteField = [this](TField *f) {
        QString t = Text();
        if (IsFloatField())
            t.remove(FormatSettings().ThousandSeparator);
        f->SetText(t);
    };
    // Connected to textChanged and not to the keys, so that pasted text is limited as well.
    connect(this, &QLineEdit::textChanged, this, [this] { LimitDecimals(); });
}

TkDBEdit::~TkDBEdit() = default;

bool TkDBEdit::IsFloatField() const
{
    // False without a field, so callers may use Field() without a null check once this is true.
    const TField *f = Field();
    return f && (f->DataType() == ftFloat || f->DataType() == ftCurrency);
}

void TkDBEdit::LimitDecimals()
{
    if (!IsFloatField())
        return;
    const auto *f = static_cast<const TNumericField *>(Field());
    const TDataSetState state = f->DataSet()->State();
    if (f->EditFormat.isEmpty() || (state != dsEdit && state != dsInsert))
        return;
    // Only the first section of the format counts: "#,##0.00;-#,##0.00" gives "#,##0.00", where
    // the point is at 5 of 8 characters, so 2 decimals are allowed. A format without a point
    // allows none.
    const QString format = f->EditFormat.section(QLatin1Char(';'), 0, 0);
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const qsizetype allowed = point < 0 ? 0 : format.size() - point - 1;
    const QString t = text();
    const qsizetype sep = t.indexOf(FormatSettings().DecimalSeparator);
    if (sep < 0 || t.size() - sep - 1 <= allowed)
        return;
    // setText emits textChanged, so this method runs again inside the call and cuts one character
    // per round until the rest fits: with 2 decimals "1,2345" becomes "1,234", then "1,23".
    setText(t.left(t.size() - 1));
    MessageBeep();
    setCursorPosition(int(text().size()));
}

void TkDBEdit::mouseReleaseEvent(QMouseEvent *event)
{
    TDBMaskEdit::mouseReleaseEvent(event);
    // Selecting comes after the base class has handled the click, so that its cursor placement
    // does not undo the selection.
    if (text().trimmed().isEmpty()) {
        selectAll();
    } else if (AutoSelectOnClick && !alreadyClicked) {
        selectAll();
        alreadyClicked = true;
    }
}

void TkDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // dropped silently
        return;
    }
    // Noted before the base class deletes the selection; keyReleaseEvent needs the length from
    // before.
    if (event->key() == Qt::Key_Delete)
        oldSelLength = int(selectedText().size());
    if (IsFloatField() && event->text().size() == 1) {
        const QChar c = event->text().at(0);
        if (c == QLatin1Char('e') || c == QLatin1Char('E')
            || (c == FormatSettings().DecimalSeparator && text().contains(c))) {
            MessageBeep();
            event->accept();
            return;
        }
    }
    TDBMaskEdit::keyPressEvent(event);
}

void TkDBEdit::keyReleaseEvent(QKeyEvent *event)
{
    TDBMaskEdit::keyReleaseEvent(event);
    if (event->key() != Qt::Key_Delete || oldSelLength != 1 || !IsMasked())
        return;
    // In a masked text of 5 characters a Delete that leaves the cursor at 2 selects the character
    // at 3, ready for the next Delete; at 4, the last one, the whole text is selected.
    const int at = cursorPosition();
    if (at < int(text().size()) - 1)
        setSelection(at + 1, 1);
    else
        selectAll();
}

bool TkDBEdit::CanExit()
{
    QWidget *next = QApplication::focusWidget();
    const bool towardsCancel = next && next != this && next->objectName().compare(QLatin1String("CancelBtn"), Qt::CaseInsensitive) == 0;
    if (IsFloatField() && !towardsCancel) {
        // The value about to be written: what was typed when it changed, else the field's.
        double value = 0;
        bool present = false;
        // The comma expression assigns the value and yields true, so a zero still counts as
        // present. A null field or an unreadable text leaves present false and skips the range
        // check.
        if (DataLink().Updated())
            present = !Field()->IsNull() && ((value = Field()->AsFloat()), true);
        else
            present = ReadTypedNumber(Text(), value);
        if (present && (value >= kNumberLimit || value <= -kNumberLimit)) {
            ShowInfoBox(value >= kNumberLimit ? ValueBelowMaximumText() : ValueAboveMinimumText());
            SetFocusUnchecked(this);
            return false;
        }
    }
    if (!TDBMaskEdit::CanExit())
        return false;
    if (Field())
        DataLink().WriteOnExit();
    // Reset only when the exit succeeds: after a refused one the user is still in the same visit,
    // and a click should not select everything again.
    alreadyClicked = false;
    return true;
}
