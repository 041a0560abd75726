/*
 * Asks the user for one value on a wizard page and hands it back as text in Value. The kind number
 * Sfk is mapped to a control type, the page is built around that control and filled from Value,
 * and both wizard buttons read the control back into Value through a conversion and a check. The
 * member kind and the control pointers are the state shared between building and reading, so the
 * page has to be built before a button handler runs. A value that fails its check sets the modal
 * result back to 0, shows a message and returns the focus to the control.
 */
#include "Client/actions/TInputWizard.h"

#include "Client/actions/KindValidators.h"
#include "Client/controls/kDBColorBox.h"
#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDBTime.h"
#include "Client/controls/kDateDD.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kNumEditNew.h"
#include "Client/controls/kReferenceE.h"
#include "Client/controls/kRichNav.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/controls/kScheduler.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Client/session/kServerPrinting.h"
#include "Client/transport/TNetClient.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <cmath>

namespace {

// Empty text has to give an empty list, since QString::split would return one empty entry and a
// combo would get a blank row. Empty parts inside the text are kept: "a;;b" gives three entries,
// so values and captions split from two lists still match by position.
QStringList SplitList(const QString &text)
{
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(';'));
}

bool OneOf(int v, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Reads the row the view specification currently stands on, which BuildPage locates first. A
// closed dataset, a position past the end and an absent column give the same empty string as an
// empty column, so callers can't tell these apart and supply their own defaults.
QString SpecColumn(const char *name)
{
    if (!ksDM || !ksDM->ksViewSpecCDS || !ksDM->ksViewSpecCDS->Active() || ksDM->ksViewSpecCDS->Eof())
        return QString();
    const TField *f = ksDM->ksViewSpecCDS->FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// Reads the current row of the kind table, so LocateSfk has to have found the row before this is
// called. As with SpecColumn, a missing column looks the same as an empty one.
QString SfkColumn(const char *name)
{
    if (!ksDM || !ksDM->ksSfkCDS || !ksDM->ksSfkCDS->Active())
        return QString();
    const TField *f = ksDM->ksSfkCDS->FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// Wraps the variable dataset for the lookup by name. A closed or absent dataset gives an empty
// string, which the caller then passes on as an empty mask.
QString VariableText(const QString &name)
{
    if (!ksDM || !ksDM->ksVariableCDS || !ksDM->ksVariableCDS->Active())
        return QString();
    TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
    return GetVariableValue(name, &variables, false).ToString();
}

QString Localized(int id, const QString &text, const QStringList &args = {})
{
    return ::DoLocalize(id, text, args);
}

// The widest of the texts in the control's font, plus the room of its arrow.
int ItemsWidth(const QWidget *control, const QStringList &items)
{
    const QFontMetrics fm(control->font());
    int widest = 0;
    for (const QString &s : items)
        widest = std::max(widest, fm.horizontalAdvance(s));
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1024, 768);
    // The cap keeps one very long item from pushing the page off the screen. On a 1024 pixel wide
    // screen the limit is 682, so a widest text of 700 gives 682 and not 750.
    return std::min(widest + 50, screen.width() * 2 / 3);
}

// Background of a field that must be filled in. The lookup gets the same colour as a TColor
// literal in BuildPage, so the two have to be changed together.
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

} // namespace

// The tests run from top to bottom and the first match wins, so a listed number keeps its control
// even when the field has pick values: 1 stays a MaskEdit either way. Pick values decide just for
// numbers that none of the earlier tests name.
TInputControl InputControlOf(int s, bool HasPickValues)
{
    if (OneOf(s, {1, 33, 77, 78, 79, 80, 81, 86, 88, 90, 95, 2026, 2027, 2028, 2040, 2041, 2045, 2046, 2063, 2064,
                  2075, 2104, 90001, 90002, 90003, 90004}))
        return TInputControl::MaskEdit;
    if (s == 84)
        return TInputControl::EditCombo;
    if (OneOf(s, {83, 93, 2067, 2083}))
        return TInputControl::File;
    if (s == 5)
        return TInputControl::Number;
    if (OneOf(s, {19, 71, 2006, 7100}))
        return TInputControl::Password;
    if (OneOf(s, {94, 2094}))
        return TInputControl::Schedule;
    if (OneOf(s, {3, 45, 2018, 2019, 2020, 2021, 2095}))
        return TInputControl::Date;
    if (s == 31)
        return TInputControl::Blank;
    if (OneOf(s, {24, 30, 48, 115, 2031, 2107, 2108}))
        return TInputControl::DateTime;
    if (OneOf(s, {91, 92}))
        return TInputControl::Time;
    if (OneOf(s, {2098, 2099}))
        return TInputControl::Duration;
    if (OneOf(s, {2, 89, 2056, 2073, 2074}))
        return TInputControl::Memo;
    if (OneOf(s, {7, 22, 2048, 2049}))
        return TInputControl::RichEdit;
    if (OneOf(s, {2024, 2050, 2060, 2062}))
        return TInputControl::RichView;
    if (OneOf(s, {4, 384}))
        return TInputControl::ValueCombo;
    if (s == 87)
        return TInputControl::CheckList;
    if (OneOf(s, {9, 46, 2004, 69}))
        return TInputControl::CheckBox;
    if (s == 2009)
        return TInputControl::Color;
    if (s == 2109)
        return TInputControl::Reference;
    // These two have no control on this page; BuildPage throws for them and names the wizard to
    // use instead.
    if (OneOf(s, {10, 13}))
        return TInputControl::RadioOnly;
    // The three listed numbers become a combo even without pick values, while an otherwise
    // unlisted number needs them to get here.
    if (OneOf(s, {11, 34, 2105}) || HasPickValues)
        return TInputControl::ValueCombo;
    // Whatever is left is resolved through the kind table in BuildPage, which may still turn it
    // into a value combo or an SQL combo, or throw if the number isn't found there.
    return TInputControl::Lookup;
}

TInputWizard::TInputWizard(QWidget *parent) : TActionWizard(parent)
{
    setObjectName(QStringLiteral("InputWizard"));
    // The width of a zero is the unit for control widths throughout the page. It is kept at 1 or
    // more so that a font without metrics can't collapse the controls to nothing.
    cw = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
    // The probe is not shown; it just supplies the height of a combo in the wizard's font, so that
    // edits and combos come out equally tall.
    QComboBox probe;
    probe.setFont(font());
    CompHeight = probe.sizeHint().height();
    CompItemHeight = fontMetrics().height() + 2;
    QPalette pal = SubtitleM->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 205));
    SubtitleM->setPalette(pal);
}

// Keeps the page open after a rejected value. The focus is set after the box has been closed,
// because the box takes the focus while it is up. An empty message skips the box, and CurControl
// may be null when the kind made no control.
void TInputWizard::Refuse(const QString &message)
{
    SetModalResult(0);
    if (!message.isEmpty())
        ShowInfoBox(message);
    if (CurControl)
        CurControl->setFocus(Qt::OtherFocusReason);
}

// Puts the control right of the caption, places the text after it and enlarges the window if
// needed; it does not shrink it. The needed sizes let a caller reserve room for a companion such
// as a button, and -1 means the control's own size. Lbl, and aLbl if there is to be one, must
// already exist with their final fonts.
void TInputWizard::PlaceControl(QWidget *control, int width, int height, int neededWidth, int neededHeight)
{
    const int left = Lbl->x() + Lbl->width();
    const bool besideCaption = kind != TInputControl::Memo && kind != TInputControl::CheckList &&
                               kind != TInputControl::RichEdit && kind != TInputControl::RichView;
    // One-line controls are centred on the caption: a caption at y 100 with height 16 and a
    // control 24 high give 100 + (16 - 24) / 2 = 96. The tall kinds keep the y their caller gave
    // them, but their x is replaced by the caption's right edge.
    const int top = besideCaption ? Lbl->y() + (Lbl->height() - height) / 2 : control->y();
    control->setGeometry(left, std::max(0, top), width, height);
    control->show();
    if (neededWidth < 0)
        neededWidth = width;
    if (neededHeight < 0)
        neededHeight = height;
    int afterWidth = 0;
    if (aLbl) {
        aLbl->adjustSize();
        aLbl->move(control->x() + width, Lbl->y());
        afterWidth = aLbl->width();
    }
    // A control at x 120 needing 300, with 40 for the text after it, asks for 120 + 300 + 40 + 25
    // = 485 pixels.
    const int wantedWidth = control->x() + neededWidth + afterWidth + 25;
    if (this->width() < wantedWidth) {
        resize(wantedWidth, this->height());
        // A wider header may need fewer subtitle lines; the kinds placed under the header follow it.
        const int moved = UpdateHeaderHeight();
        if (moved != 0 && !besideCaption) {
            Lbl->move(Lbl->x(), Lbl->y());
            control->move(control->x(), control->y());
        }
    }
    // The control's y counts from the top of the content area, so the header and footer heights
    // are added to get a window height, with one button height as spare room.
    const int wantedHeight = HeaderPanel->height() + control->y() + neededHeight + FooterPanel->height() +
                             PriorBtn->height();
    if (this->height() < wantedHeight)
        resize(this->width(), wantedHeight);
}

// Builds the page for one field. The order matters: the specification row is located before
// columns are read from it, Value is resolved before controls are filled, and the caption and the
// text after are made before the control because PlaceControl measures them. It throws when the
// kind can't be shown here, and the caller gets that exception.
void TInputWizard::BuildPage()
{
    TksDM *dm = ksDM;
    // 1. The field's own row for every later read of the view specification.
    if (dm && ksViewSpecId != -1 && dm->ksViewSpecCDS && dm->ksViewSpecCDS->Active())
        kLocate(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId"), std::vector<Variant>{Variant(ksViewSpecId)});
    // 2.
    if (DisplayWidth == 0)
        DisplayWidth = 100;
    // A negative width counts by its size, so -40 is treated as 40, while 0 has already become
    // 100. MemoLines is handled the same way with 30 as its default.
    DisplayWidth = std::abs(DisplayWidth);
    if (MemoLines == 0)
        MemoLines = 30;
    MemoLines = std::abs(MemoLines);
    // 3. A per-user value shows what the user gave last time.
    if (Value.startsWith(QLatin1String("USER_REGISTRY:"))) {
        // The prefix is 14 characters long, so "USER_REGISTRY:LastPath" leaves the key "LastPath".
        // The key is kept because NextBtnClick stores the accepted answer under it.
        UserRegistryValue = Value.mid(14);
        Value = dm ? dm->GetFromCurrentUser(UserRegistryValue) : QString();
    }
    // 4.
    const QString mask = dm ? dm->TvoriEditMask(EditMask, nullptr) : EditMask;
    const int maxLength = dm ? dm->TvoriMaxLength(EditMask, nullptr) : 0;
    // Two extra characters leave room for the frame: with cw 7 and a display width of 10 this is
    // 84 pixels.
    stdWidth = cw * (DisplayWidth + 2);
    // PickValues is looked at here, before the Reference and Lookup branches may fill it from the
    // kind table, so those later values don't change this choice.
    kind = InputControlOf(Sfk, !PickValues.isEmpty());
    if (kind == TInputControl::RadioOnly)
        throw Exception(Localized(598, QStringLiteral("Za komponento tipa \"%s1%\" uporabite SelectWizard."),
                                  {Sfk == 10 ? QStringLiteral("sfkRadioList") : QStringLiteral("sfkYesNoRadio")}));

    QWidget *area = ContentArea();
    // 5. The caption.
    Lbl = new QLabel(FieldCaption + QStringLiteral("  "), area);
    Lbl->setObjectName(QStringLiteral("Lbl"));
    Lbl->setWordWrap(false);
    Lbl->adjustSize();
    // This position suits the one-line kinds. Memo, RichEdit and CheckList move the caption up
    // again to make room for their height.
    Lbl->move(40, area->height() * 2 / 3);
    if (!Description.isEmpty()) {
        // A caption with a description tells it when clicked.
        Lbl->setToolTip(Description);
        Lbl->setCursor(Qt::PointingHandCursor);
        QPalette p = Lbl->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        Lbl->setPalette(p);
        // A QLabel has no clicked signal, so the wizard watches the label's mouse events itself in
        // eventFilter.
        Lbl->installEventFilter(this);
    }
    // Comes after the description colour so that a configured style can override it, and before
    // the control is placed because a different font changes the caption's width.
    ApplyFieldCaptionStyle(Lbl);
    Lbl->show();
    // 7. The text after the control.
    if (!TextAfter.isEmpty()) {
        aLbl = new QLabel(QStringLiteral("  ") + TextAfter, area);
        aLbl->setObjectName(QStringLiteral("aLbl"));
        aLbl->show();
    }

    // Makes the line edit shared by several kinds and registers it as the control to focus.
    // Passing false for withMask ignores the field's mask but still applies its maximum length.
    const auto maskEdit = [&](const QString &text, bool withMask) {
        TE = new TkMaskEdit(area);
        TE->setObjectName(QStringLiteral("TE"));
        if (withMask && !mask.isEmpty())
            TE->SetEditMask(mask);
        if (maxLength > 0)
            TE->setMaxLength(maxLength);
        TE->setText(text);
        CurControl = TE;
        return TE;
    };
    // Values and items belong together by position; the combo shows the items and cmbValues keeps
    // the values for ReadValue. With values "1;2", items "Da;Ne" and Value "2", the index is 1 and
    // "Ne" is shown. Variables are replaced in the shown texts, not in the stored values. A Value
    // that isn't in the list gives index -1, so nothing is selected.
    const auto valueCombo = [&](QStringList values, QStringList items) {
        if (DoConvertOverVariables && dm)
            for (QString &item : items)
                item = dm->PretvoriPrekoVsehSpremenljivk(SenderGlavni, FieldCaption, item, false).ToString();
        CMB = new TkComboBox(area);
        CMB->setObjectName(QStringLiteral("CMB"));
        cmbValues = values;
        for (int i = 0; i < items.size(); ++i)
            CMB->addItem(items[i]);
        CMB->setCurrentIndex(int(values.indexOf(Value)));
        CMB->setMinimumHeight(CompHeight);
        CurControl = CMB;
        PlaceControl(CMB, ItemsWidth(CMB, items), std::max(CompHeight, CMB->sizeHint().height()));
    };

    // 6. The control of the kind.
    switch (kind) {
    case TInputControl::MaskEdit:
        PlaceControl(maskEdit(Value, true), stdWidth, CompHeight);
        break;
    case TInputControl::Blank:
        // This kind starts empty whatever Value holds, and without a mask.
        PlaceControl(maskEdit(QString(), false), stdWidth, CompHeight);
        break;
    case TInputControl::EditCombo:
        editCombo = new QComboBox(area);
        editCombo->setObjectName(QStringLiteral("EditCombo"));
        editCombo->setEditable(true);
        // The list is made of suggestions; the text itself is the value, so there is no separate
        // value list as in ValueCombo.
        editCombo->addItems(SplitList(PickList));
        editCombo->setEditText(Value);
        CurControl = editCombo;
        PlaceControl(editCombo, stdWidth, CompHeight);
        break;
    case TInputControl::File: {
        maskEdit(Sfk == 93 && dm ? dm->ParsePathConsts(Value) : Value, true);
        fileBtn = new QToolButton(area);
        fileBtn->setObjectName(QStringLiteral("FileBtn"));
        fileBtn->setText(QStringLiteral("..."));
        fileBtn->setAutoRaise(true);
        connect(fileBtn, &QToolButton::clicked, this, [this] { ChooseFiles(); });
        // The edit keeps stdWidth while the window also reserves one button width, for example 84
        // + 24 = 108. The button is positioned afterwards because the edit gets its final place in
        // this call.
        PlaceControl(TE, stdWidth, CompHeight, stdWidth + CompHeight);
        fileBtn->setGeometry(TE->x() + TE->width(), TE->y(), CompHeight, CompHeight);
        fileBtn->show();
        break;
    }
    case TInputControl::Number: {
        DBN = new TkNumEditNew(area);
        DBN->setObjectName(QStringLiteral("DBN"));
        if (maxLength > 0)
            DBN->setMaxLength(maxLength);
        const QString display = SpecColumn("DisplayFormat"), edit = SpecColumn("EditFormat");
        DBN->SetDisplayFormat(dm ? dm->TvoriDisplayFormat(display, nullptr) : display);
        DBN->SetEditFormat(dm ? dm->TvoriDisplayFormat(edit, nullptr) : edit);
        DBN->SetAllowEmpty(true);
        // Empty and zero are different answers here: an empty Value leaves the editor empty, and
        // ReadValue returns it as empty text again.
        if (Value.isEmpty()) {
            DBN->SetEmpty(true);
        } else {
            bool ok = false;
            const double v = Value.trimmed().toDouble(&ok);
            DBN->SetValue(ok ? v : StrToFloatDef(Value, 0));
        }
        DBN->Alignment = Qt::AlignRight;
        DBN->setAlignment(Qt::AlignRight);
        CurControl = DBN;
        PlaceControl(DBN, stdWidth, CompHeight);
        break;
    }
    case TInputControl::Password:
        maskEdit(Value, true);
        // Kind 2006 shows the characters as typed; the other password kinds hide them. ReadValue
        // encrypts 2006 the same way as 71.
        if (Sfk != 2006)
            TE->setEchoMode(QLineEdit::Password);
        PlaceControl(TE, stdWidth, CompHeight);
        break;
    case TInputControl::Schedule:
        maskEdit(Value, true);
        SC = new TkScheduler(area);
        SC->setObjectName(QStringLiteral("SC"));
        // The scheduler is tied to TE, and the result is read from TE's text and not from the
        // scheduler. TE therefore has to exist before SC.
        SC->SetAssociate(TE);
        SC->SetSchedulerString(Value);
        SC->SetRepeatingDisabled(Sfk == 2094);
        PlaceControl(TE, stdWidth, CompHeight, stdWidth + CompHeight);
        SC->setGeometry(TE->x() + TE->width(), TE->y(), CompHeight, CompHeight);
        SC->show();
        break;
    case TInputControl::Date: {
        // TE starts empty and without a mask, because the date goes in through DD and ReadValue
        // takes it from DD as well, not from this text.
        maskEdit(QString(), false);
        DD = new TkDateDD(area);
        DD->setObjectName(QStringLiteral("DD"));
        if (dm)
            DD->OnLocalize = [dm](QObject *sender) { dm->DoLocalizeComponent(sender); };
        // Four kinds select date types 1 to 4, so 2020 gives 3. The others that reach this branch,
        // such as 3 and 45, use 0.
        DD->SetDateType(Sfk == 2018 ? 1 : Sfk == 2019 ? 2 : Sfk == 2020 ? 3 : Sfk == 2021 ? 4 : 0);
        DD->SetAssociate(TE);
        DD->SetDatum(ParseYmdText(Value));
        DD->UpdateWidths();
        // This pair uses its own widths and not stdWidth. UpdateWidths has to run before, since
        // both widths are read here.
        PlaceControl(TE, TE->width(), CompHeight, TE->width() + DD->width());
        DD->move(TE->x() + TE->width(), TE->y());
        DD->show();
        break;
    }
    case TInputControl::DateTime: {
        DTE = new TkDateTimeDE(area);
        DTE->setObjectName(QStringLiteral("DTE"));
        DTE->SetShowSeconds(Sfk == 30 || Sfk == 2108);
        DTE->TimeIsObligatory = Sfk == 2107 || Sfk == 2108;
        DTE->TimeCBDefChecked = Sfk == 48;
        DTE->SetShowTimeCB(Sfk == 48 || Sfk == 115);
        if (dm)
            DTE->SetOnLocalize([dm](QObject *sender) { dm->DoLocalizeComponent(sender); });
        // An empty Value is not parsed, so the control keeps its initial state.
        if (!Value.isEmpty())
            DTE->SetDateTime(ParseStoredDateTime(Value));
        DTE->UpdateWidths();
        CurControl = DTE;
        PlaceControl(DTE, DTE->sizeHint().width(), std::max(CompHeight, DTE->sizeHint().height()));
        break;
    }
    case TInputControl::Time:
        DBT = new TkDBTime(area);
        DBT->setObjectName(QStringLiteral("DBT"));
        DBT->SetShowSeconds(Sfk == 92);
        if (!Value.isEmpty())
            DBT->SetTime(ParseTimeText(Value));
        CurControl = DBT;
        PlaceControl(DBT, DBT->sizeHint().width(), CompHeight);
        break;
    case TInputControl::Duration:
        DUR = new TkDBDuration(area);
        DUR->setObjectName(QStringLiteral("DUR"));
        DUR->SetShowSeconds(Sfk == 2099);
        // Blank text leaves the control unset and not at zero, which lets ReadValue return an
        // empty value for it. Other text that isn't a number becomes 0.
        if (!Value.trimmed().isEmpty())
            DUR->SetValue(Variant(StrToFloatDef(Value, 0)));
        CurControl = DUR;
        PlaceControl(DUR, stdWidth, CompHeight);
        break;
    case TInputControl::Memo: {
        DBM = new QPlainTextEdit(area);
        DBM->setObjectName(QStringLiteral("DBM"));
        DBM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (Sfk == kFixedPitchMemoKind) {
            // SQL and similar texts line up in columns.
            QFont fixed(QStringLiteral("Courier New"));
            fixed.setStyleHint(QFont::TypeWriter);
            DBM->setFont(fixed);
            DBM->setLineWrapMode(QPlainTextEdit::NoWrap);
        }
        QString shown = Value;
        // The editor works with single line feeds, while Value uses carriage return and line feed;
        // ReadValue turns them back. The replacement changes the string in place, so it is done on
        // a copy to leave Value as it was.
        DBM->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // The caption moves to the top and the memo takes its y from it, which PlaceControl then
        // keeps for this kind.
        Lbl->move(Lbl->x(), PriorBtn->height());
        DBM->move(0, Lbl->y());
        // Measured after the font choice above, because the fixed-pitch font may have a different
        // line height and digit width from the wizard's.
        const int lineHeight = QFontMetrics(DBM->font()).height();
        CurControl = DBM;
        // The memo is at least stdWidth wide, and wider if its own font needs more for
        // DisplayWidth characters. The height has one spare line: 30 lines of 16 pixels give 31 *
        // 16 = 496 plus the frame.
        PlaceControl(DBM, std::max(stdWidth, int(DisplayWidth + 2) * QFontMetrics(DBM->font()).horizontalAdvance(QLatin1Char('0'))),
                     lineHeight * (MemoLines + 1) + 2 * DBM->frameWidth());
        break;
    }
    case TInputControl::RichEdit: {
        Lbl->move(Lbl->x(), PriorBtn->height());
        // The navigator and the editor sit in one box so that PlaceControl can move them as a
        // unit. CurControl is still the editor, so the focus goes to the text and not to the box.
        auto *box = new QWidget(area);
        box->move(0, Lbl->y());
        RNAV = new TkRichNavigator(box);
        DBR = new TRichEdit(box);
        DBR->setObjectName(QStringLiteral("DBR"));
        RNAV->SetRichEdit(DBR);
        // A template field's items (TemplateItemList) drop down in the navigator's field list.
        RNAV->SetInsertFields(RichNavInsertFields);
        DBR->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Formatted content from the caller's buffer goes first. Without a buffer, or with an
        // empty one, Value is shown as plain text.
        if (ValueInStream && !ValueInStream->isEmpty())
            DBR->LoadFromBytes(*ValueInStream);
        else
            DBR->setPlainText(Value);
        // The line count comes from the specification row and not from the MemoLines member, and
        // is at least 1. With 5 lines of 16 pixels and a navigator 30 high, the box is 6 * 16 + 30
        // = 126 and the editor gets 96.
        const int lines = std::max(1, StrToIntDef(SpecColumn("MemoLines"), 0));
        const int height = (lines + 1) * fontMetrics().height() + RNAV->sizeHint().height();
        RNAV->setGeometry(0, 0, stdWidth, RNAV->sizeHint().height());
        DBR->setGeometry(0, RNAV->height(), stdWidth, height - RNAV->height());
        CurControl = DBR;
        PlaceControl(box, stdWidth, height);
        break;
    }
    case TInputControl::RichView:
        // The rich-view document editor comes with the rich-text engine.
        throw Exception(QStringLiteral("Urejevalnik dokumentov za polje \"%1\" bo na voljo z urejevalnikom "
                                       "obogatenega besedila.")
                                .arg(FieldCaption));
    case TInputControl::ValueCombo:
        valueCombo(SplitList(PickValues), SplitList(PickList));
        break;
    case TInputControl::CheckList: {
        CHK = new QCheckBox(Localized(93, QStringLiteral("Označi")), area);
        CHK->setObjectName(QStringLiteral("CHK"));
        CHK->move(Lbl->x() + Lbl->width(), 25);
        CHK->adjustSize();
        CHK->show();
        CLB = new QListWidget(area);
        CLB->setObjectName(QStringLiteral("CheckList"));
        const QStringList values = SplitList(PickValues);
        QStringList items = SplitList(PickList);
        if (DoConvertOverVariables && dm)
            for (QString &item : items)
                item = dm->PretvoriPrekoVsehSpremenljivk(SenderGlavni, FieldCaption, item, false).ToString();
        const QStringList ticked = SplitList(Value);
        for (int i = 0; i < items.size(); ++i) {
            auto *item = new QListWidgetItem(items[i], CLB);
            // An item without a value at its position is stored as its own text, so a short or
            // empty PickValues still works. The value travels in the item's user data because the
            // shown text may have had variables replaced.
            const QString value = i < values.size() ? values[i] : items[i];
            item->setData(Qt::UserRole, value);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(ticked.contains(value) ? Qt::Checked : Qt::Unchecked);
        }
        // The box sets every item to its own state.
        connect(CHK, &QCheckBox::clicked, this, [this](bool on) {
            for (int i = 0; i < CLB->count(); ++i)
                CLB->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        });
        CLB->move(0, CHK->y() + 25);
        Lbl->move(Lbl->x(), CLB->y());
        const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                           : QRect(0, 0, 1024, 768);
        // An empty list has no row to measure, and sizeHintForRow then returns -1, so
        // CompItemHeight stands in. Counting at least one row keeps an empty list visible.
        const int rows = std::max(1, int(items.size())) * (CLB->sizeHintForRow(0) > 0 ? CLB->sizeHintForRow(0) : CompItemHeight);
        CurControl = CLB;
        // A long list scrolls instead of growing past two thirds of the screen height: 512 pixels
        // on a screen 768 high.
        PlaceControl(CLB, ItemsWidth(CLB, items), std::min(rows + 2 * CLB->frameWidth(), screen.height() * 2 / 3));
        // PlaceControl has just moved the list to the right of the caption, so the box is lined up
        // with it again.
        CHK->move(CLB->x(), CHK->y());
        break;
    }
    case TInputControl::CheckBox:
        DBCB = new QCheckBox(area);
        DBCB->setObjectName(QStringLiteral("DBCB"));
        DBCB->setChecked(Value == QLatin1String("1"));
        CurControl = DBCB;
        PlaceControl(DBCB, 2 * fontMetrics().horizontalAdvance(QLatin1Char('W')), Lbl->height());
        break;
    case TInputControl::Color: {
        colorBox = new TkDBColorBox(area);
        colorBox->setObjectName(QStringLiteral("ColorBox"));
        bool ok = false;
        const int color = Value.trimmed().toInt(&ok);
        // Value holds the colour as a decimal number; empty or other text selects clNone.
        colorBox->SetSelected(ok ? TColor(color) : TColor(clNone));
        CurControl = colorBox;
        PlaceControl(colorBox, stdWidth, std::max(Lbl->height(), CompHeight));
        break;
    }
    case TInputControl::Reference: {
        const bool sfkRow = dm && dm->LocateSfk(Sfk);
        // Pick values given by the caller take precedence over those in the kind table.
        if (PickValues.isEmpty() && sfkRow)
            PickValues = SfkColumn("PickValues");
        PickList.clear();
        RFE = new TkReferenceEdit(area);
        RFE->setObjectName(QStringLiteral("RFE"));
        RFE->Sfk = Sfk;
        RFE->SetItemHeight(CompItemHeight);
        QStringList models = SplitList(PickValues);
        if (DoConvertOverVariables && dm)
            for (QString &m : models)
                m = dm->PretvoriPrekoVsehSpremenljivk(SenderGlavni, FieldCaption, m, false).ToString();
        RFE->SetItems(models);
        const auto variableMask = [&](const char *name) {
            const QString m = VariableText(QString::fromLatin1(name));
            return dm ? dm->TvoriEditMask(m, nullptr) : m;
        };
        RFE->SIEditMask = variableMask("PaymentReferenceMask");
        RFE->RFEditMask = variableMask("RFPaymentReferenceMask");
        RFE->TXEditMask = variableMask("TXPaymentReferenceMask");
        if (maxLength > 0)
            RFE->SetMaxLength(maxLength);
        RFE->SetGapWidth(cw);
        // Without a row in the kind table, or without numbers in it, the lengths are 4 and 22.
        // With cw 7 that makes 42 for the combo, 7 for the gap and 168 for the text, so 217 in
        // total.
        const int keyLength = sfkRow ? StrToIntDef(SfkColumn("KeyLength"), 4) : 4;
        const int textLength = sfkRow ? StrToIntDef(SfkColumn("TextLength"), 22) : 22;
        RFE->SetComboWidth(cw * (keyLength + 2));
        RFE->SetTextWidth(cw * (textLength + 2));
        RFE->SetValue(Value);
        CurControl = RFE;
        PlaceControl(RFE, cw * (keyLength + 2) + cw + cw * (textLength + 2), std::max(CompHeight, RFE->sizeHint().height()));
        break;
    }
    case TInputControl::Lookup:
        // Kind -1 leaves the page without a control. ReadValue then finds neither a lookup nor a
        // combo and keeps Value as it was passed in.
        if (Sfk == -1)
            break;
        if (!dm || !dm->LocateSfk(Sfk))
            throw Exception(Localized(599, QStringLiteral("Komponenta tipa \"%s1%\" ni podprta."), {QString::number(Sfk)}));
        {
            const QString linked = SfkColumn("LinkedToTable");
            // "2" and "4" select the SQL combo, even if the row also has pick values. For the
            // other settings the row's pick values make a value combo, and a row without them gets
            // the full lookup.
            const bool combo = linked == QLatin1String("2") || linked == QLatin1String("4");
            if (!combo && !SfkColumn("PickValues").isEmpty()) {
                PickValues = SfkColumn("PickValues");
                PickList = SfkColumn("PickList");
                // ReadValue chooses its branch by kind, so it must be told that CMB now holds the
                // answer. Left at Lookup it would find neither of its two controls and return the
                // old Value.
                kind = TInputControl::ValueCombo;
                valueCombo(SplitList(PickValues), SplitList(PickList));
            } else if (combo) {
                BuildSQLCombo();
            } else {
                BuildLookup();
            }
        }
        break;
    case TInputControl::RadioOnly:
        break;
    }

    // 9. Required or optional.
    const QColor background = EmptyOk ? palette().color(QPalette::Base) : kSkyBlue;
    // The casts give the list a single element type. Controls that this kind didn't create are
    // null and skipped.
    for (QWidget *w : {static_cast<QWidget *>(TE), static_cast<QWidget *>(DBM), static_cast<QWidget *>(DBR),
                       static_cast<QWidget *>(DBN), static_cast<QWidget *>(CMB), static_cast<QWidget *>(DTE),
                       static_cast<QWidget *>(editCombo)}) {
        if (!w)
            continue;
        QPalette p = w->palette();
        p.setColor(QPalette::Base, background);
        w->setPalette(p);
    }
    // TColor holds its bytes as blue, green, red, so 0xF0CAA6 is the same colour as kSkyBlue's A6,
    // CA, F0.
    if (LKP && !LKP->ReadOnly())
        LKP->SetlkpColor(EmptyOk ? TColor(clWindow) : TColor(0xF0CAA6));
    // Has to follow the colouring above, since it replaces the background of TE, DBN and DBM with
    // the one for fixed fields.
    if (FixedValue)
        MakeFixed();
    ActControl = CurControl;
}

// Puts the label's font and colour in one TFont, lets the settings for "FieldCaption" change it,
// and writes back just the parts that differ, so an untouched property stays as the label had it.
void TInputWizard::ApplyFieldCaptionStyle(QLabel *label)
{
    if (Extra_Settings.isEmpty())
        return;
    TFont font{label->font(), QColorToColor(label->palette().color(QPalette::WindowText))};
    const TFont before = font;
    ApplyStyleSettings(font, Extra_Settings, nullptr, QStringLiteral("FieldCaption"));
    if (font.Font != before.Font)
        label->setFont(font.Font);
    if (font.Color != before.Color) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ColorToQColor(font.Color));
        label->setPalette(pal);
    }
    // A larger or bolder font needs a wider label, and PlaceControl starts the control at the
    // label's right edge.
    label->adjustSize();
}

// Shows the description when the mouse is released on the caption and consumes that event.
// Everything else goes on to the base wizard.
bool TInputWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Lbl && event->type() == QEvent::MouseButtonRelease && !Description.isEmpty()) {
        ShowInfoBox(Description);
        return true;
    }
    return TActionWizard::eventFilter(watched, event);
}

// Needs a valid ksDM and the kind table standing on the row for Sfk; BuildPage checks both before
// calling. CustomizeSQLLookup sets the control up first, the field's own settings are laid over
// that, and the key and the refresh come last so that they work with the final filter.
void TInputWizard::BuildLookup()
{
    TksDM &dm = *ksDM;
    // 2. Who may open the referenced record.
    int buttonsType = 1;
    if (dm.ksProgramModuleCDS && dm.ksProgramModuleCDS->Active() &&
        kLocate(dm.ksProgramModuleCDS.get(), QStringLiteral("ksProgramModuleId"),
                std::vector<Variant>{Variant(StrToIntDef(SfkColumn("ksProgramModuleId"), -1))})) {
        if (const TField *f = dm.ksProgramModuleCDS->FindField(QStringLiteral("EditButtonsType")))
            buttonsType = StrToIntDef(f->AsString(), 1);
    }
    const bool admin = dm.UserIsAdmin == QLatin1String("1") || dm.UserIsAdmin == QLatin1String("2");
    const bool editHidden = admin ? buttonsType == 3 : buttonsType == 2;
    const QString linked = SfkColumn("LinkedToTable");
    // 3.
    LKP = new TkSQLLookup(ContentArea());
    LKP->setObjectName(QStringLiteral("LKP"));
    dm.CustomizeSQLLookup(SenderGlavni, LKP, Sfk, ksViewSpecId, -1, -1, -1, FieldCaption,
                          Lookup_SQLFilter_FieldValues.isEmpty(), -1, -1);
    // An empty mask leaves whatever mask and length CustomizeSQLLookup gave the control.
    if (!EditMask.isEmpty()) {
        LKP->SetEditMask(dm.TvoriEditMask(EditMask, nullptr));
        LKP->SetMaxLength(dm.TvoriMaxLength(EditMask, nullptr));
    }
    LKP->TestExitControl = NextBtn;
    LKP->LookupSQLFilter_FieldValues = Lookup_SQLFilter_FieldValues;
    const QString specFilter = SpecColumn("Lookup_SQLFilter");
    // A filter already on the control after CustomizeSQLLookup wins and is marked as type 5. The
    // specification's filter is used with its own type when there is none, and if both are empty
    // the type is 0.
    if (LKP->LookupSQLFilter.isEmpty() && !specFilter.isEmpty()) {
        LKP->LookupSQLFilter = specFilter;
        LKP->LookupSQLFilterType = StrToIntDef(SpecColumn("Lookup_SQLFilterType"), 0);
    } else {
        LKP->LookupSQLFilterType = LKP->LookupSQLFilter.isEmpty() ? 0 : 5;
    }
    LKP->DoExitAfterDropDown = true;
    if (!LKP->LookupKeyField.isEmpty() && !PrefixKey.isEmpty())
        LKP->LookupPrefixKey = PrefixKey;
    LKP->KeyValue = Value;
    LKP->DoRefresh();
    // Setting "3" removes the edit button, and "5" removes both the edit and the drop-down button.
    LKP->SetEditButtonVisible(!editHidden && linked != QLatin1String("3") && linked != QLatin1String("5"));
    LKP->SetDropDownButtonVisible(linked != QLatin1String("5"));
    LKP->ShowEditInViewMode = linked == QLatin1String("6");
    CurControl = LKP;
    // The lookup sizes itself from its key and text lengths in the wizard's letters.
    LKP->AvgLetterWidth = cw;
    LKP->MaxLetterWidth = fontMetrics().horizontalAdvance(QLatin1Char('W'));
    // Has to come before PlaceControl, which takes over the width and height this leaves on the
    // control.
    LKP->RepositionComps();
    PlaceControl(LKP, LKP->width(), LKP->height());
}

// Counterpart of BuildLookup for a combo, with the same need for ksDM and a located kind row.
// Settings that affect the rows, such as the filters, the prefix key and the empty row, are made
// before GetComboValues; the selection follows it because it searches the loaded Values.
void TInputWizard::BuildSQLCombo()
{
    TksDM &dm = *ksDM;
    kSQLDBC = new TkSQLDBComboBox(ContentArea());
    kSQLDBC->setObjectName(QStringLiteral("SQLCombo"));
    kSQLDBC->setMinimumHeight(CompHeight);
    // The sorting column is used just when the module structure check passes; otherwise AlphaSort
    // keeps its default.
    if (dm.CheckModuleStructure(2, QStringLiteral("001.088")))
        kSQLDBC->AlphaSort = SfkColumn("SortList") == QLatin1String("1");
    dm.CustomizeSQLDBCombo(SenderGlavni, kSQLDBC, Sfk, ksViewSpecId, -1, -1, -1, SpecColumn("EditDisplayLabel"),
                           Lookup_SQLFilter_FieldValues.isEmpty(), -1, -1);
    kSQLDBC->ParentField = SpecColumn("ParentField");
    // Limits the list by the parent field's present value in the caller's dataset. Without a data
    // source or such a field, the prefix key stays as CustomizeSQLDBCombo left it.
    if (!kSQLDBC->ParentField.isEmpty() && DS && DS->DataSet())
        if (const TField *parent = DS->DataSet()->FindField(kSQLDBC->ParentField))
            kSQLDBC->LookupPrefixKey = parent->AsString();
    kSQLDBC->LookupSQLFilter_FieldValues = Lookup_SQLFilter_FieldValues;
    const QString specFilter = SpecColumn("Lookup_SQLFilter");
    // Here the specification's filter replaces one that is already set, whereas BuildLookup uses
    // it just when the control has none.
    if (!specFilter.isEmpty()) {
        kSQLDBC->LookupSQLFilter = specFilter;
        kSQLDBC->LookupSQLFilterType = StrToIntDef(SpecColumn("Lookup_SQLFilterType"), 0);
    } else {
        kSQLDBC->LookupSQLFilterType = 0;
    }
    kSQLDBC->AddEmptyRow = EmptyOk;
    kSQLDBC->GetComboValues(kSQLDBC);
    // A Value that isn't among the loaded ones gives -1, so nothing is selected and ReadValue
    // returns empty text.
    kSQLDBC->setCurrentIndex(int(kSQLDBC->Values.indexOf(Value)));
    kSQLDBC->UpdateHint();
    CurControl = kSQLDBC;
    // The lengths default to 5 and 20. Keys are measured in wide letters and texts in digits: with
    // cw 7 and a W of 12 the width is 14 + 60 + 140 = 214.
    const int keyLength = StrToIntDef(SfkColumn("KeyLength"), 5), textLength = StrToIntDef(SfkColumn("TextLength"), 20);
    PlaceControl(kSQLDBC, 2 * cw + keyLength * fontMetrics().horizontalAdvance(QLatin1Char('W')) + textLength * cw,
                 std::max(CompHeight, kSQLDBC->sizeHint().height()));
}

// Goes by the controls that exist and not by kind, which also covers helpers such as the file
// button, the scheduler and the date picker. Controls with a read-only mode use it, so their
// content stays readable; the others are disabled and taken out of the focus order. ReadValue can
// still read them afterwards.
void TInputWizard::MakeFixed()
{
    if (TE)
        TE->setReadOnly(true);
    if (DBN)
        DBN->setReadOnly(true);
    if (DBM) {
        DBM->setReadOnly(true);
        QPalette p = DBM->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
        DBM->setPalette(p);
    }
    if (DBR) {
        DBR->SetReadOnly(true);
        DBR->setFocusPolicy(Qt::NoFocus);
    }
    for (QWidget *w : {static_cast<QWidget *>(CMB), static_cast<QWidget *>(editCombo), static_cast<QWidget *>(DBCB),
                       static_cast<QWidget *>(CLB), static_cast<QWidget *>(CHK), static_cast<QWidget *>(colorBox),
                       static_cast<QWidget *>(kSQLDBC), static_cast<QWidget *>(fileBtn), static_cast<QWidget *>(SC),
                       static_cast<QWidget *>(DD)})
        if (w) {
            w->setEnabled(false);
            w->setFocusPolicy(Qt::NoFocus);
        }
    if (LKP)
        LKP->SetReadOnly(true);
    if (DTE)
        DTE->SetReadOnly(true);
    if (DBT)
        DBT->setReadOnly(true);
    if (DUR)
        DUR->setReadOnly(true);
    if (RFE)
        RFE->SetReadOnly(true);
    // The wizard's window colour replaces the required or optional background, so the field no
    // longer looks like one to fill in.
    if (TE || DBN) {
        for (QWidget *w : {static_cast<QWidget *>(TE), static_cast<QWidget *>(DBN)})
            if (w) {
                QPalette p = w->palette();
                p.setColor(QPalette::Base, palette().color(QPalette::Window));
                w->setPalette(p);
            }
    }
}

// Opens the dialog where the present text points and writes the choice back to TE. The chosen list
// is also kept in chosenFiles, because the joined text can't be split reliably if a path itself
// contains a semicolon.
void TInputWizard::ChooseFiles()
{
    TFileDialogRequest r;
    r.Owner = this;
    r.Title = QStringLiteral("Izbor datoteke");
    const QString text = TE->text();
    // With several paths the folder of the first one is opened: "C:/a/x.txt;C:/b/y.txt" starts in
    // "C:/a". A single path also presets the file name.
    if (text.contains(QLatin1Char(';'))) {
        r.Files = SplitList(text);
        r.InitialDir = QFileInfo(r.Files.value(0)).path();
    } else if (!text.isEmpty()) {
        r.InitialDir = QFileInfo(text).path();
        r.FileName = QFileInfo(text).fileName();
    }
    if (!PickList.isEmpty())
        r.Filter = PickList;
    r.MultiSelect = Sfk == 93;
    QStringList files;
    // Cancelling clears the field and the remembered list, so this is also how a user takes back
    // an earlier choice.
    if (!Dialogs().OpenFile(r, files) || files.isEmpty()) {
        TE->clear();
        chosenFiles.clear();
        filesFromDialog = true;
        return;
    }
    chosenFiles = files;
    filesFromDialog = true;
    TE->setText(files.join(QLatin1Char(';')));
}

// Turns the chosen path or paths into a Value that carries the file content. Errors are caught and
// shown here, so the caller gets just false and must keep the page open. For the single-file kinds
// an empty path is accepted at this point, and NextBtnClick decides whether empty is allowed.
bool TInputWizard::ReadFiles()
{
    try {
        if (Sfk != 93) {
            Value = TE->text();
            if (Value.isEmpty())
                return true;
            QFile f(Value);
            if (!f.open(QIODevice::ReadOnly))
                throw Exception(f.errorString());
            // The text is the path, a bar and then the encoded content. Kind 2067 appends the
            // packed form, the others the plain one.
            Value += QLatin1Char('|');
            if (Sfk == 2067) {
                AppendPackedStreamBase64(f, Value);
            } else {
                const QByteArray bytes = f.readAll();
                // readAll has no error result of its own and may return the part read so far, so
                // the device's error state has to be asked before the bytes are used.
                if (f.error() != QFileDevice::NoError)
                    throw Exception(f.errorString());
                Value += StreamToBase64(bytes);
            }
            return true;
        }
        // The list from the dialog keeps a path with a semicolon whole, so the check below can
        // name and reject it. Splitting the joined text would turn it into two wrong paths.
        const QStringList files = filesFromDialog ? chosenFiles : SplitList(TE->text());
        // The bar and the hash are used as separators in the values built here, and the semicolon
        // separates paths, so a path containing one of them would make the text ambiguous.
        for (const QString &path : files)
            if (!IsUploadablePath(path))
                throw Exception(QStringLiteral("pot \"%1\" vsebuje znak \";\", \"|\" ali \"#\"").arg(path));
        Value = UploadText(files, 2067, 0, false);
        // A single file whose extension is listed in PickValues also gets its print output
        // appended after a hash. Both sides are upper-cased, so "report.docx" matches "doc;docx".
        // If the output can't be made or opened, the value goes on without it.
        if (files.size() == 1 && !PickValues.isEmpty() && ksDM) {
            const QString ext = QFileInfo(files.first()).suffix().toUpper();
            QString ps;
            if (!ext.isEmpty() && SplitList(PickValues.toUpper()).contains(ext) &&
                ksDM->PrintToPS(files.first(), QString(), ps) && QFileInfo::exists(ps)) {
                QFile f(ps);
                if (f.open(QIODevice::ReadOnly))
                    Value += QLatin1Char('#') + PackStreamToBase64(f.readAll());
            }
        }
        // An empty result is refused here even if EmptyOk is set, unlike the single-file kinds
        // above.
        if (Value.isEmpty()) {
            Refuse(Localized(597, QStringLiteral("Vsebina datoteke je prazna.")));
            return false;
        }
        // Only what was read goes, after the user agreed, and to the trash, where it can be taken back.
        if (PrefixKey == QLatin1String("#DelFile#"))
            OfferToTrashReadFiles(files);
        return true;
    } catch (const std::exception &e) {
        // The program's own exceptions carry their message as a QString; for others the text of
        // what() is taken as UTF-8.
        const auto *own = dynamic_cast<const Exception *>(&e);
        SetModalResult(0);
        ShowErrorBox(Localized(596, QStringLiteral("Pri odpiranju datoteke se je zgodila napaka:")) + QLatin1Char(' ') +
                     (own ? own->Message() : QString::fromUtf8(e.what())) + QLatin1Char('.'));
        if (CurControl)
            CurControl->setFocus(Qt::OtherFocusReason);
        return false;
    }
}

// Converts the control's content to Value and ends in CheckValue. Value is overwritten before the
// check, so it holds the new text even when false is returned. Reading again is harmless for
// passwords, because it starts from the typed text in TE and not from the already encrypted Value.
bool TInputWizard::ReadValue()
{
    switch (kind) {
    case TInputControl::MaskEdit:
    case TInputControl::Blank:
    case TInputControl::Schedule:
        Value = TE->text();
        break;
    case TInputControl::EditCombo:
        Value = editCombo->currentText();
        break;
    case TInputControl::File:
        if (!ReadFiles())
            return false;
        break;
    case TInputControl::Number:
        if (DBN->Empty()) {
            Value.clear();
        } else {
            // With an edit format the number is written in that format; without one it gets the
            // plain conversion.
            const QString edit = SpecColumn("EditFormat");
            Value = edit.isEmpty() ? FloatToStr(DBN->Value())
                                   : FormatFloat(ksDM ? ksDM->TvoriDisplayFormat(edit, nullptr) : edit, DBN->Value());
        }
        break;
    case TInputControl::Password:
        Value = TE->text();
        // Kinds 71 and 2006 are encrypted locally and 7100 through the network client, which
        // throws when there is none. Kind 19 is returned as typed.
        if (Sfk == 71 || Sfk == 2006) {
            QString cipher;
            EncryptText(Value, cipher);
            Value = cipher;
        } else if (Sfk == 7100) {
            if (!ksDM || !ksDM->NetClient)
                throw Exception(QStringLiteral("NetClient not available. AESEncrypt not possible."));
            Value = ksDM->NetClient->AESEncrypt(Value);
        }
        break;
    case TInputControl::Date:
        Value = DateToYmdText(DD->Datum());
        break;
    case TInputControl::DateTime: {
        const TDateTime v = DTE->DateTime();
        // The kinds are written in two text forms: 24, 2031 and 2107 in the stored form, and 30,
        // 48, 115 and 2108 through DateTimeToYmdHnsText. An empty date gives empty text in both.
        if (Sfk == 24 || Sfk == 2031 || Sfk == 2107)
            Value = v.IsEmpty() ? QString() : FormatStoredDateTime(true, false, true, v, false);
        else
            Value = v.IsEmpty() ? QString() : DateTimeToYmdHnsText(v);
        break;
    }
    case TInputControl::Time:
        Value = DBT->IsEmpty() ? QString() : TimeToHhNnText(Sfk == 92, false, DBT->Time());
        break;
    case TInputControl::Duration: {
        const Variant v = DUR->Value();
        Value = VarIsNull(v) || VarIsEmpty(v) ? QString() : FloatToStr(v.ToDouble());
        break;
    }
    case TInputControl::Memo:
        Value = DBM->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        break;
    case TInputControl::RichEdit:
        // With a caller's buffer the formatted bytes go there and Value is left alone; without one
        // the formatting is dropped and just the text is returned.
        if (ValueInStream)
            *ValueInStream = DBR->SaveToBytes();
        else
            Value = DBR->toPlainText();
        break;
    case TInputControl::RichView:
    case TInputControl::RadioOnly:
        break;
    case TInputControl::ValueCombo: {
        const int at = CMB->currentIndex();
        // No selection is index -1 and gives empty text, which NextBtnClick refuses for a required
        // field.
        Value = at >= 0 && at < cmbValues.size() ? cmbValues.at(at) : QString();
        break;
    }
    case TInputControl::CheckList: {
        // The result follows the order of the list, not of the earlier Value: with items 1, 2, 3 a
        // Value of "3;1" comes back as "1;3". Entries of the old Value that have no item are
        // dropped.
        QStringList ticked;
        for (int i = 0; i < CLB->count(); ++i)
            if (CLB->item(i)->checkState() == Qt::Checked)
                ticked << CLB->item(i)->data(Qt::UserRole).toString();
        Value = ticked.join(QLatin1Char(';'));
        break;
    }
    case TInputControl::CheckBox:
        // Kind 69 is stored as a word, the other check box kinds as a digit.
        if (Sfk == 69)
            Value = DBCB->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
        else
            Value = DBCB->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case TInputControl::Color:
        Value = QString::number(colorBox->Selected());
        break;
    case TInputControl::Reference:
        Value = RFE->Value();
        break;
    case TInputControl::Lookup:
        if (kSQLDBC) {
            const int at = kSQLDBC->currentIndex();
            Value = at >= 0 && at < kSQLDBC->Values.size() ? kSQLDBC->Values.at(at) : QString();
        } else if (LKP) {
            Value = LKP->KeyValue;
            // The key and the shown text are also kept separately, so the caller can use the text
            // without another lookup.
            LookupKeyValue = LKP->KeyValue;
            LookupTextValue = LKP->TextValue;
            // A key of "-1" stands for text that matches no record; it is reported with the typed
            // text and not returned as a value.
            if (Value == QLatin1String("-1")) {
                Refuse(Localized(600, QStringLiteral("Podatek \"%s1%\" ne obstaja."), {LKP->Text()}));
                return false;
            }
        }
        break;
    }
    return CheckValue();
}

// Shortens scanned codes first and then checks the shortened text, which is also what the caller
// receives. For 90002, "00123456789012345678" has 20 characters and becomes "123456789012345678";
// a code of another length or start is left alone. For 90003 and 90004 the last 10 or 12
// characters of a longer code are kept.
bool TInputWizard::CheckValue()
{
    // Scanned codes carry more digits in front than the code has.
    if (Sfk == 90002 && Value.size() == 20 && Value.startsWith(QLatin1String("00")))
        Value = Value.right(18);
    else if (Sfk == 90003 && Value.size() > 10)
        Value = Value.right(10);
    else if (Sfk == 90004 && Value.size() > 12)
        Value = Value.right(12);
    QString message;
    if (CheckKindValue(ksDM, Sfk, FieldCaption, Value, message, true))
        return true;
    Refuse(message);
    return false;
}

// The base class goes first and sets the modal result, and each failed test here puts it back to
// 0. The emptiness tests come after ReadValue because they need the converted Value.
void TInputWizard::NextBtnClick()
{
    TActionWizard::NextBtnClick();
    if (ModalResult() == 0)
        return;
    if (!ReadValue()) {
        SetModalResult(0);
        return;
    }
    const QString none = Localized(601, QStringLiteral("Vrednost ni vpisana."));
    if (!EmptyOk && Value.isEmpty()) {
        Refuse(none);
        return;
    }
    // Encrypted text may be non-empty even for an empty password, so the test above isn't enough
    // and the value is decrypted to see whether something was typed.
    if (!EmptyOk && (Sfk == 71 || Sfk == 2006)) {
        QString plain;
        DecryptText(Value, plain);
        if (plain.isEmpty()) {
            Refuse(none);
            return;
        }
    }
    // Stored last, so a refused answer doesn't replace the remembered one. File kinds remember the
    // path, because Value then holds the file's content.
    if (!UserRegistryValue.isEmpty() && ksDM)
        ksDM->SetToCurrentUser(UserRegistryValue, kind == TInputControl::File ? TE->text() : Value);
}

// Going back also reads and checks the value, so a wrong one keeps the user on the page. An empty
// required field is not refused here, and nothing is stored for the user. If the active control
// doesn't validate, ReadValue is not called and Value stays unchanged.
void TInputWizard::PriorBtnClick()
{
    TActionWizard::PriorBtnClick();
    if (!ValidateActiveControl(this, PriorBtn) || !ReadValue())
        SetModalResult(0);
}

// The settings and the header height come before BuildPage, because the caption is placed by the
// height of the content area and PlaceControl adds the header to the window's height.
int TInputWizard::ShowModal()
{
    ApplySettings(Wizard);
    UpdateHeaderHeight();
    BuildPage();
    const int result = RunModal();
    return result;
}
