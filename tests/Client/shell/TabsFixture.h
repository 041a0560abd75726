#pragma once

// The main window against the stand-in server, for the tests of its tab row, pinned tabs and history:
// the log-on as the login form makes it, the window after its after-show step, forms opened in tabs, and
// the bar printed as a short string.
#include "Client/edit/TClientEdit.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/support/StandInSession.h"

#include <QApplication>
#include <QLayout>
#include <QTreeWidget>

#include <functional>
#include <mutex>

class TabsTest : public StandInSessionTest
{
protected:
    void SetUp() override { StartServer(); }
    void TearDown() override
    {
        main.reset();
        dm.reset();
    }

    // No pinned tabs for the user: the rows go before the log-in.
    void WithoutPinnedTabs() { Sql("DELETE FROM kusUserPreference WHERE PreferenceType = 1"); }

    // The demo user's two pinned tabs, after WithoutPinnedTabs.
    void AddPinnedTabs()
    {
        Sql("INSERT INTO kusUserPreference (kusUserId, PreferenceType, FOrder, Caption, ksImageIndexId, Context) VALUES "
            "(1, 1, 1, 'Izdani računi', 3, 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=11&ksDMxId=13&ksScreenId=13&ksProgTreeId=201'), "
            "(1, 1, 2, 'Partnerji', 1, 'dv:SorvelDemo?ActionType=2&ksProgramModuleId=15&ksDMxId=11&ksScreenId=11&ksProgTreeId=101')");
    }

    TMain &Open(const QString &user = kStandInUser)
    {
        main.reset();
        CreatedSession(user);
        dm->AdvancedClientFeatures = true;
        main = std::make_unique<TMain>(false);
        main->resize(1100, 600);
        main->AfterFormShow(main.get());
        main->ProgramStarted = true;
        return *main;
    }

    // The rows of one column of a query, joined by ",".
    QString Column(const char *sql)
    {
        std::lock_guard guard(server->Lock());
        TStatement s(server->Db(), sql);
        QStringList values;
        while (s.Step())
            values << s.Text(0);
        return values.join(QLatin1Char(','));
    }

    // A record edit form in a new tab, shown there.
    TClientEdit *Edit(const QString &caption)
    {
        auto *edit = new TClientEdit(main->PanelDesnaStran);
        main->PanelDesnaStran->layout()->addWidget(edit);
        edit->setWindowTitle(caption);
        edit->MultiTabIndex = main->GetNewMultiTab();
        main->ActivateForm(edit, false, nullptr, false);
        return edit;
    }

    QTreeWidgetItem *Node(int id) const
    {
        std::function<QTreeWidgetItem *(QTreeWidgetItem *)> find = [&](QTreeWidgetItem *n) -> QTreeWidgetItem * {
            if (NodeInfoOf(n)->ksProgTreeId == id)
                return n;
            for (int i = 0; i < n->childCount(); ++i)
                if (QTreeWidgetItem *found = find(n->child(i)))
                    return found;
            return nullptr;
        };
        for (int i = 0; i < main->TreeView->topLevelItemCount(); ++i)
            if (QTreeWidgetItem *found = find(main->TreeView->topLevelItem(i)))
                return found;
        return nullptr;
    }

    // Expands the folders on the way, as the user does.
    QTreeWidgetItem *Visit(int folder, int id)
    {
        main->IzberiNode(Node(folder), false);
        main->IzberiNode(Node(id), false);
        return Node(id);
    }

    // The tab indexes of the forms in the order of the bar's tabs, "-" for a tab without a form.
    QString FormIndexes() const
    {
        QStringList out;
        for (int i = 0; i < main->MultiTabControl->count(); ++i) {
            QWidget *form = main->GetForm(i);
            const auto *glavni = qobject_cast<TGlavni *>(form);
            const QString name = glavni ? glavni->NodeText : form ? form->windowTitle() : QString();
            out << (form ? name + QLatin1Char('=') + QString::number(TMain::FormTabIndex(form)) : QStringLiteral("-"));
        }
        return out.join(QLatin1Char(' '));
    }

    std::unique_ptr<TMain> main;
};
