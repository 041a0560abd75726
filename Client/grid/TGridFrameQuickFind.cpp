// The grid frame's quick find, quick filter operators and the advanced SQL filter's handlers.

#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/grid/GridMetadata.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/Sound.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

// The operators of the quick filter: caption, the hint's text id and its default.
struct TFilterKind
{
    const char *Caption;
    int TextId;
    const char16_t *Hint;
};
// SimpleFilterKindHint searches this table by caption, so the order of the rows is free. The order
// in which the button walks through the captions is held separately in NextFilterKind, and a new
// operator needs an entry in both.
const TFilterKind kFilterKinds[] = {
    {".I.", 87, u"Vsebuje ..."},          {".X.", 1614, u"Ne vsebuje ..."},
    {"I..", 90, u"Se začne z ..."},       {"..I", 88, u"Se konča z ..."},
    {"=I", 89, u"Je enako ..."},          {"<>I", 787, u"Različno ..."},
    {">=I", 788, u"Večje ali enako ..."}, {"<=I", 789, u"Manjše ali enako ..."},
};

// The caption after Caption in the cycle; a caption outside the cycle stays.
QString NextFilterKind(const QString &Caption, bool DateOrNumber)
{
    // Text columns go round six captions: ".I.", ".X.", "I..", "=I", "<>I", "..I" and back to
    // ".I.". Date and number columns go round eight, because ">=I" and "<=I" come between "I.."
    // and "=I".
    static const struct
    {
        const char *From, *To;
    } steps[] = {{".I.", ".X."}, {".X.", "I.."}, {"=I", "<>I"}, {"<>I", "..I"},
                 {"..I", ".I."}, {">=I", "<=I"}, {"<=I", "=I"}};
    // "I.." is the one caption whose successor depends on the column type, so it is answered
    // before the table is searched. A text column that still shows ">=I" is led by the table
    // through "<=I" to "=I" and is then back in its own cycle.
    if (Caption == QLatin1String("I.."))
        return DateOrNumber ? QStringLiteral(">=I") : QStringLiteral("=I");
    for (const auto &s : steps)
        if (Caption == QLatin1String(s.From))
            return QString::fromLatin1(s.To);
    return Caption;
}

// Keys and focus of the two quick-search boxes go to the frame's handlers.
class TQuickBoxFilter : public QObject
{
public:
    TQuickBoxFilter(QObject *parent, std::function<bool(int)> keyDown, std::function<void()> entered,
                    std::function<void()> clicked = nullptr)
        : QObject(parent)
        , keyDown(std::move(keyDown))
        , entered(std::move(entered))
        , clicked(std::move(clicked))
    {
    }

protected:
    // Returning true swallows the event. Focus and mouse events are only observed: after the
    // callback they go on to the base class, so the watched widget still reacts to them as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // keyDown stands first in the condition so that it runs for each key press. Return and
            // Enter are swallowed even when it declines them.
            if (keyDown(key) || key == Qt::Key_Return || key == Qt::Key_Enter)
                return true; // an Enter character goes no further
        } else if (event->type() == QEvent::FocusIn) {
            entered();
        } else if (event->type() == QEvent::MouseButtonRelease && clicked) {
            // The test for clicked in the condition is needed because the callback is optional,
            // and calling an empty std::function throws.
            clicked();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int)> keyDown;
    std::function<void()> entered;
    std::function<void()> clicked;
};

// Whether the value begins with the text, without case in the user's locale.
bool BeginsWith(const QString &Value, const QString &Text, const QLocale &Locale)
{
    // An empty Text passes this test and matches every value, since the prefix compared below is
    // then empty too.
    if (Value.size() < Text.size())
        return false;
    // Only as many characters as were typed are compared: "Novak" against "nov" compares "nov"
    // with "nov" and matches.
    return Locale.toLower(Value.left(Text.size())) == Locale.toLower(Text);
}

} // namespace

// Call this once for a frame. A second call would install further event filters and connections,
// and each key or click would then run its handler twice.
void TGridFrame::ConnectQuickSearch()
{
    for (QComboBox *box : {SimpleFind, SimpleFilter}) {
        // The drop-down list mirrors the shared search history, which ShowHistory fills, so Qt
        // must not insert typed text by itself.
        box->setInsertPolicy(QComboBox::NoInsert);
        const bool find = box == SimpleFind;
        // The filter is a child of its box and is destroyed with it. The lambdas copy find,
        // because the loop variable is gone by the time they run.
        auto *filter = new TQuickBoxFilter(
                box, [this, find](int key) { return find ? SimpleFindKeyDown(key) : SimpleFilterKeyDown(key); },
                [this, find] {
                    if (find)
                        SimpleFindEnter(SimpleFind);
                    else
                        SimpleFilterEnter(SimpleFilter);
                });
        // An editable combo box and its inner line edit are separate objects that can both receive
        // events, so the same filter watches both.
        box->installEventFilter(filter);
        if (box->lineEdit())
            box->lineEdit()->installEventFilter(filter);
    }
    connect(SimpleFindBtn, &QToolButton::clicked, this, [this] { SimpleFindBtnClick(SimpleFindBtn); });
    connect(SimpleFilterKindBtn, &QToolButton::clicked, this, [this] { SimpleFilterKindBtnClick(SimpleFilterKindBtn); });
    // Qt emits activated only when the user picks an entry. Setting the index from code therefore
    // neither moves the focus nor resets the operator.
    connect(SimpleFindL, &QComboBox::activated, this, [this] { SimpleFindLChange(SimpleFindL); });
    connect(SimpleFilterL, &QComboBox::activated, this, [this] { SimpleFilterLChange(SimpleFilterL); });
    connect(SQLFilterCB, &QCheckBox::clicked, this, [this] { SQLFilterCBClick(SQLFilterCB); });
    // The key callback declines everything and the focus callback is empty; this filter is there
    // to turn a mouse release into a click.
    SQLFilterL->installEventFilter(new TQuickBoxFilter(
            SQLFilterL, [](int) { return false; }, [] {}, [this] { SQLFilterLClick(SQLFilterL); }));
}

// Puts the newest text at the front of the history shared through ksDM. A text already known in
// another case changes nothing: with "abc" in the list, "ABC" is not added and "abc" keeps its
// place.
void TGridFrame::AddToSearchedValues(const QString &Text)
{
    if (!ksDM || Text.isEmpty())
        return;
    for (const QString &known : std::as_const(ksDM->SearchedValues))
        if (known.compare(Text, Qt::CaseInsensitive) == 0)
            return;
    ksDM->SearchedValues.prepend(Text);
}

// ---- quick find -----------------------------------------------------------------------------------------

void TGridFrame::SimpleFindBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The search ends in one of three ways: a row is found and the grid gets the focus, the user
    // declines to start over and the grid gets the focus as well, or failed is set and the find
    // box beeps with its text selected.
    const QString text = SimpleFind->currentText();
    const bool chosen = SimpleFindL->currentIndex() >= 0;
    const QString field = chosen ? SimpleFindL->currentData().toString() : QString();
    bool continuing = false;
    if (chosen) {
        // The same text in the same field as last time means "find the next one". The comparison
        // is exact, so "nov" after "Nov" starts a new search from the top although both match the
        // same rows.
        continuing = text == LastSearchedValue && field == LastSearchedField;
        if (!continuing) {
            LastSearchedValue = text;
            LastSearchedField = field;
        }
    }
    // The text enters the history before the search runs, so it is kept even if no row matches or
    // no field is chosen.
    AddToSearchedValues(text);

    TClientDataSet *ds = ClientDataSet.get();
    bool failed = false;
    try {
        // A closed table is treated as a failed search and ends in the beep below, without a
        // message.
        if (!ds->Active()) {
            failed = true;
        } else if (!chosen) {
            ShowInfoBox(ksDM ? ksDM->DoLocalize(515, QStringLiteral("Označite morate polje, po katerem želite iskati podatke."))
                             : QStringLiteral("Označite morate polje, po katerem želite iskati podatke."));
            return;
        } else {
            TField *target = ds->FieldByName(field);
            const QLocale locale;
            // target is read anew at each call, so the result belongs to whatever row the data set
            // stands on at that moment.
            auto matches = [&] { return BeginsWith(target->AsString(), text, locale); };
            // The handler is copied here because detach clears it. Each detach needs an attach on
            // every way out, exceptions included, or the controls stay disabled and later
            // scrolling goes unreported.
            const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
            // Moving through the rows shows nothing and tells no dependent grid until a row is found.
            auto detach = [&] {
                ds->AfterScroll = nullptr;
                ds->DisableControls();
            };
            auto attach = [&] {
                ds->AfterScroll = afterScroll;
                ds->EnableControls();
            };
            bool found = false;
            // The row scan is the fallback. It is switched off only when the active index contains
            // the chosen column.
            bool scan = true;

            // 5: seek on the table's named index when the column is one of its first four fields
            if (!continuing && !ds->IndexName().isEmpty()) {
                ds->IndexDefs()->Update();
                const int at = ds->IndexDefs()->IndexOf(ds->IndexName());
                if (at >= 0) {
                    const TIndexDef *index = ds->IndexDefs()->Items(at);
                    const QStringList fields = index->Fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                    qsizetype position = -1;
                    for (qsizetype i = 0; i < fields.size(); ++i)
                        if (fields.at(i).trimmed().compare(field, Qt::CaseInsensitive) == 0) {
                            position = i;
                            break;
                        }
                    if (position >= 0) {
                        scan = false;
                        if (position < 4) {
                            // The starting row is remembered because FindNearest moves the cursor
                            // even when the row it reaches does not match.
                            const TBookmark mark = ds->GetBookmark();
                            detach();
                            try {
                                std::vector<Variant> key;
                                // The columns ahead of the searched one take their values from the
                                // current row, read before the seek moves away from it. With the
                                // index "A;B;C" and a search in C, the key is the current A, the
                                // current B and the typed text, so the seek aims at rows that
                                // share A and B.
                                for (qsizetype i = 0; i < position; ++i)
                                    key.push_back(Variant(ds->FieldByName(fields.at(i).trimmed())->AsString()));
                                key.push_back(Variant(text));
                                ds->FindNearest(key);
                                const bool descending = (index->Options & ixDescending) || !index->DescFields.isEmpty();
                                if (descending && !ds->Eof() &&
                                    ds->FieldByName(fields.last().trimmed())->AsString() < text)
                                    ds->Prior();
                                found = matches();
                                if (!found)
                                    ds->GotoBookmark(mark);
                            } catch (...) {
                                // The exception is passed on to the outer handler, which logs it,
                                // but the controls and the scroll handler have to be restored
                                // first.
                                attach();
                                throw;
                            }
                            attach();
                        } else {
                            found = matches();
                        }
                        if (!found) {
                            // Forgetting the failed search makes the next press with the same text
                            // a new search instead of a continued one.
                            LastSearchedValue.clear();
                            LastSearchedField.clear();
                            failed = true;
                        }
                    }
                }
            }

            // 6: row by row, from the first row for a new search, after the current row for a continued one
            if (scan) {
                const TBookmark mark = ds->GetBookmark();
                detach();
                try {
                    // A new search makes a single pass. A continued one first looks at the rows
                    // after the current one, and if the user agrees it makes another pass from the
                    // first row.
                    bool fromStart = !continuing;
                    for (;;) {
                        if (fromStart)
                            ds->First();
                        else
                            ds->Next();
                        for (; !ds->Eof(); ds->Next())
                            if (matches()) {
                                found = true;
                                break;
                            }
                        if (found)
                            break;
                        // Returning to the starting row comes before the question and the failure
                        // exit, so an unsuccessful pass leaves the user where the search began.
                        ds->GotoBookmark(mark);
                        if (!continuing) {
                            LastSearchedValue.clear();
                            LastSearchedField.clear();
                            failed = true;
                            break;
                        }
                        const QString question =
                                ksDM ? ksDM->DoLocalize(659, QStringLiteral("\"%s1%\" ni bilo moč najti. Ali želite ponoviti iskanje od začetka?"),
                                                        {text})
                                     : QStringLiteral("\"%1\" ni bilo moč najti. Ali želite ponoviti iskanje od začetka?").arg(text);
                        // The controls are live while the question is open, so the grid behind it
                        // shows the current row. They are detached again afterwards, which gives
                        // the attach after the loop its counterpart.
                        attach();
                        const bool again = ConfirmOkCancel(QString(), question);
                        detach();
                        // Declining is not a failure: failed stays false, nothing beeps, and the
                        // remembered search is kept.
                        if (!again)
                            break;
                        fromStart = true;
                    }
                } catch (...) {
                    attach();
                    throw;
                }
                attach();
            }

            // 7
            if (!failed) {
                if (Grid->isVisible())
                    SafeSetFocus(Grid);
                // Scrolling was silent during the search, so the restored handler is called once
                // by hand for the row that was found.
                if (found && ds->AfterScroll)
                    ds->AfterScroll(ds);
            }
        }
    } catch (const std::exception &e) {
        // The user sees the search fail on the find box; the reason goes to the log.
        qWarning() << "Quick find failed:" << e.what();
        failed = true;
    }
    if (failed) {
        MessageBeep();
        if (SimpleFind->isVisible())
            SafeSetFocus(SimpleFind);
        // With the whole text selected, the next typed character replaces it.
        if (SimpleFind->lineEdit())
            SimpleFind->lineEdit()->selectAll();
    }
}

// True tells the event filter that the key has been used. F3 works like Enter, but only while the
// find box has the focus.
bool TGridFrame::SimpleFindKeyDown(int Key)
{
    if ((Key != Qt::Key_Return && Key != Qt::Key_Enter && Key != Qt::Key_F3) || !SimpleFind->hasFocus())
        return false;
    SimpleFindBtnClick(SimpleFindBtn);
    return true;
}

// The counterpart of SimpleFindKeyDown for the filter box, with F5 in place of F3.
bool TGridFrame::SimpleFilterKeyDown(int Key)
{
    if ((Key != Qt::Key_Return && Key != Qt::Key_Enter && Key != Qt::Key_F5) || !SimpleFilter->hasFocus())
        return false;
    SimpleFilterBtnClick();
    return true;
}

void TGridFrame::SimpleFindLChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (SimpleFind->isVisible())
        SafeSetFocus(SimpleFind);
}

void TGridFrame::SimpleFilterLChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The box is enabled before it is given the focus, because a disabled widget cannot take it.
    // The call at the end may disable it again if the chosen column has an aggregate function.
    SimpleFilter->setEnabled(true);
    if (SimpleFilter->isVisible())
        SafeSetFocus(SimpleFilter);
    // A null sender asks for the default operator of the new column's type instead of the next one
    // in the cycle.
    SimpleFilterKindBtnClick(nullptr);
}

namespace {

// The box's drop-down list becomes the history; the typed text stays.
void ShowHistory(QComboBox *Box)
{
    // clear() below also empties the edit line, so the typed text is saved first and put back
    // last.
    const QString text = Box->currentText();
    const QStringList history = ksDM ? ksDM->SearchedValues : QStringList();
    QStringList now;
    for (int i = 0; i < Box->count(); ++i)
        now << Box->itemText(i);
    if (now != history) {
        // Rebuilding the list changes the current index several times; the blocker keeps those
        // changes from reaching connected handlers.
        const QSignalBlocker block(Box);
        Box->clear();
        Box->addItems(history);
        // Adding items to an empty combo box selects the first one, so the selection is removed
        // again.
        Box->setCurrentIndex(-1);
    }
    Box->setEditText(text);
}

} // namespace

void TGridFrame::SimpleFindEnter(QObject *Sender)
{
    auto *box = qobject_cast<QComboBox *>(Sender);
    if (!box)
        return;
    ShowHistory(box);
    QObject *host = Owner;
    // The box is recorded as the last focused control with whichever object hosts the grid. On an
    // edit form without a ParentEdit nothing is recorded, and the screen host is not tried
    // instead.
    if (IsOnEdit || IsIndependentOnEdit) {
        if (ParentEdit)
            ParentEdit->SetLastFocusedControl(box);
    } else if (auto *screen = dynamic_cast<TGridScreenHost *>(host)) {
        screen->LastFocusedControl = box;
    }
}

void TGridFrame::SimpleFilterEnter(QObject *Sender) { SimpleFindEnter(Sender); }

// ---- quick filter operators -----------------------------------------------------------------------------

TGridFrame::TQuickColumnType TGridFrame::SimpleFilterColumnType() const
{
    // The type comes from the open table's field if there is one, otherwise from the view
    // specification. Whatever cannot be determined counts as text.
    if (SimpleFilterL->currentIndex() < 0)
        return TQuickColumnType::Text;
    const QString name = SimpleFilterL->currentData().toString();
    TClientDataSet *ds = ClientDataSet.get();
    if (ds->Active()) {
        if (TField *f = ds->FindField(name)) {
            const TFieldType t = f->DataType();
            if (t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp)
                return TQuickColumnType::Date;
            if (dynamic_cast<TNumericField *>(f))
                return TQuickColumnType::Number;
            return TQuickColumnType::Text;
        }
    }
    if (!ksDM || !ksDM->ksViewSpecCDS->Active())
        return TQuickColumnType::Text;
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(Current_ksViewId), Variant(name)}))
        return TQuickColumnType::Text;
    // This reads the row that kLocate has just found, which is why a failed lookup has to leave
    // before it.
    const TFieldType kind = FieldTypeOfKind(MetaNumber(specs, "ksSfkId", -1));
    if (kind == ftDateTime)
        return TQuickColumnType::Date;
    if (kind == ftFloat)
        return TQuickColumnType::Number;
    return TQuickColumnType::Text;
}

// An unknown caption gives an empty string, which SimpleFilterKindBtnClick takes as a sign to
// leave the tooltip alone.
QString TGridFrame::SimpleFilterKindHint(const QString &Caption) const
{
    for (const TFilterKind &k : kFilterKinds)
        if (Caption == QLatin1String(k.Caption))
            return ksDM ? ksDM->DoLocalize(k.TextId, QString::fromUtf16(k.Hint)) : QString::fromUtf16(k.Hint);
    return {};
}

// Serves two purposes: with a sender it advances to the next operator, and with nullptr it resets
// to the default operator for the chosen column's type.
void TGridFrame::SimpleFilterKindBtnClick(QObject *Sender)
{
    if (!Sender)
        SimpleFilterKind = 0;
    // 1: no column, or a column with an aggregate function, takes no quick filter
    if (Current_Diff_AgregateFunction) {
        const bool chosen = SimpleFilterL->currentIndex() >= 0;
        const QString name = chosen ? SimpleFilterL->currentData().toString() : QString();
        // A function value that is not a number counts as 0, meaning no aggregate. The early
        // return leaves the button's caption and tooltip untouched.
        if (!chosen || StrToIntDef(Current_Diff_AgregateFunction->Value(name), 0) != 0) {
            SimpleFilter->setEnabled(false);
            SimpleFilter->setEditText(QString());
            return;
        }
    }
    // 2
    SimpleFilter->setEnabled(true);
    const TQuickColumnType type = SimpleFilterColumnType();
    // 3-4
    QString caption = SimpleFilterKindBtn->text();
    if (Sender) {
        caption = NextFilterKind(caption, type != TQuickColumnType::Text);
    } else {
        // Each column type has its own variable for the default operator, read from the variable
        // table only if that table is open.
        const QString variable = type == TQuickColumnType::Date     ? QStringLiteral("SimpleFilterKind_Date")
                                 : type == TQuickColumnType::Number ? QStringLiteral("SimpleFilterKind_Number")
                                                                    : QStringLiteral("SimpleFilterKind_Text");
        caption.clear();
        if (ksDM && ksDM->ksVariableCDS && ksDM->ksVariableCDS->Active()) {
            TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
            caption = GetVariableValue(variable, &variables, false).ToString();
        }
    }
    SimpleFilterKindBtn->setText(caption);
    // 5
    const QString hint = SimpleFilterKindHint(caption);
    if (!hint.isEmpty())
        SimpleFilterKindBtn->setToolTip(hint);
}

// ---- advanced SQL filter ----------------------------------------------------------------------------------

void TGridFrame::SQLFilterLClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!ksDM || !ksDM->InputValueWizard)
        return;
    // The wizard edits a copy, so SQLFilter keeps its old text when the wizard returns false.
    QString value = SQLFilter;
    if (!ksDM->InputValueWizard(ksDM->DoLocalize(708, QStringLiteral("Napredni filter")),
                                ksDM->DoLocalize(709, QStringLiteral("Urejanje SQLa naprednega filtra.")),
                                QStringLiteral("SQL"), 89, value))
        return;
    SQLFilter = value;
    // Tag is 1 while the check mark is set from code. SQLFilterCBClick opens the editor only when
    // Tag is 0 or less, so it cannot reopen the wizard from here.
    SQLFilterCB->setProperty("Tag", 1);
    // The check mark follows the text: saving an empty SQL text unticks the box.
    SQLFilterCB->setChecked(!SQLFilter.isEmpty());
    SQLFilterCB->setProperty("Tag", 0);
    SetLayoutChanged(true);
}

void TGridFrame::SQLFilterCBClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Unticking does nothing here, and the text in SQLFilter is kept.
    if (SQLFilterCB->isChecked() && SQLFilterCB->property("Tag").toInt() <= 0)
        SQLFilterLClick(SQLFilterL);
}
