/*
 * Drives a number edit, a colour box and a reference edit through key presses, focus changes and a
 * one-row table. The number edit reads and checks its text when the focus leaves, so the tests
 * type and then move to a plain edit. The dataset's state tells whether a control has begun an
 * edit, and Cancel between steps puts the record back. Message boxes go to a scripted service that
 * is given its answers beforehand.
 */
#include "Client/controls/kDBColorBox.h"
#include "Client/controls/kNumEditNew.h"
#include "Client/controls/kReferenceE.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A form with the number edit, the colour box and the reference edit over a one-row table, and a plain
// edit to leave them for.
class ControlsForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs()->Add("Barva", ftInteger);
        ds->FieldDefs()->Add("Sklic", ftString, 30);
        ds->CreateDataSet();
        ds->AppendRecord({Variant::Null(), Variant("RF18539007547034")});
        ds->MergeChangeLog();
        src = new TDataSource(&window);
        src->SetDataSet(ds.get());
        auto *layout = new QVBoxLayout(&window);
        number = new TkNumEditNew;
        color = new TkDBColorBox;
        reference = new TkReferenceEdit;
        // The order fixes the indexes used later: SI is 0, RF is 1 and TX is 2.
        reference->SetItems({"SI", "RF", "TX"});
        reference->SIEditMask = QStringLiteral("99 9999999999;0; ");
        // The 0 after the first semicolon keeps the mask's blanks out of the stored text: "18 5390
        // 0754 7034" on screen is 18539007547034 in the value.
        reference->RFEditMask = QStringLiteral("99 9999 9999 9999 9999;0; ");
        reference->TXEditMask = QStringLiteral("9999999999;0; ");
        reference->Sfk = TkReferenceEdit::PaymentReferenceSfk;
        other = new QLineEdit;
        for (QWidget *w : {static_cast<QWidget *>(number), static_cast<QWidget *>(color),
                           static_cast<QWidget *>(reference), static_cast<QWidget *>(other)})
            layout->addWidget(w);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus events reach the controls only in an active window, and the number edit depends on
        // them to read and format its text.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        SetFocusUnchecked(other);
    }
    void TearDown() override
    {
        window.hide();
        QApplication::setActiveWindow(nullptr);
    }
    // Types into the number edit from an empty text and leaves it; true when the focus left.
    bool TypeNumber(const QString &typed)
    {
        SetFocusUnchecked(number);
        number->clear();
        QTest::keyClicks(number, typed);
        return MoveFocusChecked(other);
    }

    ScopedFormatSettings format{TFormatSettings()}; // "," decimals, "." thousands
    TScriptedDialogService fake;
    std::unique_ptr<TClientDataSet> ds;
    // Declared after ds and so destroyed before it: the window takes its children, the controls
    // and the data source, along while the dataset still exists.
    QWidget window;
    TDataSource *src = nullptr;
    TkNumEditNew *number = nullptr;
    TkDBColorBox *color = nullptr;
    TkReferenceEdit *reference = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(ControlsForm, NumberFormatsRoundingAndReading)
{
    struct Case { const char *editFormat; double assigned; double stored; int maxDecimals; };
    const Case cases[] = {
        {"0.00", 1.234, 1.23, -1}, {"", 1.234, 1.234, -1}, {"#,##0.00", 1234.5, 1234.5, 2}, {"#0", 2.6, 3, 0},
        {"#0.000", 1.25, 1.25, 3},
    };
    // The edit format decides the rounding on assignment, so it is set before the value: "#0"
    // turns 2.6 into 3, and an empty format keeps 1.234. MaxDecimals does not simply follow the
    // rounding: "0.00" rounds to two places yet gives -1, while "#,##0.00" gives 2.
    for (const Case &c : cases) {
        number->SetEditFormat(QString::fromLatin1(c.editFormat));
        number->SetValue(c.assigned);
        EXPECT_DOUBLE_EQ(number->Value(), c.stored) << c.editFormat;
        EXPECT_EQ(number->MaxDecimals(), c.maxDecimals) << c.editFormat;
    }
    number->SetDisplayFormat(QStringLiteral("#,##0.00"));
    number->SetEditFormat(QStringLiteral("0.00"));
    number->SetValue(1234.5);
    EXPECT_EQ(Text(number->text()), "1.234,50") << "not focused: the display format";
    EXPECT_EQ(number->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(Text(number->ValueAsString(false)), "1234,50");
    SetFocusUnchecked(number);
    EXPECT_EQ(Text(number->text()), "1234,50");
    EXPECT_EQ(number->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_TRUE(MoveFocusChecked(other));
    // An entry text with thousand separators reads back.
    number->SetEditFormat(QStringLiteral("#,##0.00"));
    SetFocusUnchecked(number);
    EXPECT_EQ(Text(number->text()), "1.234,50");
    EXPECT_TRUE(MoveFocusChecked(other));
    EXPECT_DOUBLE_EQ(number->Value(), 1234.5);
    // The old sentinel is an ordinary number now.
    number->SetEditFormat(QStringLiteral("0.000"));
    EXPECT_TRUE(TypeNumber("-32132132132132132,322"));
    EXPECT_FALSE(number->Empty());
    // Doubles of this size are 4 apart, so the typed decimals are lost and only a bound is
    // checked.
    EXPECT_LT(number->Value(), -3.2e16);
}

TEST_F(ControlsForm, EmptyValuesAndUnreadableTexts)
{
    number->SetEditFormat(QStringLiteral("#,##0.00"));
    struct Case { bool allowEmpty; const char *typed; bool leaves; bool empty; double value; const char *asString; };
    const Case cases[] = {
        {true, "", true, true, 0, ""},             {false, "", true, false, 0, "0,00"},
        {true, "12,5", true, false, 12.5, "12,50"}, {false, "-7", true, false, -7, "-7,00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        number->SetAllowEmpty(c.allowEmpty);
        // Starting from 5 shows that the result comes from the typed text. An empty text gives an
        // empty value where that is allowed, and otherwise 0, written "0,00"; Value() reads 0 in
        // both cases.
        number->SetValue(5);
        EXPECT_EQ(TypeNumber(QString::fromLatin1(c.typed)), c.leaves);
        EXPECT_EQ(number->Empty(), c.empty);
        EXPECT_DOUBLE_EQ(number->Value(), c.value);
        EXPECT_EQ(Text(number->ValueAsString(false)), c.asString);
    }
    // A text that is no number: allowed empty, or refused with the focus kept.
    number->SetAllowEmpty(true);
    SetFocusUnchecked(number);
    // setText goes past the key filter, which would drop the second decimal separator, so the
    // unreadable text gets as far as the check on leaving.
    number->setText(QStringLiteral("1,2,3"));
    EXPECT_TRUE(MoveFocusChecked(other));
    EXPECT_TRUE(number->Empty());
    number->SetAllowEmpty(false);
    EXPECT_FALSE(number->Empty());
    SetFocusUnchecked(number);
    number->setText(QStringLiteral("1,2,3"));
    // The answer is queued first, because the box opens while the focus is moving.
    fake.AnswerMessageBox(IDOK);
    EXPECT_FALSE(MoveFocusChecked(other));
    ASSERT_EQ(fake.Shown().size(), 1u);
    EXPECT_EQ(Text(fake.Last().Text), QString::fromUtf8("Neveljavno število").toStdString());
    EXPECT_TRUE(number->hasFocus());
}

TEST_F(ControlsForm, NumberKeyFilter)
{
    number->SetEditFormat(QStringLiteral("#,##0.00"));
    struct Case { const char *start; int caret; const char *typed; const char *result; };
    const Case cases[] = {
        {"12,34", 5, "5", "12,34"},  // the decimals are full
        {"12,34", 3, "9", "12,94"},  // inside them a digit overwrites the next one
        {"12,3", 4, "4", "12,34"},
        {"12", 2, ",,", "12,"},      // one decimal separator
        {"12", 2, ".", "12"},        // the thousand separator
        {"12", 2, "ab", "12"},
        {"12", 2, "-", "-12"},
        {"12", 1, "--", "12"},       // twice: no sign
    };
    // The start text is set directly, and only the typed keys meet the filter. A minus goes to the
    // front wherever the caret is: with "12" and the caret after the 1, the first gives "-12" and
    // the second takes the sign away again.
    for (const Case &c : cases) {
        SetFocusUnchecked(number);
        number->setText(QString::fromLatin1(c.start));
        number->setCursorPosition(c.caret);
        QTest::keyClicks(number, QString::fromLatin1(c.typed));
        EXPECT_EQ(Text(number->text()), c.result) << c.start << " + " << c.typed;
    }
}

TEST_F(ControlsForm, ColourBoxShowsNullAsItsOwnColourAndStoresAChoice)
{
    color->SetDataSource(src);
    color->SetDataField("Barva");
    EXPECT_EQ(color->Selected(), TkDBColorBox::NullColor);
    EXPECT_EQ(ds->State(), dsBrowse);
    const int red = color->findData(QVariant(qint64(clRed)));
    ASSERT_GE(red, 0);
    color->setCurrentIndex(red);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice, so the
    // signal is sent by hand to stand in for one.
    emit color->activated(red);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("Barva")->AsInteger(), int(clRed));
    ds->Post();
    // A colour that is not listed gets an entry of its own.
    ds->Edit();
    ds->FieldByName("Barva")->SetAsInteger(0x123456);
    EXPECT_EQ(color->Selected(), TColor(0x123456));
    ds->Cancel();
    EXPECT_EQ(color->Selected(), clRed);
}

TEST_F(ControlsForm, ReferenceValueModelAndMasks)
{
    reference->SetDataSource(src);
    reference->SetDataField("Sklic");
    EXPECT_EQ(ds->State(), dsBrowse) << "loading edits nothing";
    // The start of the stored text selects the model and the rest goes to the number; Value()
    // joins the two again.
    EXPECT_EQ(Text(reference->ModelCombo()->currentText()), "RF");
    EXPECT_EQ(Text(reference->ReferenceEdit()->EditMask()), Text(reference->RFEditMask));
    EXPECT_EQ(Text(reference->Value()), "RF18539007547034");

    // Another model: its mask, and the number takes the focus.
    SetFocusUnchecked(reference->ModelCombo());
    reference->ModelCombo()->setCurrentIndex(2);
    emit reference->ModelCombo()->activated(2);
    EXPECT_EQ(Text(reference->ReferenceEdit()->EditMask()), Text(reference->TXEditMask));
    EXPECT_TRUE(reference->ReferenceEdit()->hasFocus());
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();

    // An empty value: the first model, and the value stays empty; an empty number clears the field.
    reference->SetValue(QString());
    EXPECT_EQ(Text(reference->ModelCombo()->currentText()), "SI");
    // The model selected by default does not count on its own: without a number the value is
    // empty, not "SI".
    EXPECT_EQ(Text(reference->Value()), "");
    SetFocusUnchecked(reference->ReferenceEdit());
    ds->Edit();
    reference->ReferenceEdit()->SetText(QString());
    // RF is selected while the number is empty, so the null field below shows that the model's
    // letters alone are not stored.
    reference->ModelCombo()->setCurrentIndex(1);
    EXPECT_TRUE(MoveFocusChecked(other));
    EXPECT_TRUE(ds->FieldByName("Sklic")->IsNull());
    ds->Cancel();

    // Another lookup kind keeps whatever mask it has.
    reference->Sfk = 0;
    reference->SetEditMask(QStringLiteral("9999;0; "));
    reference->SetValue(QStringLiteral("SI121234"));
    EXPECT_EQ(Text(reference->ReferenceEdit()->EditMask()), "9999;0; ");
    reference->ModelCombo()->setCurrentIndex(1);
    emit reference->ModelCombo()->activated(1);
    EXPECT_EQ(Text(reference->ReferenceEdit()->EditMask()), "9999;0; ");
    ds->Cancel();

    // A value no model begins stays whole in the number.
    reference->SetEditMask(QString());
    reference->SetValue(QStringLiteral("XX123"));
    // -1 is the combo box's index for no selection. The mask was cleared before, as its 9 places
    // take only digits and could not hold "XX123".
    EXPECT_EQ(reference->ModelCombo()->currentIndex(), -1);
    EXPECT_EQ(Text(reference->ReferenceEdit()->Text()), "XX123");
    ds->Cancel();

    // Read-only: no key reaches the model.
    reference->SetReadOnly(true);
    SetFocusUnchecked(reference->ModelCombo());
    const QString before = reference->ModelCombo()->currentText();
    // In an ordinary combo box Down moves to the next entry and S jumps to one beginning with S,
    // so either key would change the model.
    QTest::keyClick(reference->ModelCombo(), Qt::Key_Down);
    QTest::keyClick(reference->ModelCombo(), Qt::Key_S);
    EXPECT_EQ(reference->ModelCombo()->currentText(), before);
    EXPECT_EQ(ds->State(), dsBrowse);
}

} // namespace
