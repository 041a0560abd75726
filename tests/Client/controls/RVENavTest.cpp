#include "Client/controls/kRVENav.h"

#include "Platform/richtext/RichViewEdit.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QByteArray Doc(const QString &body, const QString &fonts = QString())
{
    return (QStringLiteral("<rvxml><style><font name=\"Normal\"/><font name=\"Link\" jump=\"1\" color=\"clBlue\"/>") +
            fonts + QStringLiteral("<para/></style><document>") + body + QStringLiteral("</document></rvxml>"))
        .toUtf8();
}

struct RVENavFixture : ::testing::Test
{
    QWidget host;
    TRichViewEdit *edit = new TRichViewEdit(&host);
    TkRVENavigator *nav = nullptr;
    void Make(const QString &language = QStringLiteral("Slovenian"))
    {
        nav = new TkRVENavigator(&host, language);
        nav->SetRichViewEdit(edit);
    }
    bool Shown(QWidget *w) const
    {
        const QAction *a = nav->TB->findChild<QAction *>(w->objectName() + QStringLiteral("Action"));
        return a && a->isVisible();
    }
};

TEST_F(RVENavFixture, VisibleCompsShowAndHideTheirControls)
{
    Make();
    // A new toolbar hides only the insert-field list.
    EXPECT_FALSE(Shown(nav->InsertFieldCombo));
    for (QWidget *w : {(QWidget *)nav->UndoTBtn, (QWidget *)nav->RedoTBtn, (QWidget *)nav->BoldTBtn,
                       (QWidget *)nav->EraseDocTBtn, (QWidget *)nav->SubscriptTBtn})
        EXPECT_TRUE(Shown(w)) << w->objectName().toStdString();
    nav->SetVisibleComps(nav->VisibleComps() | RVENavComp(krvcInsertFieldCombo));
    EXPECT_TRUE(Shown(nav->InsertFieldCombo));
    EXPECT_EQ(nav->InsertFieldCombo->parentWidget(), nav->TB);
    for (TkRVENavComps c : {krvcRedoBtn, krvcUndoBtn}) {
        nav->SetVisibleComps(AllRVENavComps & ~RVENavComp(c));
        EXPECT_EQ(Shown(nav->UndoTBtn), c != krvcUndoBtn);
        EXPECT_EQ(Shown(nav->RedoTBtn), c != krvcRedoBtn);
        EXPECT_TRUE(Shown(nav->CutTBtn));
    }
    nav->SetVisibleComps(AllRVENavComps & ~RVENavComp(krvcMenu));
    EXPECT_EQ(nav->TBMenu->height() * nav->TBMenu->isVisible(), 0);
    EXPECT_EQ(nav->TBMenu->maximumHeight(), 0);
}

TEST_F(RVENavFixture, BarReadsInThePartsOrder)
{
    Make(QStringLiteral("English (US)"));
    std::string order;
    for (QAction *a : nav->TB->actions())
        order += a->objectName().chopped(6).toStdString() + " ";
    EXPECT_EQ(order, "InsertDvHyperlink RemoveHyperlink CheckSyntaxTBtn HighlightHyperlinksTBtn EraseDocTBtn OpenTBtn "
                     "SaveTBtn UndoTBtn RedoTBtn CutTBtn CopyTBtn PasteTBtn FontTBtn BoldTBtn ItalicTBtn UnderlineTBtn "
                     "SuperscriptTBtn SubscriptTBtn JustifyAlignTBtn LeftAlignTBtn CenterAlignTBtn RightAlignTBtn "
                     "BulletsTBtn InsertTableTBtn InsertFieldCombo ");
    std::string menus;
    for (QAction *a : nav->TBMenu->actions())
        menus += qobject_cast<QToolButton *>(nav->TBMenu->widgetForAction(a))->text().toStdString() + " ";
    EXPECT_EQ(menus, "Edit Font Paragraph Format Insert Table ");
    EXPECT_EQ(nav->CheckSyntaxTBtn->text().toStdString(), "Check dv syntax");
    EXPECT_EQ(nav->Resource->Action2->text().toStdString(), "Copy as XML");
    EXPECT_EQ(nav->Resource->Action3->text().toStdString(), "Paste As XML");
    EXPECT_THROW(TkRVENavigator(nullptr, QStringLiteral("Klingon")), Exception);
    TkRVENavigator slovenian(nullptr, QStringLiteral("Slovenian"));
    EXPECT_EQ(slovenian.Resource->Action2->text().toStdString(), "Kopiraj kot XML");
}

TEST_F(RVENavFixture, CheckSyntaxFindsMarkerFaults)
{
    Make();
    struct Case
    {
        const char *name;
        QString body;
        std::string slovenian;
        std::string selected;
    };
    const std::vector<Case> cases{
        {"clean", "<text>§field:A§ and text</text>", "Ni napak.", ""},
        {"lone sign", "<text>first</text><text>a § b</text>", "Napačna sintaksa: \"a § b\".", "a § b"},
        {"doubled link", "<text textstyleno=\"1\" tag=\"§f§\">one</text><text br=\"0\">x</text>"
                         "<text>p</text><text textstyleno=\"1\" tag=\"t\">a</text><text br=\"0\" textstyleno=\"1\" "
                         "tag=\"t\" foo=\"1\">b</text>",
         "Podvojene hiperpovezave: \"t\".", "ab"},
        {"in a nested cell", "<table rows=\"1\" cols=\"1\"><row><cell><table rows=\"1\" cols=\"1\"><row><cell>"
                             "<text>§x</text></cell></row></table></cell></row></table>",
         "Napačna sintaksa: \"§x\".", ""},
    };
    for (const Case &c : cases) {
        TScriptedDialogService dialogs;
        dialogs.AnswerMessageBox(IDOK);
        edit->LoadFromBytes(Doc(c.body));
        EXPECT_EQ(nav->CheckSyntax().toStdString(), c.slovenian) << c.name;
        EXPECT_EQ(dialogs.Last().Caption.toStdString(), c.slovenian == "Ni napak." ? "Obvestilo" : "Pozor") << c.name;
        if (!c.selected.empty()) {
            EXPECT_EQ(edit->textCursor().selectedText().toStdString(), c.selected) << c.name;
        }
    }
    TkRVENavigator english(&host, QStringLiteral("English (US)"));
    english.SetRichViewEdit(edit);
    TScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(IDOK);
    edit->LoadFromBytes(Doc("<text>ok</text>"));
    EXPECT_EQ(english.CheckSyntax().toStdString(), "No errors.");
    EXPECT_EQ(dialogs.Last().Caption.toStdString(), "Message");
}

TEST_F(RVENavFixture, HighlightRemembersEachColourOnceAndOffRestores)
{
    Make();
    edit->LoadFromBytes(Doc("<text textstyleno=\"1\" tag=\"a\">link</text><text textstyleno=\"2\" tag=\"b\">x</text>",
                            "<font name=\"Link2\" jump=\"1\" backcolor=\"clYellow\"/>"));
    nav->DoHighLight(true);
    nav->HighlightOn(); // what the timer does: nothing remembered twice
    EXPECT_EQ(nav->list, (QStringList{"1=clNone", "2=clYellow"}));
    EXPECT_EQ(edit->Style.Style(TRVStyle::skText, 2)->Params().GetValueByName("backcolor").toStdString(), "clSilver");
    EXPECT_EQ(edit->document()->begin().begin().fragment().charFormat().background().color(), QColor(0xC0, 0xC0, 0xC0));
    nav->DoHighLight(false);
    EXPECT_TRUE(nav->list.isEmpty());
    EXPECT_EQ(edit->Style.Style(TRVStyle::skText, 2)->Params().GetValueByName("backcolor").toStdString(), "clYellow");
    EXPECT_FALSE(edit->Style.Style(TRVStyle::skText, 1)->Params().Has("backcolor"));
    EXPECT_EQ(edit->document()->begin().begin().fragment().charFormat().background().style(), Qt::NoBrush);
}

TEST_F(RVENavFixture, ReadOnlyEditorsIgnoreHighlightPasteAndErase)
{
    Make();
    edit->LoadFromBytes(Doc("<text textstyleno=\"1\" tag=\"a\">link</text>"));
    edit->setReadOnly(true);
    nav->DoHighLight(true);
    EXPECT_FALSE(nav->Highlighted);
    EXPECT_TRUE(nav->list.isEmpty());
    QApplication::clipboard()->setText(QString::fromUtf8(Doc("<text>pasted</text>")));
    nav->PasteAsXml();
    nav->EraseDocument();
    EXPECT_EQ(edit->toPlainText().toStdString(), "link");
}

TEST_F(RVENavFixture, TheHyperlinkButtonAsksForTheTargetStartingFromTheCaretsLink)
{
    TScriptedDialogService dialogs;
    dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
    Make(QStringLiteral("English (US)"));
    edit->LoadFromBytes(Doc("<text textstyleno=\"1\" tag=\"§field:Naziv§\">link</text><text>plain</text>"));
    const auto answer = [&dialogs](const QString &typed, bool ok) {
        dialogs.AnswerModalForm([typed, ok](QDialog *form) {
            auto *target = form->findChild<QLineEdit *>(QStringLiteral("Target"));
            ASSERT_NE(target, nullptr);
            if (!typed.isNull())
                target->setText(typed);
            ok ? form->accept() : form->reject();
        });
    };
    // On the link: its target to start with, the answer replaces it.
    QTextCursor c(edit->document());
    c.setPosition(2);
    edit->setTextCursor(c);
    answer(QString(), true);
    QString target;
    EXPECT_TRUE(nav->OnAskHyperlink(target));
    EXPECT_EQ(target, QStringLiteral("§field:Naziv§"));
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Hyperlink"));
    // A selection of plain text becomes a link to the typed target; cancelled or empty, nothing happens.
    c.setPosition(4);
    c.setPosition(9, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    answer(QStringLiteral("§field:Kraj§"), true);
    nav->InsertDvHyperlinkTBtn->click();
    QTextCursor at(edit->document());
    at.setPosition(7);
    EXPECT_EQ(at.charFormat().anchorHref(), QStringLiteral("§field:Kraj§"));
    for (const bool ok : {false, true}) {
        c.setPosition(4);
        c.setPosition(9, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        answer(ok ? QStringLiteral("   ") : QStringLiteral("x"), ok);
        target.clear();
        EXPECT_FALSE(nav->OnAskHyperlink(target));
    }
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
}

TEST_F(RVENavFixture, CopyThenPasteAsXmlKeepsEveryLetterAndStyle)
{
    Make();
    for (const QString &letters : {QStringLiteral("čšž"), QStringLiteral("ŧ"), QStringLiteral("€")}) {
        edit->LoadFromBytes(Doc("<utext textstyleno=\"1\" tag=\"t\">" + letters + "</utext>"));
        edit->selectAll();
        nav->CopyAsXml();
        EXPECT_TRUE(QApplication::clipboard()->text().contains(letters));
        TRichViewEdit target;
        TkRVENavigator other(nullptr, QStringLiteral("Slovenian"));
        other.SetRichViewEdit(&target);
        other.PasteAsXml();
        EXPECT_EQ(target.toPlainText(), letters);
        const std::vector<TRvItem> items = target.Items();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Tag.toStdString(), "t");
        EXPECT_TRUE(target.Style.IsJump(items[0].StyleNo));
    }
}

TEST(RVENavLanguages, MapsEveryRow)
{
    struct Row
    {
        const char *name;
        TSpellLanguageType spell;
        TThesaurusLanguageType thesaurus;
    };
    const Row rows[] = {
        {"Czech", ltCzech, tlCzech},           {"German", ltGerman, tlGerman},
        {"Dutch (NL)", ltDutch, tlEnglish},    {"Francais", ltFrench, tlFrench},
        {"Italian", ltItalian, tlItalian},     {"Norsk (Bokmal)", ltNorwegianBok, tlNorwegianBok},
        {"Polish", ltPolish, tlPolish},        {"Portuguese (Brazilian)", ltBrPort, tlBrPort},
        {"Russian", ltRussian, tlRussian},     {"Spanish", ltSpanish, tlSpanish},
        {"Svenska", ltSwedish, tlSwedish},     {"Slovenian", ltSlovenian, tlEnglish},
        {"English (US)", ltEnglish, tlEnglish}, {"Esperanto", ltEnglish, tlEnglish},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(SpellUILanguageByName(QString::fromUtf8(r.name)), r.spell) << r.name;
        EXPECT_EQ(ThesaurusUILanguageByName(QString::fromUtf8(r.name)), r.thesaurus) << r.name;
    }
    EXPECT_EQ(int(ltSlovenian), 20);
    EXPECT_EQ(int(tlBrPort), 15);
    EXPECT_EQ(SpellDictionary(ltSlovenian).toStdString(), "sl_SI");
    EXPECT_EQ(SpellDictionary(SpellUILanguageByName(QStringLiteral("Klingon"))).toStdString(), "en_US");
}

} // namespace
