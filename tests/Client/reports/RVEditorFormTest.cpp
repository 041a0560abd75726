// The editor form: the default font, saving a field value, check-in and check-out, typing, the English
// texts, placeholders, row types, spelling, the marker syntax check and the field picker.

#include "Client/reports/RVARibbonFrm.h"

#include "Client/helpers/kRichTextMarkers.h"
#include "Client/reports/RVSpelling.h"
#include "Client/reports/TksDMRichText.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/xml/XMLTree.h"
#include "tests/Client/session/CacheTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QByteArray Doc(const QString &items, const QString &fonts = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\">"
                           "<font name=\"Normal\" unicode=\"1\"/>") +
            fonts + QStringLiteral("<para name=\"Left\"/></style><document>") + items +
            QStringLiteral("</document></rvxml>"))
            .toUtf8();
}

// An editor on an rvxml value in a stream, shown (its first show loads it).
struct Editor
{
    QBuffer stream;
    TRVEditor e;
    explicit Editor(const QByteArray &value, const QString &language = QStringLiteral("Slovenian"),
                    const QString &defaults = QString())
    {
        stream.setData(value);
        stream.open(QIODevice::ReadWrite);
        e.EditorType = 1;
        e.ValueInStream = &stream;
        e.DefaultSettings = defaults;
        e.SetLanguage(language);
        e.show();
    }
    QString Saved()
    {
        e.SaveValue(false);
        return QString::fromUtf8(stream.data());
    }
};

QString Attr(const TXMLTag *t, const char *name) { return t ? t->Params().GetValueByName(QLatin1String(name)) : QString(); }

} // namespace

TEST(RVEditorForm, TheDefaultFontBecomesStyleZeroAndTheTextThereKeepsItsLook)
{
    const QByteArray value = Doc(QStringLiteral("<text>zgoraj</text><table rows=\"1\" cols=\"1\"><row><cell>"
                                                "<table rows=\"1\" cols=\"1\"><row><cell><text>globoko</text></cell></row>"
                                                "</table></cell></row></table><text>spodaj</text>"));
    Editor ed(value, QStringLiteral("Slovenian"), QStringLiteral("FONTNAME=arial;FONTSIZE=x;FONTSTYLE=bold;FONTSTYLE=italic"));
    const TXMLTag *zero = ed.e.RichViewEdit1->Style.Style(TRVStyle::skText, 0);
    EXPECT_EQ(Attr(zero, "fontname"), QStringLiteral("Arial"));
    EXPECT_EQ(Attr(zero, "size"), QStringLiteral("10"));
    EXPECT_EQ(Attr(zero, "bold"), QStringLiteral("1"));
    EXPECT_EQ(Attr(zero, "italic"), QStringLiteral("1"));
    EXPECT_FALSE(ed.e.RichViewEdit1->document()->isModified());
    TXMLTree tree;
    tree.LoadFromBytes(ed.Saved().toUtf8());
    // Every text item, nested ones too, took the copy of the old style 0.
    int texts = 0;
    std::function<void(const TXMLTag &)> walk = [&](const TXMLTag &t) {
        if (t.Name() == u"text") {
            ++texts;
            const int no = Attr(&t, "textstyleno").toInt();
            EXPECT_NE(no, 0) << t.XML().toStdString();
            const TXMLTag *style = tree.DocumentElement()->GetTagByName(QStringLiteral("style"))->Items(no);
            EXPECT_NE(Attr(style, "bold"), QStringLiteral("1")) << "the old look";
        }
        for (int i = 0; i < t.Count(); ++i)
            walk(*t.Items(i));
    };
    walk(*tree.DocumentElement()->GetTagByName(QStringLiteral("document")));
    EXPECT_EQ(texts, 3);

    // An empty document: style 0 itself, and new text in it.
    Editor empty(Doc(QString()), QStringLiteral("Slovenian"), QStringLiteral("FONTNAME=arial\nFONTSIZE=14"));
    EXPECT_EQ(Attr(empty.e.RichViewEdit1->Style.Style(TRVStyle::skText, 0), "size"), QStringLiteral("14"));
    EXPECT_EQ(empty.e.RichViewEdit1->Style.Count(TRVStyle::skText), 1);
}

TEST(RVEditorForm, AValueSavedWithCtrlSClosesTheModalEditorWithOk)
{
    TScriptedDialogService dialogs;
    QBuffer stream;
    stream.setData(Doc(QStringLiteral("<text>staro</text>")));
    stream.open(QIODevice::ReadWrite);
    TRVEditor e;
    e.EditorType = 1;
    e.ValueInStream = &stream;
    QTimer::singleShot(0, &e, [&e] {
        QTextCursor c = e.RichViewEdit1->textCursor();
        c.select(QTextCursor::Document);
        c.insertText(QStringLiteral("novo besedilo"));
        QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
        QApplication::sendEvent(e.RichViewEdit1, &ctrlS);
        if (e.isVisible()) // the shortcut needs a window with focus: the command as the key runs it
            e.Command(QStringLiteral("actSave"))->trigger();
    });
    EXPECT_EQ(e.ShowModal(), 1);
    EXPECT_TRUE(QString::fromUtf8(stream.data()).contains(QLatin1String("novo besedilo")));
    EXPECT_EQ(e.RawText, QStringLiteral("novo besedilo"));

    // Changes dropped at the close question: Cancel (2), the stream untouched.
    QBuffer other;
    other.setData(Doc(QStringLiteral("<text>ostane</text>")));
    other.open(QIODevice::ReadWrite);
    TRVEditor f;
    f.EditorType = 1;
    f.ValueInStream = &other;
    dialogs.AnswerMessageBox(IDCANCEL);
    dialogs.AnswerMessageBox(IDNO);
    QTimer::singleShot(0, &f, [&f] {
        f.RichViewEdit1->textCursor().insertText(QStringLiteral("x"));
        f.close();
        EXPECT_TRUE(f.isVisible()) << "Cancel keeps the editor";
        f.close();
    });
    EXPECT_EQ(f.ShowModal(), 2);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Ali želite shraniti spremembe?"));
    EXPECT_FALSE(QString::fromUtf8(other.data()).contains(QLatin1String("xostane")));
}

TEST(RVEditorForm, CheckInSavesAndClosesCheckOutClosesAndAnUncheckedDocumentIsReadOnly)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("doc.xml"));
    for (bool checkedOut : {true, false}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Doc(QStringLiteral("<text>pogodba</text>")));
        f.close();
        TRVEditor e;
        e.FileName = file;
        e.kdsDocumentVersionId = 501;
        e.CheckedOut = checkedOut;
        e.IsReadOnly = !checkedOut;
        int closed = 0;
        e.OnClose = [&closed](TRVEditor *) { ++closed; };
        e.show();
        EXPECT_EQ(e.Command(QStringLiteral("actCheckIn"))->isEnabled(), checkedOut);
        EXPECT_EQ(e.Command(QStringLiteral("actCheckOut"))->isEnabled(), !checkedOut);
        EXPECT_EQ(e.RichViewEdit1->isReadOnly(), !checkedOut);
        if (checkedOut) {
            e.RichViewEdit1->textCursor().insertText(QStringLiteral("nova "));
            e.Command(QStringLiteral("actCheckIn"))->trigger();
            EXPECT_EQ(e.CheckInOutAction, 1022);
            QFile saved(file);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            const QByteArray text = saved.readAll();
            EXPECT_TRUE(text.contains("nova ") && text.contains("pogodba")) << text.toStdString();
        } else {
            e.Command(QStringLiteral("actCheckIn"))->trigger();
            EXPECT_EQ(e.CheckInOutAction, -1) << "disabled";
            e.Command(QStringLiteral("actCheckOut"))->trigger();
            EXPECT_EQ(e.CheckInOutAction, 1021);
        }
        EXPECT_EQ(closed, 1);
    }
}

TEST(RVEditorForm, TypingQuotesAndTheEnglishTexts)
{
    Editor sl(Doc(QString()));
    ASSERT_TRUE(sl.e.SpellEnabled) << "the Slovenian dictionary is installed (hunspell-sl)";
    for (int i = 0; i < 2; ++i) {
        QKeyEvent quote(QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::ShiftModifier, QStringLiteral("\""));
        QApplication::sendEvent(sl.e.RichViewEdit1, &quote);
        sl.e.RichViewEdit1->textCursor().insertText(i == 0 ? QStringLiteral("beseda") : QString());
    }
    EXPECT_EQ(sl.e.RichViewEdit1->toPlainText(), QStringLiteral("»beseda«"));
    EXPECT_EQ(sl.e.Command(QStringLiteral("actLanguage"))->text(), QStringLiteral("Jezik: Slovenščina"));
    EXPECT_EQ(sl.e.Command(QStringLiteral("actCheckIn"))->text(), QStringLiteral("Vloži (odkleni)"));

    TRVEditor en;
    en.SetLanguage(QStringLiteral("English (US)"));
    const struct
    {
        const char *Name, *Caption;
    } captions[] = {
            {"actRefresh", "Refresh"},           {"actInsertTemplateTable", "Insert template table"},
            {"actEditField", "Edit field"},      {"actBarcode", "Barcode"},
            {"actQRCode", "QR Code"},            {"actChart", "Chart"},
            {"actSignature", "Signature"},       {"actPreview", "Preview"},
            {"actHighlight", "Highlight hyperlinks"}, {"actShowHyperlinkContent", "Show hyperlinks content"},
            {"actCopyXML", "Copy as XML"},       {"actPasteXML", "Paste as XML"},
            {"actCheckbox", "Checkbox"},         {"actDvFields", "dv fields"},
            {"actInsertText", "Insert text"},    {"actRowDefinition", "Row definitions"},
            {"actCheckOut", "Check Out"},        {"actCheckIn", "Check In"},
            {"actSpelling", "Spelling & Grammar"}, {"actThesaurus", "Thesaurus"},
            {"actSlovenian", "Slovenian"},       {"actEnglish", "English"},
            {"actSpellSettings", "Settings"},    {"actSimple", "Simple"},
            {"actComplete", "Complete"},         {"actCheckSyntax", "Check Syntax"},
            {"actSave", "&Save     "},           {"actExit", "E&xit     "},
            {"actLanguage", "Language: Slovenščina"},
    };
    for (const auto &c : captions)
        EXPECT_EQ(en.Command(QLatin1String(c.Name))->text(), QString::fromUtf8(c.Caption)) << c.Name;
    EXPECT_EQ(en.Command(QStringLiteral("actRefresh"))->toolTip(), QStringLiteral("Get table definitions"));
    EXPECT_EQ(en.Command(QStringLiteral("actInsertText"))->toolTip(), QStringLiteral("Insert text from template"));
    try {
        en.SetLanguage(QStringLiteral("Klingon"));
        ADD_FAILURE() << "an unknown language was taken";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid language: Klingon"));
    }

    // The English syntax question of a report template; No keeps the value unsaved.
    TScriptedDialogService dialogs;
    Editor tpl(Doc(QStringLiteral("<text>Napaka § tu</text>")), QStringLiteral("English (US)"));
    tpl.e.ksReportId = 7;
    const QByteArray before = tpl.stream.data();
    dialogs.AnswerMessageBox(IDNO);
    tpl.e.Command(QStringLiteral("actSave"))->trigger();
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Syntax errors were found in this document. Do you want to save it anyway?"));
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Potrditev"));
    EXPECT_EQ(tpl.stream.data(), before);
}

TEST(RVEditorForm, PlaceholdersRowTypesAndCheckBoxes)
{
    const struct
    {
        int Kind;
        const char *Class, *Width, *Height, *Spacing;
        QSize Png;
    } pictures[] = {
            {0, "TMetafile", "", "", "", {}},
            {1, "TMetafile", "150", "150", "", {}},
            {2, "TPngImage", "400", "300", "1", {400, 300}},
            {3, "TPngImage", "", "", "1", {150, 87}},
    };
    for (const auto &p : pictures) {
        Editor ed(Doc(QString()));
        ed.e.InsertPlaceholder(p.Kind);
        TXMLTree tree;
        tree.LoadFromBytes(ed.Saved().toUtf8());
        const TXMLTag *img = tree.DocumentElement()->GetTagByName(QStringLiteral("document"))
                                     ->GetTagByName(QStringLiteral("hotimage"));
        ASSERT_TRUE(img) << p.Kind;
        EXPECT_EQ(Attr(img, "class"), QLatin1String(p.Class)) << p.Kind;
        EXPECT_EQ(Attr(img, "width"), QLatin1String(p.Width)) << p.Kind;
        EXPECT_EQ(Attr(img, "height"), QLatin1String(p.Height)) << p.Kind;
        EXPECT_EQ(Attr(img, "spacing"), QLatin1String(p.Spacing)) << p.Kind;
        if (p.Png.isValid()) {
            EXPECT_EQ(QImage::fromData(QByteArray::fromHex(Attr(img, "img").toLatin1())).size(), p.Png) << p.Kind;
        }
    }
    const char *rows[8][2] = {{"HEADER_ROW", "{header_row}"},
                              {"N_ROW", "{n_row}"},
                              {"FOOTER_ROW", "{footer_row}"},
                              {"GROUPBY_HEADER_ROW", "{groupBy_header_FieldName_row}"},
                              {"GROUPBY_FOOTER_ROW", "{groupBy_footer_FieldName_row}"},
                              {"FIRST_ROW", "{first_row}"},
                              {"ODD_ROW", "{odd_row}"},
                              {"EVEN_ROW", "{even_row}"}};
    for (int i = 0; i < 8; ++i) {
        Editor ed(Doc(QString()));
        ed.e.Command(QStringLiteral("actRow%1").arg(i))->trigger();
        const auto items = ed.e.RichViewEdit1->Items();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front().Text, QLatin1String(rows[i][0]));
        EXPECT_EQ(items.front().Tag, QLatin1String(rows[i][1]) + QStringLiteral("{text:cl:}"));
        EXPECT_TRUE(ed.e.RichViewEdit1->Style.IsJump(items.front().StyleNo)) << "a hyperlink";
    }
    Editor box(Doc(QString()));
    box.e.InsertCheckBox();
    EXPECT_TRUE(box.Saved().contains(QLatin1String("<checkbox width=\"14\" height=\"14\"")));
    // Read-only: the commands insert nothing.
    Editor ro(Doc(QStringLiteral("<text>x</text>")));
    ro.e.IsReadOnly = true;
    ro.e.InsertRowType(1);
    ro.e.InsertPlaceholder(2);
    EXPECT_EQ(ro.e.RichViewEdit1->toPlainText(), QStringLiteral("x"));
}

TEST(RVEditorForm, AMisspelledSlovenianWordIsMarkedAndItsSuggestionReplacesIt)
{
    QTemporaryDir dir;
    TRVSpelling sl(dir.path() + u'/', QStringLiteral("Slovenian"), QStringLiteral("ana"));
    ASSERT_TRUE(sl.Ready());
    EXPECT_TRUE(sl.Check(QStringLiteral("hiša")));
    EXPECT_FALSE(sl.Check(QStringLiteral("hiiša")));
    EXPECT_TRUE(sl.Suggest(QStringLiteral("hiiša")).contains(QStringLiteral("hiša")));
    sl.Learn(QStringLiteral("Dalvenorjev"));
    EXPECT_TRUE(sl.Check(QStringLiteral("Dalvenorjev")));
    TRVSpelling again(dir.path() + u'/', QStringLiteral("Slovenian"), QStringLiteral("ana"));
    EXPECT_TRUE(again.Check(QStringLiteral("Dalvenorjev"))) << "the custom words are kept";

    Editor ed(Doc(QStringLiteral("<text>To je moja hiiša.</text>")));
    QApplication::processEvents();
    const QTextBlock b = ed.e.RichViewEdit1->document()->firstBlock();
    bool marked = false;
    for (const QTextLayout::FormatRange &r : b.layout()->formats())
        marked |= r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline &&
                  b.text().mid(r.start, r.length) == u"hiiša";
    EXPECT_TRUE(marked);
    EXPECT_FALSE(ed.e.RichViewEdit1->document()->isModified()) << "the marks are no change";
}

TEST(RVEditorForm, TheMarkerSyntaxCheck)
{
    const QString fonts = QStringLiteral("<font name=\"Big\" size=\"14\" unicode=\"1\"/>"
                                         "<font name=\"Link\" jump=\"1\" unicode=\"1\"/>");
    const struct
    {
        const char *Items;
        bool Ok;
        const char *Message;
    } cases[] = {
            // A marker split by a change of font is joined and passes.
            {"<text>Ime: §fie</text><text textstyleno=\"1\" br=\"0\">ld:Naziv§ konec</text>", true, "Ni napak."},
            {"<text>Sam § tu</text>", false, "Napačna sintaksa: \"Sam § tu\"."},
            {"<text textstyleno=\"2\" tag=\"§field:A§\">A</text><text textstyleno=\"1\" br=\"0\" tag=\"§field:A§\">B</text>",
             false, "Podvojene hiperpovezave: \"§field:A§\"."},
            {"<table rows=\"1\" cols=\"1\"><row><cell><text>v celici §</text></cell></row></table>", false,
             "Napačna sintaksa: \"v celici §\"."},
            {"<text>§field:A§ in §field:B§</text>", true, "Ni napak."},
    };
    for (const auto &c : cases) {
        Editor ed(Doc(QString::fromUtf8(c.Items), fonts));
        EXPECT_EQ(ed.e.CheckDvSyntax(false), c.Ok) << c.Items;
        EXPECT_EQ(ed.e.LastSyntaxMessage, QString::fromUtf8(c.Message)) << c.Items;
        if (!c.Ok) {
            EXPECT_TRUE(ed.e.RichViewEdit1->textCursor().hasSelection()) << "the faulty item is selected";
        }
    }
    {
        // The joined marker is one item afterwards.
        Editor ed(Doc(QString::fromUtf8(cases[0].Items), fonts));
        ed.e.CheckDvSyntax(false);
        bool whole = false;
        for (const TRvItem &i : ed.e.RichViewEdit1->Items())
            whole |= i.Text.contains(QStringLiteral("§field:Naziv§"));
        EXPECT_TRUE(whole);
    }
    {
        // A link without text loses its target silently.
        Editor ed(Doc(QStringLiteral("<text tag=\"§field:X§\"></text><text>naprej</text>"), fonts));
        EXPECT_TRUE(ed.e.CheckDvSyntax(false));
        EXPECT_FALSE(ed.Saved().contains(QLatin1String("§field:X§")));
    }
    {
        // With messages: the English texts and captions.
        TScriptedDialogService dialogs;
        Editor ed(Doc(QStringLiteral("<text>a § b</text>")), QStringLiteral("English (US)"));
        dialogs.AnswerMessageBox(IDOK);
        EXPECT_FALSE(ed.e.CheckDvSyntax(true));
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Syntax error: \"a § b\"."));
        EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Warning);
        ed.e.IsReadOnly = true;
        EXPECT_FALSE(ed.e.CheckDvSyntax(true)) << "read-only: false without a message";
    }
}

TEST(RVEditorForm, TheFieldPickerWithoutAViewAndItsTokens)
{
    TksDM dm;
    std::vector<QString> asked;
    QStringList answers;
    RichTextFieldWizard() = [&](TInputValueRequest &r) {
        asked.push_back(r.Title + u'|' + r.PickValues);
        if (answers.isEmpty())
            return 2;
        r.Value = answers.takeFirst();
        return r.Value == u"#cancel" ? 2 : 1;
    };
    const struct
    {
        QStringList Answers;
        const char *Marker;
        size_t Steps;
    } cases[] = {
            {{"4"}, "§Filters§", 1},
            {{"7"}, "§table§", 1},
            {{"9"}, "§tabledef§", 1},
            {{"2", "§BOCPY§"}, "§BOCPY§", 2},
            {{"6", "§CUSRPHONE§"}, "§CUSRPHONE§", 2},
            {{"6", "§PageBreak§"}, "§PageBreak§", 2},
            {{"2", "#cancel"}, "", 2},
            {{"#cancel"}, "", 1},
            {{"1", "999"}, "", 2}, // a variable the local table does not hold
    };
    const auto reset = qScopeGuard([] { RichTextFieldWizard() = nullptr; });
    for (const auto &c : cases) {
        asked.clear();
        answers = c.Answers;
        EXPECT_EQ(RichTextFieldMarker(dm, -1), QString::fromUtf8(c.Marker)) << c.Answers.join(u',').toStdString();
        EXPECT_EQ(asked.size(), c.Steps) << c.Marker;
    }
    answers = QStringList{"6", "#cancel"};
    asked.clear();
    RichTextFieldMarker(dm, -1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].contains(QStringLiteral("§CUSRPHONE§;§CUSR§;§PageNumber:Stran: &P/&C§;§PageBreak§")));
    EXPECT_TRUE(asked[0].endsWith(QStringLiteral("|1;8;2;3;4;6;7;9")));
}

TEST(RVEditorForm, TheFieldPickerOnAViewsTablesAndEveryDateToken)
{
    TksDM dm;
    // View 5's edit tabs show view 50 (table "ORDERS"), one of them through its layout 7 ("L1").
    dm.ksEditTabCDS->SetData(TestPacket(QStringLiteral("ksEditTabId:i;ksViewId:i;Tab_ksViewId:i;Tab_ksLayoutId:s"),
                                        {{51, 5, 50, "7"}, {52, 5, 50, ""}}));
    dm.ksViewCDS->SetData(TestPacket(QStringLiteral("ksViewId:i;MasterTable:s"), {{50, "ORDERS"}}));
    dm.ksLayoutCDS->SetData(TestPacket(QStringLiteral("ksLayoutId:i;Code:s"), {{7, "L1"}}));
    for (TClientDataSet *t : {dm.ksEditTabCDS.get(), dm.ksViewCDS.get(), dm.ksLayoutCDS.get()})
        t->Open();
    QStringList asked, answers;
    RichTextFieldWizard() = [&](TInputValueRequest &r) {
        asked << QStringLiteral("%1|%2|%3|%4").arg(r.Sfk).arg(r.ksViewId).arg(r.PickValues, r.PickList);
        if (answers.isEmpty())
            return 2;
        r.Value = answers.takeFirst();
        return r.Value == u"#cancel" ? 2 : 1;
    };
    const auto reset = qScopeGuard([] { RichTextFieldWizard() = nullptr; });
    const struct
    {
        QStringList Answers;
        const char *Marker;
    } cases[] = {
            {{"7", "51"}, "§table:ORDERS-L1§"},
            {{"7", "52"}, "§table:ORDERS§"},
            {{"9", "51"}, "§tabledef:ORDERS-L1§"},
            {{"7", "#cancel"}, ""},
            {{"7", "99"}, ""}, // a tab the local table does not hold
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Answers.join(u',').toStdString());
        asked.clear();
        answers = c.Answers;
        EXPECT_EQ(RichTextFieldMarker(dm, 5), QString::fromUtf8(c.Marker));
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[1].startsWith(QStringLiteral("2051|5|"))) << "the view's tables: " << asked[1].toStdString();
    }

    // Every date token, offered with its caption, goes in as it is listed.
    QStringList markers, captions;
    for (const TMacro &m : DateMacros) {
        markers << QString::fromUtf16(m.Marker);
        captions << QString::fromUtf16(m.Caption);
    }
    for (const QString &marker : markers) {
        asked.clear();
        answers = QStringList{QStringLiteral("2"), marker};
        EXPECT_EQ(RichTextFieldMarker(dm, 5), marker);
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[1], QStringLiteral("4|-1|") + markers.join(u';') + u'|' + captions.join(u';'));
    }
}
