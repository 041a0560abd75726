// The document field's editor: documents read from blobs and memos, the user's change written back in the
// form the field held, content that is no document shown and never written, read-only rules.

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/rtl/Variant.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

QByteArray Rvxml(const QString &text)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\"><font name=\"Normal\" "
                           "unicode=\"1\"/><font name=\"Krepko\" bold=\"1\" unicode=\"1\"/><para name=\"Left\"/></style>"
                           "<document><utext textstyleno=\"1\" parastyleno=\"0\">") +
            text + QStringLiteral("</utext></document></rvxml>"))
            .toUtf8();
}

QByteArray Native(const QString &text)
{
    QTextDocument doc;
    TRVStyle style;
    LoadRvDocument(Rvxml(text), doc, style);
    return SaveRvNative(doc, style);
}

class DBRichViewEditTest : public ::testing::Test
{
protected:
    // One record: Dokument (blob), Besedilo (memo).
    void Open(const Variant &blob, const Variant &memo, const char *field)
    {
        ds.FieldDefs()->Add("Dokument", ftBlob);
        ds.FieldDefs()->Add("Besedilo", ftWideMemo);
        ds.CreateDataSet();
        ds.AppendRecord({blob, memo});
        ds.MergeChangeLog();
        src.SetDataSet(&ds);
        edit.SetDataSource(&src);
        loads = 0;
        edit.OnLoadDocument = [this](QObject *) { ++loads; };
        edit.SetDataField(QString::fromLatin1(field));
    }
    void Type(const QString &text)
    {
        edit.show();
        edit.setFocus();
        edit.moveCursor(QTextCursor::End);
        QTest::keyClicks(&edit, text);
    }
    TClientDataSet ds;
    TDataSource src;
    TDBRichViewEdit edit;
    int loads = 0;
};

TEST_F(DBRichViewEditTest, AChangeGoesBackInTheFormTheFieldHeld)
{
    const struct
    {
        const char *Name;
        Variant Blob, Memo;
        const char *Field;
        TDBRichViewEdit::TStoredForm Form;
        bool StoredNative;
    } cases[] = {
            {"a native blob", Variant(Native(QStringLiteral("Pogodba"))), Variant(), "Dokument",
             TDBRichViewEdit::TStoredForm::Native, true},
            {"an rvxml blob", Variant(Rvxml(QStringLiteral("Pogodba"))), Variant(), "Dokument",
             TDBRichViewEdit::TStoredForm::Rvxml, false},
            {"an rvxml memo", Variant(), Variant(QString::fromUtf8(Rvxml(QStringLiteral("Pogodba")))), "Besedilo",
             TDBRichViewEdit::TStoredForm::Rvxml, false},
            {"an RTF memo is written as rvxml", Variant(), Variant(QStringLiteral("{\\rtf1 Pogodba}")), "Besedilo",
             TDBRichViewEdit::TStoredForm::Rtf, false},
            {"an empty blob gets the native form", Variant(), Variant(), "Dokument", TDBRichViewEdit::TStoredForm::Empty, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ds.Close();
        ds.FieldDefs()->Clear();
        edit.SetDataField(QString());
        Open(c.Blob, c.Memo, c.Field);
        EXPECT_EQ(edit.StoredForm(), c.Form);
        EXPECT_EQ(loads, 1);
        EXPECT_FALSE(edit.isReadOnly());
        EXPECT_EQ(ds.State(), dsBrowse);
        Type(QStringLiteral(" in"));
        EXPECT_EQ(ds.State(), dsEdit);
        // A change that is no key (a toolbar's, a paste) counts too.
        edit.textCursor().insertText(QStringLiteral(" čšž"));
        ds.Post();
        TField *f = ds.FieldByName(QString::fromLatin1(c.Field));
        const QByteArray stored = f->DataType() == ftBlob ? f->AsBytes() : f->AsString().toUtf8();
        EXPECT_EQ(IsRvNative(stored), c.StoredNative);
        if (!c.StoredNative) {
            EXPECT_TRUE(stored.startsWith("<?xml")) << stored.left(40).toStdString();
        }
        // Read back, the document holds the change and keeps its bold text.
        QTextDocument doc;
        TRVStyle style;
        LoadRvDocument(stored, doc, style);
        EXPECT_TRUE(doc.toPlainText().endsWith(QStringLiteral(" in čšž"))) << doc.toPlainText().toStdString();
        if (c.Form != TDBRichViewEdit::TStoredForm::Empty && c.Form != TDBRichViewEdit::TStoredForm::Rtf) {
            EXPECT_TRUE(doc.begin().begin().fragment().charFormat().font().bold());
        }
    }
}

TEST_F(DBRichViewEditTest, ContentThatIsNoDocumentIsShownAndNeverWritten)
{
    Open(Variant(), Variant(QStringLiteral("<?xml version=\"1.0\"?><doc>vsebina</doc>")), "Besedilo");
    EXPECT_EQ(edit.StoredForm(), TDBRichViewEdit::TStoredForm::NoDocument);
    EXPECT_TRUE(edit.toPlainText().contains(QStringLiteral("<doc>vsebina</doc>")));
    EXPECT_EQ(loads, 1);
    edit.SetReadOnly(false);
    EXPECT_TRUE(edit.isReadOnly());
    Type(QStringLiteral("x"));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Besedilo"))->AsString(), QStringLiteral("<?xml version=\"1.0\"?><doc>vsebina</doc>"));
}

TEST_F(DBRichViewEditTest, ReadOnlyByChoiceOrByTheDataSetAndEscapeBringsTheFieldBack)
{
    Open(Variant(Rvxml(QStringLiteral("Pogodba"))), Variant(), "Dokument");
    edit.SetReadOnly(true);
    EXPECT_TRUE(edit.isReadOnly());
    edit.SetReadOnly(false);
    EXPECT_FALSE(edit.isReadOnly());
    Type(QStringLiteral(" nova"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Pogodba nova"));
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Pogodba"));
    ds.Cancel();
    ds.ReadOnly = true;
    src.SetDataSet(nullptr);
    src.SetDataSet(&ds);
    EXPECT_TRUE(edit.isReadOnly());
}

} // namespace
