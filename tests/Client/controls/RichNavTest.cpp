#include "Client/controls/kRichNav.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/ui/Sound.h"

#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Three paragraphs: left, centred, right.
const QByteArray Aligned = "{\\rtf1 \\pard\\ql levo\\par\\pard\\qc sredina\\par\\pard\\qr desno}";

class RichNavTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        window.resize(500, 300);
        nav = new TkRichNavigator(&window);
        edit = new TRichEdit(&window);
        edit->setGeometry(10, 70, 465, 200);
        edit->LoadFromBytes(Aligned);
        nav->SetRichEdit(edit);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void Caret(int block) { edit->setTextCursor(QTextCursor(edit->document()->findBlockByNumber(block))); }

    TScriptedDialogService dialogs;
    QWidget window;
    TkRichNavigator *nav = nullptr;
    TRichEdit *edit = nullptr;
};

TEST_F(RichNavTest, ANewToolbarHidesOpenAndSaveAndSitsOnItsEdit)
{
    for (int c = krcOpenBtn; c <= krcInsertFieldBtn; ++c) {
        const bool shown = c != krcOpenBtn && c != krcSaveBtn;
        EXPECT_EQ(nav->Comp(TkRichNavComps(c))->isVisible(), shown) << c;
    }
    // The first group is the undo button alone: it stands after one group gap.
    EXPECT_EQ(nav->UndoBtn->pos(), QPoint(5, 3));
    EXPECT_EQ(nav->CutBtn->pos(), QPoint(1 * 25 + 2 * 5, 3));
    EXPECT_EQ(nav->InsertFieldCombo->pos(), QPoint(13 * 25 + 7 * 5, 5));
    EXPECT_EQ(nav->geometry(), QRect(10, 70 - 53, 465, 53));
    EXPECT_EQ(nav->UndoBtn->toolTip(), "Razveljavi");
}

TEST_F(RichNavTest, TheCaretsParagraphPressesItsButtons)
{
    struct Case
    {
        int block;
        QToolButton *TkRichNavigator::*button;
    };
    for (const Case &c : {Case{2, &TkRichNavigator::RightAlignBtn}, Case{1, &TkRichNavigator::CenterAlignBtn},
                          Case{0, &TkRichNavigator::LeftAlignBtn}}) {
        Caret(c.block);
        EXPECT_TRUE((nav->*c.button)->isChecked()) << c.block;
    }
    Caret(1);
    edit->Paragraph().SetNumbering(nsBullet);
    edit->SelAttributes().SetStyle(fsBold | fsUnderline);
    nav->SyncFromRichEdit();
    EXPECT_TRUE(nav->BulletsBtn->isChecked());
    EXPECT_TRUE(nav->BoldBtn->isChecked());
    EXPECT_FALSE(nav->ItalicBtn->isChecked());
    EXPECT_TRUE(nav->UnderlineBtn->isChecked());
}

TEST_F(RichNavTest, ButtonsEditTheParagraphAndTheSelection)
{
    Caret(0);
    nav->RightAlignBtn->click();
    EXPECT_EQ(edit->Paragraph().Alignment(), taRightJustify);
    nav->BulletsBtn->click();
    EXPECT_EQ(edit->Paragraph().Numbering(), nsBullet);
    nav->BulletsBtn->click();
    EXPECT_EQ(edit->Paragraph().Numbering(), nsNone);
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    nav->ItalicBtn->click();
    EXPECT_EQ(edit->SelAttributes().Style(), unsigned(fsItalic));
    nav->ItalicBtn->click();
    EXPECT_EQ(edit->SelAttributes().Style(), 0u);
    // The font dialog starts from the selection and gives it the chosen font.
    dialogs.AnswerModalForm([](QDialog *form) {
        auto *d = qobject_cast<QFontDialog *>(form);
        ASSERT_NE(d, nullptr);
        QFont f = d->currentFont();
        f.setPointSize(18);
        d->setCurrentFont(f);
        d->accept();
    });
    nav->FontBtn->click();
    EXPECT_EQ(edit->SelAttributes().Size(), 18);
    EXPECT_EQ(edit->SelAttributes().Name(), edit->document()->defaultFont().family());
}

TEST_F(RichNavTest, TheComboInsertsTheValueAndShowsPoljaAgain)
{
    nav->SetInsertFields({QStringLiteral("Partner=«PARTNER_NAZIV»"), QStringLiteral("Datum=«DATUM»")});
    Caret(0);
    nav->InsertFieldCombo->showPopup();
    nav->InsertFieldCombo->hidePopup();
    ASSERT_EQ(nav->InsertFieldCombo->count(), 3);
    EXPECT_EQ(nav->InsertFieldCombo->itemText(1), "Datum") << "sorted by name";
    nav->InsertFieldCombo->setCurrentIndex(2);
    emit nav->InsertFieldCombo->activated(2);
    EXPECT_EQ(edit->document()->begin().text(), "«PARTNER_NAZIV»levo");
    EXPECT_EQ(nav->InsertFieldCombo->currentText(), "<Polja>");
    int clicked = 0;
    nav->InsertFieldBtnOnClick = [&](TkRichNavigator *sender) { clicked += sender == nav; };
    nav->InsertFieldBtn->click();
    EXPECT_EQ(clicked, 1);
}

TEST_F(RichNavTest, TheRulerAndTheParagraphSpeakPixelsAndPoints)
{
    Caret(0);
    TParaAttributes para = edit->Paragraph();
    para.SetFirstIndent(30);
    para.SetLeftIndent(-6);
    para.SetRightIndent(15);
    nav->SyncFromRichEdit();
    EXPECT_EQ(nav->Ruler->IndentFirst(), 30 * 4 / 3 + 3);
    EXPECT_EQ(nav->Ruler->IndentLeft(), 24 * 4 / 3 + 3);
    EXPECT_EQ(nav->Ruler->IndentRight(), nav->Ruler->width() - 21 * 4 / 3);
    // The left marker at pixel 43: a left indent of 30 points less the first line's.
    para.SetFirstIndent(12);
    nav->SyncFromRichEdit();
    nav->Ruler->SetIndentLeft(43);
    nav->Ruler->OnIndentChange(nav->Ruler, riLeft);
    EXPECT_EQ(para.FirstIndent(), 12);
    EXPECT_EQ(para.LeftIndent(), 30 - 12);
}

TEST_F(RichNavTest, WithoutARichEditNothingChanges)
{
    Caret(0);
    const QString before = edit->document()->toHtml();
    nav->SetRichEdit(nullptr);
    EXPECT_EQ(nav->InsertFieldCombo->count(), 0);
    // A margin drag on the ruler, and the buttons: no paragraph changes.
    QTest::mousePress(nav->Ruler, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseMove(nav->Ruler, QPoint(45, 10));
    QTest::mouseRelease(nav->Ruler, Qt::LeftButton, {}, QPoint(45, 10));
    EXPECT_EQ(nav->Ruler->MarginLeft(), 40);
    nav->CenterAlignBtn->click();
    nav->BoldBtn->click();
    EXPECT_EQ(edit->document()->toHtml(), before);
    EXPECT_FALSE(bool(edit->OnSelectionChange));
}

TEST_F(RichNavTest, OpensAndSavesThroughTheDialogs)
{
    QTemporaryDir dir;
    nav->SetVisibleComps(AllRichNavComps);
    EXPECT_TRUE(nav->OpenBtn->isVisible());
    QStringList calls;
    nav->AfterSaveToFile = [&](const QString &f) { calls << "saved " + QFileInfo(f).fileName(); };
    nav->BeforeOpenFromFile = [&](const QString &f) { calls << "opening " + QFileInfo(f).fileName(); };
    const QString file = dir.filePath(QStringLiteral("besedilo.rtf"));
    dialogs.AnswerSaveFile(file);
    nav->SaveBtn->click();
    EXPECT_EQ(dialogs.Last().Filter, "Obogateno besedilo (RTF)|*.RTF|Navadno besedilo (TXT)|*.TXT");
    edit->clear();
    dialogs.AnswerOpenFile({file});
    nav->OpenBtn->click();
    EXPECT_EQ(edit->toPlainText(), "levo\nsredina\ndesno");
    Caret(2);
    EXPECT_EQ(edit->Paragraph().Alignment(), taRightJustify);
    EXPECT_EQ(calls, (QStringList{"saved besedilo.rtf", "opening besedilo.rtf"}));
    // Saved under the text extension, the file holds the text alone; opened, it reads as text.
    const QString text = dir.filePath(QStringLiteral("besedilo.TXT"));
    dialogs.AnswerSaveFile(text);
    nav->SaveBtn->click();
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "levo\nsredina\ndesno");
}

// A data-aware edit over a memo field.
class DBRichNavTest : public RichNavTest
{
protected:
    void SetUp() override
    {
        RichNavTest::SetUp();
        ds.FieldDefs()->Add("Opis", ftMemo);
        ds.CreateDataSet();
        ds.AppendRecord({Variant(QString::fromLatin1(Aligned))});
        ds.MergeChangeLog();
        src.SetDataSet(&ds);
        db = new TDBRichEdit(&window);
        db->setGeometry(10, 70, 465, 200);
        db->SetDataSource(&src);
        db->SetDataField(QStringLiteral("Opis"));
        db->show();
        nav->SetRichEdit(db);
        db->setTextCursor(QTextCursor(db->document()->begin()));
    }
    TClientDataSet ds;
    TDataSource src;
    TDBRichEdit *db = nullptr;
};

TEST_F(DBRichNavTest, EditingPutsTheRecordIntoEditState)
{
    ASSERT_EQ(ds.State(), dsBrowse);
    nav->CenterAlignBtn->click();
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    EXPECT_TRUE(ds.FieldByName("Opis")->AsString().contains("\\qc"));
}

TEST_F(DBRichNavTest, AClosedOrReadOnlyTableBlocksEveryEdit)
{
    for (const bool close : {false, true}) {
        if (close)
            ds.Close();
        else
            ds.ReadOnly = true;
        const QString before = db->document()->toHtml();
        for (QToolButton *b : {nav->UndoBtn, nav->CutBtn, nav->PasteBtn, nav->FontBtn, nav->BoldBtn, nav->ItalicBtn,
                               nav->UnderlineBtn, nav->CenterAlignBtn, nav->RightAlignBtn, nav->BulletsBtn})
            b->click();
        nav->Ruler->SetIndentLeft(100);
        nav->Ruler->OnIndentChange(nav->Ruler, riLeft);
        EXPECT_EQ(db->document()->toHtml(), before) << close;
        TSoundRecorder sounds;
        nav->DoInsertField(QStringLiteral("«X»"));
        EXPECT_EQ(sounds.Beeps(), 1) << close;
        EXPECT_EQ(db->document()->toHtml(), before) << close;
        EXPECT_NE(ds.State(), dsEdit);
    }
}

} // namespace
