#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/rtl/Variant.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

namespace {

void PutCaret(TRichEdit &edit, int block)
{
    QTextCursor c(edit.document()->findBlockByNumber(block));
    edit.setTextCursor(c);
}

TEST(RichEdit, KeepsParagraphIndentsInPoints)
{
    TRichEdit edit;
    edit.setPlainText(QStringLiteral("one\ntwo"));
    PutCaret(edit, 0);
    TParaAttributes para = edit.Paragraph();
    para.SetFirstIndent(30);
    para.SetLeftIndent(-12); // a hanging first line
    para.SetRightIndent(15);
    EXPECT_EQ(para.FirstIndent(), 30);
    EXPECT_EQ(para.LeftIndent(), -12);
    EXPECT_EQ(para.RightIndent(), 15);
    // Changing the first line keeps the other lines' distance to it.
    para.SetFirstIndent(40);
    EXPECT_EQ(para.LeftIndent(), -12);
    // The document's pixels: other lines at (40 - 12) × 4/3, the first line 12 × 4/3 further.
    const QTextBlockFormat f = edit.document()->begin().blockFormat();
    EXPECT_DOUBLE_EQ(f.leftMargin(), 28 * 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(f.textIndent(), 12 * 4.0 / 3.0);
    PutCaret(edit, 1);
    EXPECT_EQ(edit.Paragraph().FirstIndent(), 0); // the other paragraph is untouched
}

TEST(RichEdit, LoadsRtfOrPlainTextAndKeepsTheTextOnABrokenOne)
{
    TRichEdit edit;
    edit.LoadFromBytes("{\\rtf1 {\\b krepko} besedilo}");
    EXPECT_EQ(edit.toPlainText(), "krepko besedilo");
    EXPECT_FALSE(edit.Modified());
    EXPECT_THROW(edit.LoadFromBytes("{\\rtf1 {\\b never closed"), ERtfError);
    EXPECT_EQ(edit.toPlainText(), "krepko besedilo");
    edit.LoadFromBytes(QStringLiteral("čšž {\\rtf1 is text here").toUtf8());
    EXPECT_EQ(edit.toPlainText(), "čšž {\\rtf1 is text here");
    edit.LoadFromBytes("\xe8rka \x9a"); // not UTF-8: the stored code page
    EXPECT_EQ(edit.toPlainText(), "črka š");
    edit.PlainText = true;
    edit.LoadFromBytes("{\\rtf1 shown as it stands}");
    EXPECT_EQ(edit.toPlainText(), "{\\rtf1 shown as it stands}");
}

class DBRichEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs()->Add("Opis", ftMemo);
        ds.FieldDefs()->Add("Slika", ftBlob);
        ds.CreateDataSet();
        ds.AppendRecord({Variant(QStringLiteral("{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0\\fcharset238 Arial;}}"
                                                "\\qc \\'e8rka}")),
                         Variant()});
        ds.MergeChangeLog();
        src.SetDataSet(&ds);
        edit.SetDataSource(&src);
        edit.SetDataField(QStringLiteral("Opis"));
    }
    TClientDataSet ds;
    TDataSource src;
    TDBRichEdit edit;
};

TEST_F(DBRichEditTest, ShowsTheFieldAndStoresTheUsersChangeAsRtf)
{
    EXPECT_EQ(edit.toPlainText(), "črka");
    EXPECT_EQ(edit.Paragraph().Alignment(), taCenter);
    EXPECT_EQ(ds.State(), dsBrowse);
    edit.show();
    edit.setFocus();
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, QStringLiteral(" in"));
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Post();
    const QString stored = ds.FieldByName("Opis")->AsString();
    EXPECT_TRUE(IsRtf(stored.toLatin1())) << stored.toStdString();
    // Another record and back: the stored text shows the change, centred still.
    edit.LoadFromBytes(QByteArray());
    src.SetDataSet(nullptr);
    src.SetDataSet(&ds);
    EXPECT_EQ(edit.toPlainText(), "črka in");
    EXPECT_EQ(edit.Paragraph().Alignment(), taCenter);
}

TEST_F(DBRichEditTest, IsReadOnlyWithoutAFieldItMayChange)
{
    EXPECT_FALSE(edit.isReadOnly());
    ds.ReadOnly = true;
    src.SetDataSet(nullptr);
    src.SetDataSet(&ds);
    EXPECT_TRUE(edit.isReadOnly());
    edit.SetDataField(QString());
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_EQ(edit.toPlainText(), "");
}

TEST_F(DBRichEditTest, WritesABlobFieldAsBytes)
{
    edit.SetDataField(QStringLiteral("Slika"));
    ds.Edit();
    edit.setPlainText(QStringLiteral("ena"));
    ds.Post();
    EXPECT_TRUE(IsRtf(ds.FieldByName("Slika")->AsBytes()));
}

} // namespace
