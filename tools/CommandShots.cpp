// The main window's commands: the about box, the settings menu open on the tree button, the status bar with
// change tracking on and the copy banner shown, and the add-in menu with the link dispatcher installed.
#include "tools/WindowShot.h"

#include "Client/actions/TActionWizards.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {

TStandInLogOn &LogOn()
{
    static TStandInLogOn logOn;
    return logOn;
}

// A variable of the session's cached table set (added when missing), as the server would have sent it.
void SetVariable(int id, const QString &code, const QString &value)
{
    TClientDataSet *v = ksDM->ksVariableCDS.get();
    if (v->Locate(QStringLiteral("Code"), Variant(code), {})) {
        v->Edit();
    } else {
        v->Append();
        v->FieldByName(QStringLiteral("ksVariableId"))->SetAsInteger(id);
        v->FieldByName(QStringLiteral("Code"))->SetAsString(code);
        v->FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(1);
    }
    v->FieldByName(QStringLiteral("FValue"))->SetAsString(value);
    v->Post();
}

std::unique_ptr<QWidget> Main(const QString &language, const std::function<void()> &beforeWindow = {})
{
    LogOn().LogIn(ShotUser(language));
    ksDM->TreeViewLookType = 2;
    if (beforeWindow)
        beforeWindow();
    auto window = std::make_unique<TMain>(false);
    window->AfterFormShow(window.get());
    window->setWindowState(Qt::WindowNoState);
    window->resize(1100, 680);
    return window;
}

// The about box as the tool-bar button shows it: the text viewer, modally, over the main window.
int AboutShot(const QString &language)
{
    std::unique_ptr<QWidget> main = Main(language);
    main->show();
    TMemoWizard w(nullptr);
    w.Wizard.Title = ::DoLocalize(185, QStringLiteral("O sistemu Dalvenor"));
    w.MemoTakesSampleFont = true;
    w.Text = static_cast<TMain *>(main.get())->AboutBoxContent();
    w.Wizard.NextCaption = ::DoLocalize(124, QStringLiteral("V redu"));
    w.Wizard.NextBtnVisible = true;
    w.Wizard.PriorBtnVisible = false;
    w.Wizard.CancelVisible = false;
    return w.ShowModal();
}

std::unique_ptr<QWidget> MenuShot(const QString &language, bool addins)
{
    std::unique_ptr<QWidget> window = Main(language);
    auto *m = static_cast<TMain *>(window.get());
    if (addins) {
        ksDM->dvDispatcher_Visible = ksDM->Outlook_Visible = true;
        ksDM->dvDispatcher_Version = QStringLiteral("1.0.0.0");
        m->SetAddinsMenu();
    }
    QTimer::singleShot(600, m, [m, addins] {
        QToolButton *button = addins ? m->LoadAllBtn : m->DrevoSBtn;
        QMenu *menu = addins ? m->InfoAddinsMenu : m->DezaDizuMenu;
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        if (addins)
            if (QAction *first = m->CommandActions.value(QStringLiteral("dvDispatcherPup")))
                QTimer::singleShot(300, menu, [menu, first] { menu->setActiveAction(first); });
    });
    return window;
}

std::unique_ptr<QWidget> StatusBarShot(const QString &language)
{
    std::unique_ptr<QWidget> window = Main(language, [] {
        SetVariable(3980, QStringLiteral("TrackChangesAvailable"), QStringLiteral("1"));
        SetVariable(3981, QStringLiteral("OriginalSQLDataBaseName"), QStringLiteral("SorvelProdukcija"));
    });
    auto *m = static_cast<TMain *>(window.get());
    m->FormShow();
    m->DoSetTrackingCollectionId(12, TText{u"Revizija 2026", u"Audit 2026"}.In(language));
    return window;
}

} // namespace

std::vector<TShot> CommandShots()
{
    return {
            {"about", nullptr, AboutShot},
            {"settings-menu", [](const QString &language) { return MenuShot(language, false); }},
            {"addins", [](const QString &language) { return MenuShot(language, true); }},
            {"statusbar", StatusBarShot},
    };
}
