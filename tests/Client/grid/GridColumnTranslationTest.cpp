// A column caption translated against the stand-in server by an English user in translation mode: the
// layout's caption list travels with request 139 as data and the title shows the translation.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QHeaderView>

#include <mutex>

namespace {

// Runs the real log in and request path, then looks at the result twice: in the client's grid and
// in the server's own database.
class GridColumnTranslation : public MainWindowSessionTest
{
protected:
    QString StoredLabels(int layoutId)
    {
        // Keeps the server off the database during the query. The guard is declared before the
        // statement, so the statement is finished before the lock is released.
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "SELECT Diff_DisplayLabel FROM ksLayout WHERE ksLayoutId = ?1");
        st.Bind(1, qint64(layoutId));
        // The marker tells a missing layout row from a layout whose caption list is empty.
        return st.Step() ? st.Text(0) : QStringLiteral("<none>");
    }
};

TEST_F(GridColumnTranslation, ALayoutsColumnCaptionIsTranslatedAsDataAndShownOnTheTitle)
{
    // Must be stored before the frame is arranged in layout 2, since its captions are read from
    // there. char(13, 10) puts a line break between the Name=Caption lines.
    Sql("UPDATE ksLayout SET Diff_DisplayLabel = 'Sifra=Šifra' || char(13, 10) || 'Naziv=Naziv partnerja' || "
        "char(13, 10) || 'Kraj=Kraj' WHERE ksLayoutId = 2");
    NewDataModule();
    const TLoginResult result = LogIn(QStringLiteral("john"));
    ASSERT_TRUE(result.Ok) << result.ErrorText.toStdString();
    dm->DoOnCreate(nullptr);
    ASSERT_TRUE(dm->DoAfterCreate(false, nullptr));
    dm->TranslateMode = true;
    dm->TranslationPossible = true;
    // Holds the characters that would end an SQL literal or break XML if the text were pasted into
    // either unescaped.
    const QString translation = QStringLiteral("Partner's \"name\" <&> co");
    // Answers the input wizard: the question must start from the present caption, and returning
    // true accepts the new value.
    dm->InputValueWizard = [&](const QString &, const QString &, const QString &, int kind, QString &value) {
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(value, QStringLiteral("Naziv partnerja"));
        value = translation;
        return true;
    };
    // The partners' screen as the program tree opens it, then in the layout with the captions.
    Open();
    TGlavni *screen = main->CreateNewGlavni(main.get(), false, false, 11);
    TNodeValues node;
    node.ksProgramModuleId = 15;
    node.ksDMxId = 11;
    node.ksScreenId = 11;
    node.Text = QStringLiteral("Partners");
    main->AssignNodeInfoToGlavni(screen, node);
    ASSERT_TRUE(main->PostimajDesnoStran(screen, nullptr));
    TGridFrame *frame = screen->MasterFrame;
    // The layout is chosen through the request, so it has to be set before DoArrange sends it.
    frame->GetRequest().Body().Set_Master_ksLayoutId(2);
    frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    ASSERT_EQ(frame->Current_ksLayoutId, 2);
    const int column = frame->ColumnIndexOfField(QStringLiteral("Naziv"));
    ASSERT_GE(column, 0);
    // The header needs a real size before the position of its sections can be used for the click
    // below.
    frame->resize(1000, 400);
    frame->show();
    QHeaderView *header = frame->Grid->horizontalHeader();
    // Three pixels into the column and four below the top, which lies in the title row. The
    // section position is relative to the viewport, so the viewport's own offset is added.
    frame->Grid->MouseDownCoordiantes =
            QPoint(frame->Grid->viewport()->geometry().x() + header->sectionViewportPosition(column) + 3, 4);
    frame->PopupMenuPopup();
    ASSERT_TRUE(frame->MenuItem(QStringLiteral("TranslateGridColumPup"))->isVisible());
    frame->MenuItem(QStringLiteral("TranslateGridColumPup"))->trigger();

    EXPECT_EQ(ReceivedCount(139), 1);
    // The title keeps the sort marker of the view's sort column after the translated text.
    EXPECT_EQ(frame->ColumnTitle(column), translation + QStringLiteral(" partnerja") + QChar(0x00A0) + QStringLiteral(" >"));
    // The list holds the translation alone, while the title above still ends in the old caption's
    // second word.
    EXPECT_EQ(frame->Current_Diff_DisplayLabel->Value(QStringLiteral("Naziv")), translation);
    // The lines of the other two columns must come through unchanged, line breaks included.
    EXPECT_EQ(StoredLabels(2), QStringLiteral("Sifra=Šifra\r\nNaziv=") + translation + QStringLiteral("\r\nKraj=Kraj"));
    // The translation is already stored on the server, so it must not leave the layout waiting to
    // be saved.
    EXPECT_FALSE(frame->LayoutChanged());
}

} // namespace
