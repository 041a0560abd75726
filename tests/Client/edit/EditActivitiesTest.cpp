// The invoice's activities on its edit form against the stand-in: the menu on the activity button and the
// header buttons for a draft, confirming it (saved, sent as request 11, the new status on the form and the
// grid, the menu rebuilt), the partner opened by a kind-7 activity, the button beside the due date, and the
// embedded page's messages.
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr int kActivityInvoicesScreen = 13;
constexpr int kOpenPartner = 540, kMoveDue = 542;

class EditActivities : public EditFormsSessionTest
{
protected:
    // The first invoice of the invoices' grid made a draft, its form opened from its row.
    TClientEdit *DraftForm()
    {
        screen = OpenDemoScreen(kActivityInvoicesScreen);
        frame = screen->MasterFrame;
        frame->ClientDataSet->First();
        draft = frame->ClientDataSet->FieldByName(QStringLiteral("RacunId"))->AsInteger();
        // The grid shows the open invoices: the row stays as loaded until the activity's refresh.
        Sql(QStringLiteral("UPDATE invoice SET status_id = 1, number = 'OSN-%1' WHERE id = %1").arg(draft).toUtf8().constData());
        EXPECT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("RacunId"), Variant(draft), {}));
        dm->OpenEdit(frame, frame, 3, draft, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1,
                     -1, false, -1, QString());
        return OpenedForm(3, draft);
    }
    QString Invoice(const char *column)
    {
        return Sql1(QStringLiteral("SELECT %1 FROM invoice WHERE id = %2").arg(QLatin1String(column)).arg(draft).toUtf8());
    }

    static QStringList MenuTexts(const TClientEdit *form)
    {
        QStringList out;
        for (QAction *a : form->ActivityMenu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    }
    static QAction *Item(const TClientEdit *form, const QString &text)
    {
        for (QAction *a : form->ActivityMenu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    static QStringList HeaderButtons(const TClientEdit *form)
    {
        QStringList out;
        for (QToolButton *b : form->HeaderPanel->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            if (!b->isHidden())
                out << b->text();
        return out;
    }
    QString Sql1(const QByteArray &sql)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), sql);
        return st.Step() ? st.Text(0) : QString();
    }

    TGlavni *screen = nullptr;
    TGridFrame *frame = nullptr;
    int draft = -1;
};

TEST_F(EditActivities, ConfirmingADraftOnItsFormMovesItsStatusOnTheFormAndTheGridAndRebuildsTheMenu)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->ActivityMenu, nullptr);
    EXPECT_EQ(form->ObjectStatusId(), 1);
    // The draft's menu item; the buttons the form's header and its due date carry.
    EXPECT_TRUE(MenuTexts(form).contains(QStringLiteral("Potrdi račun")));
    EXPECT_FALSE(MenuTexts(form).contains(QStringLiteral("Storniraj račun")));
    EXPECT_FALSE(form->ToolbarButton(QStringLiteral("ActivityBtn"))->isHidden());
    EXPECT_FALSE(form->HeaderPanel->isHidden());
    EXPECT_EQ(HeaderButtons(form), (QStringList{QStringLiteral("Odpri partnerja"), QStringLiteral("Stran računa")}));
    ASSERT_EQ(form->ViewSpecActions.size(), 1);
    EXPECT_EQ(form->ViewSpecActions.first().first, QStringLiteral("20=%1").arg(kMoveDue));
    EXPECT_FALSE(form->ViewSpecActions.first().second->isHidden());

    const QString number = Sql1(QStringLiteral("SELECT substr(issued, 1, 4) || printf('-%04d', id) FROM invoice "
                                               "WHERE id = %1").arg(draft).toUtf8());
    const int saves = ReceivedCount(11);
    Item(form, QStringLiteral("Potrdi račun"))->trigger();
    EXPECT_EQ(ReceivedCount(11), saves + 1);
    EXPECT_EQ(Invoice("status_id"), QStringLiteral("2"));
    EXPECT_EQ(Invoice("number"), number);
    // The form shows the record the server answered, in its new status.
    EXPECT_EQ(form->ObjectStatusId(), 2);
    EXPECT_EQ(form->ClientDataSet->FieldByName(QStringLiteral("Stevilka"))->AsString(), number);
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Račun je izdan in čaka na plačilo"));
    EXPECT_TRUE(form->Request.Body().CurObject().Params().contains(QStringLiteral("Izvedeno=POTRDI")));
    EXPECT_EQ(form->Request.Body().CurObject().ksObjectActivityId(), -1);
    EXPECT_TRUE(MenuTexts(form).contains(QStringLiteral("Storniraj račun")));
    EXPECT_FALSE(MenuTexts(form).contains(QStringLiteral("Potrdi račun")));
    // The grid under the form was refreshed.
    ASSERT_TRUE(frame->ClientDataSet->Locate(QStringLiteral("RacunId"), Variant(draft), {}));
    EXPECT_EQ(frame->ClientDataSet->FieldByName(QStringLiteral("ksObjectStatusId"))->AsInteger(), 2);
}

TEST_F(EditActivities, TheFieldButtonRunsItsActivityAndAKindSevenOpensThePartner)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    const QString due = Invoice("due");
    form->ViewSpecActions.first().second->click();
    EXPECT_EQ(Invoice("due"), Sql1("SELECT strftime('%Y%m%d', date(substr(due0, 1, 4) || '-' || substr(due0, 5, 2) || '-' || "
                                   "substr(due0, 7, 2), '+30 days')) FROM (SELECT '" + due.toLatin1() + "' AS due0)"));
    const int partner = form->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsInteger();
    const int loads = ReceivedCount(4);
    EXPECT_FALSE(form->DoObjectActivityClick(nullptr, kOpenPartner, true, true, false, QString()));
    EXPECT_GT(ReceivedCount(4), loads);
    EXPECT_NE(OpenedForm(1, partner), nullptr);
}

TEST_F(EditActivities, AnActivityThatTheServerKeepsRepeatingStopsAtTheLimitWithABox)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    // The cycle fixture's activity, repeated by its code "10", finishes on the server's third pass.
    const int before = ReceivedCount(11);
    EXPECT_TRUE(form->DoObjectActivityClick(nullptr, 345, true, true, false, QString()));
    EXPECT_EQ(ReceivedCount(11), before + 3);
    // A server that never ends it: the form stops and says so.
    Sql("UPDATE dv_activity_cycle SET passes = 1");
    Sql("UPDATE ksObjectActivity SET Code = 'NIKOLI' WHERE ksObjectActivityId = 345");
    dialogs.AnswerMessageBox(1);
    EXPECT_FALSE(form->DoObjectActivityClick(nullptr, 345, false, true, false, QString()));
    EXPECT_EQ(ReceivedCount(11), before + 3 + TClientEdit::kActivityRepeatLimit);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Trikrat zapored"))) << dialogs.Last().Text.toStdString();
}

TEST_F(EditActivities, ThePagesMessagesReachTheFormsChangedStateAndItsFieldsRights)
{
    TClientEdit *form = DraftForm();
    ASSERT_NE(form, nullptr);
    QString tag, data;
    form->ChromiumEventCallback(form, QStringLiteral("NotifyChange"), QString(), tag, data);
    EXPECT_TRUE(form->ChromiumDataChanged);
    EXPECT_TRUE(form->ToolbarButton(QStringLiteral("SaveBtn"))->isEnabled());
    form->ChromiumEventCallback(form, QStringLiteral("ResetChange"), QString(), tag, data);
    EXPECT_FALSE(form->ChromiumDataChanged);
    EXPECT_FALSE(form->ToolbarButton(QStringLiteral("SaveBtn"))->isEnabled());
    // The field the page stands for: Sklic (21) takes input, the status (23) does not.
    QObject page;
    for (const auto &[spec, answer] : {std::pair{21, "-1"}, std::pair{23, "0"}}) {
        page.setProperty("Tag", spec);
        tag.clear();
        form->ChromiumEventCallback(&page, QStringLiteral("GetExternalEnabled"), QString(), tag, data);
        EXPECT_EQ(tag, QStringLiteral("GetExternalEnabled"));
        EXPECT_EQ(data, QLatin1String(answer)) << spec;
    }
    // An activity the page asks for that raises answers with the error (the print of "Natisni račun").
    form->ActivityKindStep = [](const QString &, int, QObject *) -> bool { throw Exception(QStringLiteral("Ni tiskalnika.")); };
    tag.clear();
    form->ChromiumEventCallback(form, QStringLiteral("ExecuteObjectActivity"),
                                QStringLiteral("<p><i FieldName=\"Param_ksObjectActivityId\" Value=\"6\"/></p>"), tag, data);
    EXPECT_EQ(tag, QStringLiteral("Error"));
    EXPECT_EQ(data, QStringLiteral("Ni tiskalnika."));
}

} // namespace
