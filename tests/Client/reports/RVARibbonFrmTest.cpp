#include "Client/reports/RVARibbonFrm.h"

#include "Platform/richtext/RichViewEdit.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/xml/XMLTree.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

const QByteArray kSingle = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml comments=\"17\"><style units=\"twips\">"
                           "<font name=\"Normal\" unicode=\"1\"/><para name=\"Left\"/></style>"
                           "<document><text>Body text</text></document></rvxml>";

const QByteArray kSectioned =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><documents>"
    "<LayerHeader><style><font name=\"W\"/><para/></style><document><text>watermark</text></document></LayerHeader>"
    "<Body><style><font name=\"Normal\"/><font name=\"Unused\" bold=\"1\"/><para/></style>"
    "<document><text>old body</text></document></Body>"
    "</documents><options><LeftMargin>25</LeftMargin><RightMargin>x</RightMargin><PaperSize>A4</PaperSize>"
    "<kdsDocumentVersionId>42</kdsDocumentVersionId><LandScape>1</LandScape></options></rvxml>";

class RVEditorFile : public ::testing::Test
{
protected:
    QString Write(const QByteArray &bytes)
    {
        const QString name = QDir(dir.path()).filePath(QStringLiteral("doc.xml"));
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return name;
    }
    QByteArray Read(const QString &name)
    {
        QFile f(name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    std::unique_ptr<TXMLTree> Parsed(const QString &name)
    {
        auto t = std::make_unique<TXMLTree>();
        t->LoadFromBytes(Read(name));
        return t;
    }
    QTemporaryDir dir;
};

std::string Names(const TXMLTag *tag)
{
    std::string out;
    for (int i = 0; tag && i < tag->Count(); ++i)
        out += (i ? " " : "") + tag->Items(i)->Name().toStdString();
    return out;
}

TEST_F(RVEditorFile, SingleDocumentWithAKnownIdBecomesSectioned)
{
    const QString file = Write(kSingle);
    EXPECT_EQ(TRVEditor::CommentsDocumentVersionId(QString::fromUtf8(kSingle)), 17);
    TRVEditor editor;
    editor.kdsDocumentVersionId = 17;
    editor.LoadRVXML(file);
    EXPECT_EQ(editor.RichViewEdit1->toPlainText().toStdString(), "Body text");
    auto t = Parsed(file);
    const TXMLTag *root = t->DocumentElement();
    EXPECT_EQ(Names(root), "documents options");
    EXPECT_EQ(Names(root->GetTagByName(QStringLiteral("documents"))), "Body");
    const TXMLTag *body = root->GetTagByName(QStringLiteral("documents"))->GetTagByName(QStringLiteral("Body"));
    EXPECT_EQ(body->GetTagByName(QStringLiteral("document"))->XML().toStdString(),
              "<document><text>Body text</text></document>");
    EXPECT_EQ(root->GetTagByName(QStringLiteral("options"))->XML().toStdString(),
              "<options><kdsDocumentVersionId>17</kdsDocumentVersionId></options>");
}

TEST_F(RVEditorFile, EqualIdLeavesTheFileAloneAndOptionsAreRead)
{
    const QString file = Write(kSectioned);
    TRVEditor editor;
    editor.kdsDocumentVersionId = 42;
    editor.RightMargin = 11;
    editor.LoadRVXML(file);
    EXPECT_EQ(Read(file), kSectioned);
    EXPECT_EQ(editor.RichViewEdit1->toPlainText().toStdString(), "old body");
    EXPECT_EQ(editor.LeftMargin, 25);
    EXPECT_EQ(editor.RightMargin, 11); // "x" is no number
    EXPECT_EQ(editor.IsLandscape.toStdString(), "1");
    // The unused bold style went.
    EXPECT_EQ(editor.RichViewEdit1->Style.Count(TRVStyle::skText), 1);
}

TEST_F(RVEditorFile, SavingBodyKeepsOtherSectionsAndOptions)
{
    const QString file = Write(kSectioned);
    TRVEditor editor;
    editor.kdsDocumentVersionId = 42;
    editor.FileName = file;
    editor.LoadRVXML(file);
    editor.RichViewEdit1->selectAll();
    editor.RichViewEdit1->insertPlainText(QStringLiteral("new body"));
    editor.SaveValue(false);
    EXPECT_FALSE(editor.RichViewEdit1->document()->isModified());
    EXPECT_EQ(editor.RawText.toStdString(), "new body");
    TXMLTree before;
    before.LoadFromBytes(kSectioned);
    auto after = Parsed(file);
    const TXMLTag *b = before.DocumentElement(), *a = after->DocumentElement();
    auto section = [](const TXMLTag *root, const char *name) {
        return root->GetTagByName(QStringLiteral("documents"))->GetTagByName(QString::fromLatin1(name));
    };
    EXPECT_EQ(section(a, "LayerHeader")->XML(), section(b, "LayerHeader")->XML());
    EXPECT_EQ(a->GetTagByName(QStringLiteral("options"))->XML(), b->GetTagByName(QStringLiteral("options"))->XML());
    EXPECT_EQ(Names(a->GetTagByName(QStringLiteral("documents"))), "LayerHeader Body");
    EXPECT_EQ(section(a, "Body")->GetTagByName(QStringLiteral("document"))->XML().toStdString(),
              "<document><text>new body</text></document>");
}

TEST_F(RVEditorFile, MissingVersionOptionIsAppendedLastAndSetAtOnce)
{
    const QString file = Write("<rvxml><documents><Body/></documents><options><PaperSize>A4</PaperSize></options></rvxml>");
    {
        TRVEditor unknown; // id -1: the empty option is added in the tree, the file stays
        unknown.LoadRVXML(file);
        EXPECT_EQ(Names(unknown.MainXMLTree->DocumentElement()->GetTagByName(QStringLiteral("options"))),
                  "PaperSize kdsDocumentVersionId");
        EXPECT_TRUE(Read(file).startsWith("<rvxml><documents><Body/>"));
    }
    TRVEditor editor;
    editor.kdsDocumentVersionId = 5;
    editor.LoadRVXML(file);
    auto t = Parsed(file);
    const TXMLTag *options = t->DocumentElement()->GetTagByName(QStringLiteral("options"));
    EXPECT_EQ(options->XML().toStdString(),
              "<options><PaperSize>A4</PaperSize><kdsDocumentVersionId>5</kdsDocumentVersionId></options>");
}

TEST_F(RVEditorFile, MissingSectionLoadsEmptyAndIsCreatedOnSave)
{
    const QString file = Write(kSectioned);
    TRVEditor editor;
    editor.kdsDocumentVersionId = 42;
    editor.RVXMLContent = QStringLiteral("Footer");
    editor.LoadRVXML(file);
    EXPECT_TRUE(editor.RichViewEdit1->document()->isEmpty());
    editor.SaveRVXML(file);
    EXPECT_EQ(Names(Parsed(file)->DocumentElement()->GetTagByName(QStringLiteral("documents"))),
              "LayerHeader Body Footer");
}

TEST(RVEditorValue, StreamKindsLoadAndSave)
{
    const QByteArray rvxml = "<?xml version=\"1.0\"?><rvxml><style><font/><para/></style><document><text>xml value"
                             "</text></document></rvxml>";
    // Kind 1 with "<?xml": rvxml; saved back as rvxml.
    {
        QBuffer stream;
        stream.setData(rvxml);
        TRVEditor editor;
        editor.SetData(1, 10, 10, QStringLiteral("A4"), QStringLiteral("0"));
        editor.ValueInStream = &stream;
        editor.LoadOnFirstShow();
        EXPECT_EQ(editor.RichViewEdit1->toPlainText().toStdString(), "xml value");
        editor.SaveValue(true);
        EXPECT_TRUE(stream.data().startsWith("<?xml"));
        EXPECT_EQ(stream.pos(), 0);
    }
    // Kind 1 without "<?xml" and kind 0: the native form.
    QTextDocument doc;
    TRVStyle style;
    LoadRvxml(rvxml, doc, style);
    const QByteArray native = SaveRvNative(doc, style);
    for (int kind : {1, 0}) {
        QBuffer stream;
        stream.setData(native);
        TRVEditor editor;
        editor.SetData(kind, 10, 10, QStringLiteral("A4"), QStringLiteral("0"));
        editor.ValueInStream = &stream;
        editor.LoadOnFirstShow();
        EXPECT_EQ(editor.RichViewEdit1->toPlainText().toStdString(), "xml value") << kind;
        editor.SaveValue(false);
        EXPECT_EQ(stream.data().startsWith("DVRVF1"), kind == 0) << kind;
    }
}

TEST(RVEditorValue, TemplatesAreSavedAsUnicode)
{
    QBuffer stream;
    stream.setData("<?xml version=\"1.0\"?><rvxml><style><font charset=\"238\"/><para/></style><document><text>t"
                   "</text></document></rvxml>");
    TRVEditor editor;
    editor.SetData(1, 10, 10, QStringLiteral("A4"), QStringLiteral("0"));
    editor.ValueInStream = &stream;
    editor.ksReportId = 3;
    editor.LoadOnFirstShow();
    editor.SaveValue(true);
    EXPECT_TRUE(stream.data().contains("<font charset=\"1\" unicode=\"1\"/>")) << stream.data().toStdString();
}

TEST(RVEditorValue, MillimetresToPixels)
{
    EXPECT_EQ(TRVEditor::MMToPixels(10, 96), 38);
    EXPECT_EQ(TRVEditor::MMToPixels(210, 96), 794);
    EXPECT_EQ(TRVEditor::MMToPixels(0, 96), 0);
    EXPECT_EQ(TRVEditor::CommentsDocumentVersionId(QStringLiteral("<rvxml comments=\"x\">")), -1);
    EXPECT_EQ(TRVEditor::CommentsDocumentVersionId(QStringLiteral("<rvxml>")), -1);
}

} // namespace
