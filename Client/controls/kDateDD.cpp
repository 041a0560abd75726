/*
 * Turns a masked edit into a date editor by hooking its exit and key handlers or, for a data-aware
 * edit, the text handlers of its field. The date is kept in datum, 0 for none. Typed text reaches
 * it through ReadDate, which parses, checks the limits and can refuse; dates from the keys and the
 * calendar reach it through SetDatum, which writes the edit or the field. dateNeverFromAssociate
 * and the edit's Modified flag decide whether ReadDate goes to the source, parses the text or
 * returns datum, so code that changes the text or datum must keep both flags in step.
 */
#include "Client/controls/kDateDD.h"

#include "Client/controls/DateDDForm.h"
#include "Client/controls/kCalendar.h"
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBMaskEdit.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

QIcon CalendarGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(192, 0, 0));
    p.setPen(QColor(96, 96, 96));
    // Three rows of four dots stand for the days: y 8, 10 and 12, x 3, 6, 9 and 12.
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            p.drawPoint(x, y);
    return QIcon(pm);
}

TDateTime ByDateType(TDateTime x, int dateType)
{
    int y, m, d;
    DecodeDate(x, y, m, d);
    switch (dateType) {
    case 1: return EncodeDate(y, m, 1);
    case 2: return EncodeDate(y, m, DaysInAMonth(y, m));
    case 3: return EncodeDate(y, 1, 1);
    case 4: return EncodeDate(y, 12, 31);
    default: return x;
    }
}

// The date as the calendar form takes it: day, month and four-digit year without leading zeros.
QString FormDateText(TDateTime value)
{
    // Click takes an empty DateString for no date, so 0 must not come out as a date text.
    if (value == 0)
        return QString();
    int y, m, d;
    DecodeDate(value, y, m, d);
    const QChar sep = FormatSettings().DateSeparator;
    return QString::number(d) + sep + QString::number(m) + sep + QString::number(y);
}

} // namespace

// For example "d. M. yyyy" gives "D.M.YYYY".
QString DateMaskFormat() { return FormatSettings().ShortDateFormat.toUpper().remove(QLatin1Char(' ')); }

TkDateDD::TkDateDD(QWidget *parent)
    : TkDockedButton(parent)
{
    setIcon(CalendarGlyph());
    // Both limits are on from the start, so ReadDate refuses dates outside 1800 to 2199 until the
    // limits are changed or MinMaxWarnings is off.
    SetMinDate(EncodeDate(1800, 1, 1));
    SetMaxDate(EncodeDate(2199, 12, 31));
    setToolTip(QStringLiteral("(*) odpre koledarček\r\n(F2) vnos tekočega datuma (in ure)\r\n"
                              "(+) poveča za en dan\r\n(-) zmanjša za en dan"));
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

TkDateDD::~TkDateDD()
{
    if (TMaskEdit *edit = Associate()) {
        edit->OnExit = std::move(onAssociateExit);
        edit->OnKeyDown = std::move(onAssociateKeyDown);
        // The field handlers set by SetMaskOE capture this button; a call after its end would
        // reach a dead object.
        if (TField *f = AssociateField(); f && maskAssigned) {
            f->OnSetText = nullptr;
            f->OnGetText = nullptr;
        }
    }
}

// The cast relies on SetAssociate of this class, which hands the base nothing but mask edits.
TMaskEdit *TkDateDD::Associate() const { return static_cast<TMaskEdit *>(TkDockedButton::Associate()); }
TDBMaskEdit *TkDateDD::DataAware() const { return dynamic_cast<TDBMaskEdit *>(Associate()); }

TField *TkDateDD::AssociateField() const
{
    TDBMaskEdit *db = DataAware();
    return db ? db->Field() : nullptr;
}

void TkDateDD::AssociateDestroyed()
{
    // Here the kept handlers are dropped and not handed back, unlike in the destructor and in
    // SetAssociate.
    onAssociateExit = nullptr;
    onAssociateKeyDown = nullptr;
}

void TkDateDD::SetAssociate(TMaskEdit *edit)
{
    if (edit == Associate())
        return;
    if (OnLocalize)
        OnLocalize(this);
    // The two members hold the handlers of one edit at a time, so they go back before those of the
    // new edit are taken. The lambdas left on the old edit would also go on calling this button.
    if (TMaskEdit *old = Associate()) {
        old->OnExit = std::move(onAssociateExit);
        old->OnKeyDown = std::move(onAssociateKeyDown);
    }
    onAssociateExit = nullptr;
    onAssociateKeyDown = nullptr;
    TkDockedButton::SetAssociate(edit);
    if (!edit) {
        datum = 0;
        return;
    }
    // The exit of a data-aware edit is not hooked: its text is checked when the field's OnSetText
    // calls FieldSetText.
    if (DataAware()) {
        SetMaskOE();
    } else {
        edit->SetEditMask(DateFormatToEditMask(DateMaskFormat(), dateType) + QStringLiteral(";1; "));
        onAssociateExit = std::move(edit->OnExit);
        // The date check comes first. When it refuses, the edit's own exit handler does not run,
        // so that handler can count on a date that was accepted.
        edit->OnExit = [this] {
            if (!ReadDate(true))
                return false;
            return !onAssociateExit || onAssociateExit();
        };
    }
    onAssociateKeyDown = std::move(edit->OnKeyDown);
    // The edit's earlier key handler has the first say; the button sees only the keys it leaves
    // unhandled.
    edit->OnKeyDown = [this](QKeyEvent *event) {
        if (onAssociateKeyDown && onAssociateKeyDown(event))
            return true;
        return KeyDown(event);
    };
}

void TkDateDD::SetMaskOE()
{
    TField *f = AssociateField();
    // Without a field nothing is marked as done, so paintEvent tries again at the next paint. A
    // field that already got its mask is left alone.
    if (!f || (maskAssigned && !f->EditMask.isEmpty()))
        return;
    // Set for a field of any type, also one that gets no mask below; otherwise each paint would
    // come back here.
    maskAssigned = true;
    // The text passed in is ignored, because FieldSetText reads the edit itself.
    f->OnSetText = [this](TField *field, const QString &) { FieldSetText(field); };
    if (f->DataType() == ftDate || f->DataType() == ftDateTime || f->DataType() == ftTimeStamp
        || f->DataType() == ftString || f->DataType() == ftWideString) {
        f->EditMask = DateFormatToEditMask(DateMaskFormat(), dateType) + QStringLiteral(";1; ");
        Associate()->SetEditMask(f->EditMask);
        // The edit text fills the mask position by position, so it must have the mask's own shape:
        // the short date format's "31.1.2024" would read "31.1 .2024".
        f->OnGetText = [this](TField *field, QString &text, bool displayText) {
            text = displayText ? field->TypeText(true) : FieldEditText(field);
        };
        // Shows the value once more, now through the new mask and OnGetText.
        DataAware()->ShowField();
    }
}

QString TkDateDD::FieldEditText(TField *field) const
{
    // A string field can hold blanks without being null, hence the second test.
    if (field->IsNull() || field->AsString().trimmed().isEmpty())
        return QString();
    try {
        return FormatDatum(field->AsDateTime());
    } catch (const Exception &) {
        // A string field holding no date shows as it is stored.
        return field->TypeText(false);
    }
}

void TkDateDD::FieldSetText(TField *field)
{
    // Without the flag ReadDate would take the text for unchanged and return the old datum instead
    // of parsing.
    if (TMaskEdit *edit = Associate())
        edit->SetModified(true);
    // A refused date leaves the field as it was and the text in the edit.
    if (!ReadDate(true))
        return;
    // For a data-aware edit ReadDate leaves an accepted date in datum without writing it, so the
    // field is written here. A datum of 0 empties the field.
    if (datum == 0)
        field->SetAsString(QString());
    else
        field->SetAsDateTime(datum);
}

void TkDateDD::UpdateFromField()
{
    // While the flag is set SetDatum leaves the dataset alone, so showing a record does not put it
    // into edit state. The guard object resets it also when reading the field throws.
    updatingFromField = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{updatingFromField};
    TField *f = AssociateField();
    SetDatum(f && !f->IsNull() ? f->AsDateTime() : TDateTime(0));
}

bool TkDateDD::IsBlankDateText(const QString &text) const
{
    if (text.isEmpty())
        return true;
    // The mask with its digit places blanked is what an untouched edit shows: "99.99.9999"
    // compares as "  .  .    ".
    return text == DateFormatToEditMask(DateMaskFormat(), dateType).replace(QLatin1Char('9'), QLatin1Char(' '));
}

// Finds the year by its position in the full date pattern, so the text must have that layout. With
// "DD.MM.YYYY" the year starts at position 6, and in 2024 "31.12.    " becomes "31.12.2024". A
// partly typed year such as "20  " is left as it is, and so is a text too short to hold the whole
// year.
QString TkDateDD::DefaultCenturyString(const QString &text) const
{
    if (IsBlankDateText(text))
        return text;
    QString result = text;
    const QString letters = DateFormatToEditMask(DateMaskFormat(), 5);
    const QString year = QString::number(YearOf(Date())).rightJustified(4, QLatin1Char('0'));
    qsizetype p = letters.indexOf(QLatin1String("YYYY"));
    if (p >= 0) {
        if (result.mid(p, 4).size() == 4 && result.mid(p, 4).trimmed().isEmpty())
            result.replace(p, 4, year);
    } else if ((p = letters.indexOf(QLatin1String("YY"))) >= 0) {
        // A two-digit pattern takes the end of the year, "24" for 2024.
        if (result.mid(p, 2).size() == 2 && result.mid(p, 2).trimmed().isEmpty())
            result.replace(p, 2, year.right(2));
    }
    return result;
}

// Types 1 to 4 edit only a part of the date, so the missing day or day and month are put in front
// before the conversion: for type 3 "2024" becomes "01.01.2024".
TDateTime TkDateDD::ParseDateText(const QString &text) const
{
    // Only the separators: no date, whatever the kind would put in front.
    if (IsBlankDateText(text) || text.trimmed().isEmpty())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    const QChar sep = FormatSettings().DateSeparator;
    QString t = text;
    switch (dateType) {
    case 1: t = QStringLiteral("01") + sep + t; break;
    case 2: {
        const qsizetype at = t.indexOf(sep);
        const int month = t.left(at).trimmed().toInt();
        const int y = at >= 0 ? t.mid(at + 1).trimmed().toInt() : 0;
        // The last day depends on the year: "02.2024" becomes "29.02.2024", "02.2023" becomes
        // "28.02.2023". A blank year counts as this year, the same one DefaultCenturyString fills
        // in below. A day count of 0 means there is no such month.
        const int days = DaysInMonthOf(y > 0 ? y : YearOf(Date()), month);
        if (days == 0)
            throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
        t = QString::number(days) + sep + t;
        break;
    }
    case 3: t = QStringLiteral("01") + sep + QStringLiteral("01") + sep + t; break;
    case 4: t = QStringLiteral("31") + sep + QStringLiteral("12") + sep + t; break;
    default: break;
    }
    // The year is completed after the prefix is on, because its position is counted in the full
    // date.
    return StrToDate(DefaultCenturyString(t));
}

QString TkDateDD::FormatDatum(TDateTime value) const
{
    if (value == 0)
        return QString();
    return DateToEditMaskText(DateMaskFormat(), dateType, value);
}

// Meant for a date that broke a limit: the last message is reached with only the upper limit set.
QString TkDateDD::RangeErrorText() const
{
    if (!ErrorMessage.isEmpty())
        return ErrorMessage;
    if (minSet && maxSet)
        return LocalizeText(1573, QStringLiteral("Datum mora biti med %s1% in %s2%."), {DateToStr(minDate), DateToStr(maxDate)});
    if (minSet)
        return LocalizeText(1574, QStringLiteral("Datum mora biti večji od %s1%."), {DateToStr(minDate)});
    return LocalizeText(1575, QStringLiteral("Datum mora biti manjši od %s1%."), {DateToStr(maxDate)});
}

// Three sources are possible: the field or edit on the first read, datum while the text is
// unmodified, and the typed text otherwise. Without validate there is no message and no refusal,
// and a text that is no date leaves datum as it was.
bool TkDateDD::ReadDate(bool validate)
{
    TMaskEdit *edit = Associate();
    if (!edit)
        return true;
    // Typed text is newer than the stored value, so it cancels the first read from the source.
    if (edit->Modified())
        dateNeverFromAssociate = false;
    TDateTime d = 0;
    try {
        if (dateNeverFromAssociate) {
            if (DataAware()) {
                TField *f = AssociateField();
                d = f && !f->IsNull() ? f->AsDateTime() : TDateTime(0);
            } else {
                d = StrToDate(DefaultCenturyString(edit->Text()));
            }
            dateNeverFromAssociate = false;
        } else if (!edit->Modified()) {
            d = datum;
        } else {
            d = ParseDateText(edit->Text());
        }
    } catch (const EConvertError &) {
        // The exception skipped the reset above; without this one each call of Datum would try the
        // same bad text again.
        dateNeverFromAssociate = false;
        if (validate && !IsBlankDateText(edit->Text()) && !edit->Text().trimmed().isEmpty()) {
            ShowInfoBox(LocalizeText(1572, QStringLiteral("Neveljaven datum")));
            SetFocusUnchecked(edit);
            return false;
        }
        // A blank edit is a valid way to say no date, so it clears the date instead of being
        // refused.
        if (validate)
            SetDatum(0);
        return true;
    }
    // The limits themselves are allowed: with a minimum of 1.1.2024 that day passes and 31.12.2023
    // is refused. No date is not checked.
    if (validate && MinMaxWarnings && d != 0 && ((minSet && d < minDate) || (maxSet && d > maxDate))) {
        ShowInfoBox(RangeErrorText());
        SetFocusUnchecked(edit);
        return false;
    }
    // A plain edit gets the date written back in the mask's shape. For a data-aware edit only
    // datum is kept, since FieldSetText writes the field.
    if (validate && !DataAware())
        SetDatum(d);
    else
        datum = d;
    return true;
}

TDateTime TkDateDD::Datum()
{
    // The first read waits until someone asks for the date, and it shows no message.
    if (dateNeverFromAssociate)
        ReadDate(false);
    return datum;
}

// Brings the date to the day of its type, then writes it to the field or the edit. A date equal to
// datum ends the call at once, so the text on screen is not refreshed. Without an associate only
// datum changes.
void TkDateDD::SetDatum(TDateTime value)
{
    TDateTime x = value != 0 ? ByDateType(value, dateType) : TDateTime(0);
    if (x == datum)
        return;
    datum = x;
    TMaskEdit *edit = Associate();
    if (!edit)
        return;
    if (!updatingFromField) {
        if (DataAware()) {
            if (TField *f = AssociateField()) {
                // The dataset has to be in edit state before the field can take a value.
                f->DataSet()->Edit();
                if (x == 0)
                    f->Clear();
                else
                    f->SetAsDateTime(x);
            }
        } else {
            edit->SetText(FormatDatum(x));
        }
    }
    // Text and datum now agree; with the flag off ReadDate returns datum instead of parsing the
    // text.
    edit->SetModified(false);
    dateNeverFromAssociate = false;
}

void TkDateDD::SetMinDate(TDateTime value)
{
    // Compared with the limit in force, so that a limit switched off is switched on again by its old value.
    if (value == MinDate())
        return;
    // With the maximum at 31.12.2199 a minimum of 1.1.2200 is ignored and the old one stays.
    if (!maxSet || value <= maxDate || value == 0) {
        minDate = value;
        minSet = value != 0;
    }
}

void TkDateDD::SetMaxDate(TDateTime value)
{
    if (value == MaxDate())
        return;
    if (!minSet || value >= minDate) {
        maxDate = value;
        maxSet = value != 0;
    }
}

bool TkDateDD::AssociateReadOnly() const
{
    TMaskEdit *edit = Associate();
    return edit && edit->isReadOnly();
}

bool TkDateDD::Editable() const { return isEnabled() && !AssociateReadOnly(); }

// True means the key is used up. Inside a date-time editor the date keys go through that editor,
// so that its time part is handled too.
bool TkDateDD::KeyDown(QKeyEvent *event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const int key = event->key();
    if (!Editable())
        return false;
    auto *host = dynamic_cast<TkDateTimeDE *>(parentWidget());
    if (key == Qt::Key_Down || (keypad && key == Qt::Key_Asterisk)) {
        Click();
        return keypad; // the "*" would only be refused by the mask
    }
    if (key == Qt::Key_F2) {
        if (host) {
            // While FEmptyCh is set, a data-bound SetDateTime returns without showing anything, so
            // it is cleared first.
            host->FEmptyCh = false;
            host->SetDateTime(host->NowForEntry());
        } else {
            SetDatum(Date());
        }
        return true;
    }
    if (keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
        const int step = key == Qt::Key_Plus ? 1 : -1;
        if (host) {
            host->FEmptyCh = false;
            const TDateTime v = host->DateTime();
            // A step is one whole day and keeps the time: 31.1.2024 14:30 with "+" gives 1.2.2024
            // 14:30. Without a date either key enters the present moment.
            host->SetDateTime(v != 0 ? TDateTime(v + step) : host->NowForEntry());
        } else {
            const TDateTime d = Datum();
            SetDatum(d != 0 ? TDateTime(d + step) : Date());
        }
        return true;
    }
    return false;
}

QPoint TkDateDD::DropDownPosition(QSize screen, QPoint parentOrigin, QRect button, int anchorLeft, QSize form)
{
    const int a = parentOrigin.y() + button.top();
    const int c = a + button.height();
    // With a screen 1080 high, a button from y 1010 to 1030 and a form 200 high, 1060 < 1231 puts
    // the form above, at 1010 - 200 - 1 = 809.
    const int top = screen.height() - 20 < c + form.height() + 1 ? a - form.height() - 1 : c + 1;
    const int left = anchorLeft + parentOrigin.x() + form.width() > screen.width()
                             ? parentOrigin.x() + button.left() + button.width() - form.width()
                             : anchorLeft + parentOrigin.x();
    return QPoint(left, top);
}

void TkDateDD::OpenForm(TDateDDForm &form)
{
    // OnLocalize gets the form after the caller has filled it in, just before it is shown.
    form.Calendar->OnClick = nullptr;
    if (OnLocalize)
        OnLocalize(&form);
}

void TkDateDD::Click()
{
    TMaskEdit *edit = Associate();
    if (!edit && PosebniDneviUrejaj) {
        UrejajPosebneDneve(this);
        return;
    }
    if (edit) {
        // Another control may refuse to let the focus go; then the calendar stays closed.
        if (!edit->hasFocus() && edit->isEnabled() && (!MoveFocusChecked(edit) || !edit->hasFocus()))
            return;
    }
    TDateDDForm form(parentWidget());
    form.ReadOnly = AssociateReadOnly();
    form.Calendar->PosebniDnevi = PosebniDnevi;
    if (PosebniDneviUrejaj)
        form.Calendar->PopupMenu = form.PosebniDneviPopup;
    const QWidget *parent = parentWidget();
    const QPoint origin = parent ? parent->mapToGlobal(QPoint(0, 0)) : QPoint();
    const QScreen *scr = screen();
    const QSize screenSize = scr ? scr->geometry().size() : QSize(1024, 768);
    form.move(DropDownPosition(screenSize, origin, geometry(), edit ? edit->x() : x(), form.size()));
    if (edit) {
        // Takes over what is typed without a message, so a half-typed date does not stop the
        // calendar; it opens on the last datum.
        ReadDate(false);
        form.DateString = FormDateText(datum);
        form.OrgDate = datum;
    }
    form.MinDate = MinDate();
    form.MaxDate = MaxDate();
    form.MinSet = minSet;
    form.MaxSet = maxSet;
    form.DateType = dateType;
    if (dateType != 0)
        form.ShowMonthYearOnly();
    OpenForm(form);
    const TDateTime orgDate = form.OrgDate;
    const int result = Dialogs().ExecModalForm(&form);
    if (result == mrCancel || result == mrNone)
        return;
    // Must come before SetDatum: the date-time editor uses it to put its record into edit state.
    if (OnBeforeAssociateChange)
        OnBeforeAssociateChange(this);
    PosebniDnevi = form.Calendar->PosebniDnevi;
    SetDatum(form.DateString.isEmpty() ? TDateTime(0) : form.Calendar->CalendarDate());
    // The chosen date passes the same limit check as a typed one; when it is refused, the date
    // from before the calendar comes back.
    if (edit && !ReadDate(true))
        SetDatum(orgDate);
    if (edit)
        edit->SetModified(false);
}

bool TkDateDD::UrejajPosebneDneve(QWidget *sender)
{
    TDateDDForm form(parentWidget());
    if (sender) {
        const QWidget *p = sender->parentWidget();
        // QRect's right edge lies one pixel inside the rectangle, so one is added to open next to
        // the sender.
        const QPoint topRight = sender->geometry().topRight() + QPoint(1, 0);
        form.move(p ? p->mapToGlobal(topRight) : topRight);
    }
    form.Calendar->PosebniDnevi = PosebniDnevi;
    form.Calendar->PopupMenu = form.PosebniDneviPopup;
    // No date is taken from this form, only the special-day list; today is just where the calendar
    // opens.
    form.DateString = FormDateText(Date());
    form.MinDate = MinDate();
    form.MaxDate = MaxDate();
    form.EmptyBtn->setText(QStringLiteral("V redu"));
    form.TodayBtn->hide();
    OpenForm(form);
    const int result = Dialogs().ExecModalForm(&form);
    if (result == mrCancel || result == mrNone)
        return false;
    PosebniDnevi = form.Calendar->PosebniDnevi;
    return true;
}

void TkDateDD::UpdateWidths()
{
    TMaskEdit *edit = Associate();
    if (!edit)
        return;
    int unit = 0;
    if (auto *db = dynamic_cast<TkDBEdit *>(edit))
        unit = db->AvgLetterWidth();
    if (unit == 0) {
        QWidget *form = edit->window();
        if (!form)
            return;
        unit = QFontMetrics(form->font()).horizontalAdvance(QLatin1Char('0'));
    }
    // Eleven digit widths leave a ten-character date such as 31.12.2024 some room. The button is
    // docked afterwards because its place depends on the edit's new width.
    edit->resize(11 * unit, edit->height());
    Dock();
}

void TkDateDD::paintEvent(QPaintEvent *event)
{
    Dock();
    // The field may not exist yet when the edit is associated, so the mask is tried again here
    // until it is set.
    if (DataAware() && !maskAssigned)
        SetMaskOE();
    TkDockedButton::paintEvent(event);
}
