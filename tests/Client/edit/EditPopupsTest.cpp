// The pop-up menus on the edit form's metadata texts: which items a user sees, the tab under the mouse with
// hidden tabs before it, the metadata records they open and the window-size box.
#include "tests/Client/edit/EditFormFixture.h"

#include "Platform/data/Field.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>

namespace {

class EditPopups : public EditFormTest
{
protected:
    EditPopups()
    {
        dm->OpenEditStep = [this](TOpenEditCall &call) {
            opened << QStringLiteral("%1:%2").arg(call.ksViewId).arg(call.Id);
            return 0;
        };
    }

    // Field A has a hint and values, B a lookup linked to a table, C a lookup with its own values.
    TClientEdit &Built()
    {
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(101, QStringLiteral("A")).With(QStringLiteral("Description"), QStringLiteral("Namig"))
                          .With(QStringLiteral("PickList"), QStringLiteral("Da;Ne")),
                  TSpecRow(102, QStringLiteral("B")).OfKind(700),
                  TSpecRow(103, QStringLiteral("C")).OfKind(800).TextAfter(QStringLiteral("kos"))});
        // Both lists are picked from their values; only C's has texts the session may translate.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s;LinkedToTable:s;PickList:s;PickValues:s"),
                  {{Variant(1), Variant(QStringLiteral("TEXT")), Variant(QString()), Variant(QString()), Variant(QString())},
                   {Variant(700), Variant(QStringLiteral("SEZNAM")), Variant(QStringLiteral("1")), Variant(QStringLiteral("X;Y")),
                    Variant(QStringLiteral("1;2"))},
                   {Variant(800), Variant(QStringLiteral("SEZNAM")), Variant(QStringLiteral("0")), Variant(QStringLiteral("X;Y")),
                    Variant(QStringLiteral("1;2"))}});
        TClientEdit &f = Form(QStringLiteral("A;B;C"));
        f.DoAfterCreate(&f);
        f.WireMetadataMenus();
        return f;
    }

    // The visible items of the caption menu for the field's caption.
    QString LabelItems(TClientEdit &f, const QString &field)
    {
        f.PopupComponent = CaptionOf(field);
        f.LabelPopupMenuPopup();
        QStringList shown;
        for (QAction *item : f.LabelPopupMenu->actions())
            if (item->isVisible())
                shown << item->objectName();
        return shown.join(QLatin1Char(','));
    }

    QStringList opened;
};

TEST_F(EditPopups, TheCaptionMenuOffersWhatTheSessionAndTheFieldAllow)
{
    TClientEdit &f = Built();
    ASSERT_EQ(CaptionOf(QStringLiteral("A"))->property("PopupMenu").value<QObject *>(), f.LabelPopupMenu);
    struct TCase
    {
        bool translation;
        const char *admin, *field, *expected;
    } cases[] = {
            {false, "0", "A", ""},
            {false, "1", "A", "ShowViewSpecPup"},
            {true, "0", "A", "TranslateEditDisplayLabelPup,TranslateViewSpecDescriptionPup,TranslateViewSpecPickListPup"},
            // A lookup linked to a table has no values of its own to translate.
            {true, "0", "B", "TranslateEditDisplayLabelPup"},
            {true, "2", "C", "TranslateEditDisplayLabelPup,TranslateSfkPickListPup,ShowViewSpecPup"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.field) + c.admin + (c.translation ? " translation" : ""));
        dm->TranslationPossible = c.translation;
        dm->UserIsAdmin = QString::fromLatin1(c.admin);
        EXPECT_EQ(LabelItems(f, QString::fromLatin1(c.field)), QString::fromLatin1(c.expected));
    }
}

TEST_F(EditPopups, TheOtherMenusAndTheRecordsTheyOpen)
{
    TClientEdit &f = Built();
    dm->UserIsAdmin = QStringLiteral("1");
    dm->TranslationPossible = false;
    // The text after a field has its own menu.
    const std::vector<QLabel *> after = Labels(kTextAfterMarker, 103);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->property("PopupMenu").value<QObject *>(), f.TextAfterMenu);
    f.PopupComponent = after[0];
    f.TextAfterMenuPopup();
    EXPECT_FALSE(f.TranslateTextAfterPup->isVisible());
    EXPECT_TRUE(f.ShowViewSpecFromTextAfterPup->isVisible());
    f.ShowViewSpecFromTextAfterPup->trigger();
    f.PopupComponent = CaptionOf(QStringLiteral("A"));
    f.ShowViewSpecPup->trigger();
    f.MenuItem1->trigger();
    EXPECT_EQ(opened, (QStringList{"3:103", "3:101", "2:1"}));

    // The toolbar's items are the administrator's.
    f.ToolbarMenuPopup();
    EXPECT_TRUE(f.Pokaiirinoinviinookna1->isVisible());
    dm->UserIsAdmin = QStringLiteral("0");
    f.ToolbarMenuPopup();
    EXPECT_FALSE(f.MenuItem1->isVisible());
    EXPECT_FALSE(f.Pokaiirinoinviinookna1->isVisible());

    f.resize(640, 480);
    dialogs.AnswerMessageBoxDefault();
    f.Pokaiirinoinviinookna1->trigger();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatki trenutne vnosne maske:\r\nŠirina: %1\r\nVišina: %2")
                                           .arg(f.width())
                                           .arg(f.height()));
}

TEST_F(EditPopups, TheTabUnderTheMouseIsTheClickedPageWithHiddenTabsBeforeIt)
{
    QTabWidget pages;
    for (int id : {11, 12, 13}) {
        auto *page = new QWidget;
        page->setProperty("Tag", id);
        pages.addTab(page, QStringLiteral("Zavihek %1").arg(id));
    }
    pages.setTabVisible(0, false);
    pages.resize(400, 300);
    pages.show();
    const QRect third = pages.tabBar()->tabRect(2);
    ASSERT_TRUE(third.isValid());
    EXPECT_EQ(TClientEdit::TabTagAt(&pages, pages.tabBar()->mapTo(&pages, third.center())), 13);
    // Beside the tabs: none.
    EXPECT_EQ(TClientEdit::TabTagAt(&pages, QPoint(399, 299)), -1);
    EXPECT_EQ(TClientEdit::TabTagAt(nullptr, QPoint()), -1);
}

} // namespace
