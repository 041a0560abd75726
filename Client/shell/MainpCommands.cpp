// The main window's commands and menus: the tool bar's commands, the settings menu and the messages pane's
// place, the tree menu, change tracking and the copy banner in the status bar, the start timer, the preload
// thread, grid-cell hints, dialog keys, the pipe's application information and page messages.
#include "Client/controls/kBrowserMessages.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/session/kNewServerAnswers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Client/controls/TChromiumBrowser.h"
#include "Client/session/TksDM.h"
#include "Client/session/kPdfKit.h"
#include "Client/shell/ChPwdWiz.h"
#include "Client/shell/Mainp.h"
#include "Client/ClientVersion.h"
#include "Client/shell/MainpCommandRules.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Screen.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QToolTip>
#include <QHelpEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Gives the text of a server variable, or an empty string when there is no session. Callers can
// use it without testing ksDM first, but they cannot tell a missing variable from an empty one by
// it; VariableExists answers that.
QString Variable(const QString &code) { return ksDM ? ksDM->VariableText(code) : QString(); }

// Tells whether the variable's record is there at all, whatever its value. Without a session, or
// while the variable table is closed, the answer is false instead of an error.
bool VariableExists(const QString &code)
{
    if (!ksDM || !ksDM->ksVariableCDS->Active())
        return false;
    TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
    return LocateVariable(code, &variables);
}

// The value dialog of one setting, its last step.
TInputValueRequest ValueDialog(QObject *sender, const QString &title, const QString &subTitle, const QString &caption, int sfk,
                               const QString &value)
{
    // The request is filled here and completed by the caller. Value goes in as the starting text
    // and, after InputValueWizard returns 1, holds the chosen one, so the caller must keep the
    // request and read Value from it.
    TInputValueRequest r;
    r.Sender = sender;
    r.Title = title;
    r.SubTitle = subTitle;
    r.FieldCaption = caption;
    r.Sfk = sfk;
    r.IsLastStep = true;
    r.Value = value;
    return r;
}

// Localizes a text with at most one parameter; AboutBoxContent hands it to AboutBoxText as a
// function. The plain call is taken when there is neither a parameter nor a place for one. A
// default text with %s1% takes the other call even when s1 is empty: "V redu" with an empty s1
// goes the plain way, "Naslov %s1%" with an empty s1 does not.
QString LocalizeOne(int id, const QString &byDefault, const QString &s1)
{
    return s1.isEmpty() && !byDefault.contains(QLatin1String("%s1%")) ? ::DoLocalize(id, byDefault)
                                                                      : ::DoLocalize(id, byDefault, {s1});
}

bool WebConnectionIsActive()
{
    // It is not enough that a web connection object exists: it must also be the one the session
    // has made active.
    return ksDM && ksDM->WebConnection && ksDM->ActiveConnection == ksDM->WebConnection.get();
}

bool HttpsWebConnection()
{
    // The address is trimmed and upper-cased before the test, so leading blanks or a lower-case
    // scheme make no difference. An inactive web connection counts as not HTTPS, whatever its
    // address.
    return WebConnectionIsActive() && ksDM->WebConnection->URL().trimmed().toUpper().startsWith(QLatin1String("HTTPS"));
}

// The preload thread: lets the managed library load its libraries before the first use, and the PDF kit
// once. It waits its first three seconds in small steps, so that a window closing meanwhile ends it at once.
class TPreLoadDllsThread : public QThread
{
public:
    // The folder is handed over as a copy, so the thread need not reach into ksDM for it. It must
    // end with a path separator, because run() appends "Log" to it directly.
    explicit TPreLoadDllsThread(QString logFolder) : logFolder(std::move(logFolder)) {}

protected:
    void run() override
    {
        try {
            // 3000 ms in steps of 50 ms makes 60 steps, so a request to stop is noticed after
            // about 50 ms. The request is not looked at again once loading has begun: whoever ends
            // the thread must then wait until run() returns.
            for (int waited = 0; waited < 3000; waited += 50) {
                if (isInterruptionRequested())
                    return;
                msleep(50);
            }
            {
                // The client lives in a block of its own, so it is destroyed on this thread before
                // the PDF kit's turn comes.
                TNetClient client(nullptr, QCoreApplication::applicationDirPath());
                client.PreLoadDlls();
            }
            // The kit is only loaded when it is in place: fetching it needs the session's connection,
            // which belongs to the main thread.
            const TPdfKitDescriptor kit = ProgramPdfKit();
            if (QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kit.FileName))
                EnsurePdfKitLibrary(kit, QString());
        } catch (const std::exception &e) {
            // No exception may leave run(), as that would end the whole process. A failed preload
            // is therefore just written to the log; the folder is created first because it may not
            // exist yet.
            QDir().mkpath(logFolder + QStringLiteral("Log"));
            AppendLineToFile(logFolder + QStringLiteral("Log/dv.log"), QStringLiteral("PreLoadDllsThread: ") + QString::fromUtf8(e.what()), false);
        }
    }

private:
    QString logFolder;
};

} // namespace

// ---- building the menus -----------------------------------------------------------------------------------

void TMain::BuildCommandMenus()
{
    // A caption comes from MenuCaptions under the action's name. A missing or empty entry falls
    // back to the Slovenian text given in the code.
    const auto caption = [this](const char *name, const char16_t *byDefault) {
        const QString c = MenuCaptions.value(QString::fromLatin1(name));
        return c.isEmpty() ? QString::fromUtf16(byDefault) : c;
    };
    // Makes one menu action and registers it in CommandActions under its name. The popup handlers
    // later find the actions by these names and use the result without a null test, so a name
    // changed here must be changed there too.
    const auto item = [this, &caption](QMenu *menu, const char *name, const char16_t *byDefault, bool checkable,
                                       std::function<void()> handler) {
        QAction *a = menu->addAction(caption(name, byDefault));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        CommandActions.insert(a->objectName(), a);
        // The handler is moved into the connection, since the local lambdas are gone once this
        // method returns. Exceptions are stopped here so that they do not run into Qt's event
        // loop: EAbort ends the command silently, others go to the session's handler or, without a
        // session, to a message box.
        connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] {
            try {
                handler();
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                if (ksDM)
                    ksDM->AppException(this, e);
                else
                    ShowErrorBox(QString::fromUtf8(e.what()));
            }
        });
        return a;
    };

    DezaDizuMenu = new QMenu(this);
    DezaDizuMenu->setObjectName(QStringLiteral("DezaDizuMenu"));
    item(DezaDizuMenu, "DrevoPup", u"Drevo privzeto", true, [this] { DrevoPupClick(); });
    item(DezaDizuMenu, "DrevoMinimiziranoPup", u"Samodejno skrivanje drevesa", true, [this] { DrevoMinimiziranoPupClick(); });
    item(DezaDizuMenu, "DrevoSkritoPup", u"Drevo skrito", true, [this] { DrevoSkritoPupClick(); });
    DezaDizuMenu->addSeparator();
    item(DezaDizuMenu, "UrejanjeDrevesaPup", u"Urejanje drevesa", true, [this] { UrejanjeDrevesaPupClick(); });
    item(DezaDizuMenu, "UrejanjePogledovPup", u"Urejanje pogledov", true, [this] { UrejanjePogledovPupClick(); });
    item(DezaDizuMenu, "ClassicViewPup", u"Odpiraj vnosne maske v samostojnih oknih (Klasičen način)", true,
         [this] { ClassicViewPupClick(); });
    item(DezaDizuMenu, "ClientExitConfirmationPup", u"Prikaži potrditveno okno pri izhodu iz programa", true,
         [this] { ClientExitConfirmationPupClick(); });
    QMenu *machine = DezaDizuMenu->addMenu(QStringLiteral("Nastavitve števnega stroja"));
    machine->setObjectName(QStringLiteral("StevniStrojPup"));
    CommandActions.insert(QStringLiteral("StevniStrojPup"), machine->menuAction());
    item(machine, "StevniStrojIzkljucenPup", u"Števni stroj izključen", true, [this] { StevniStrojIzkljucenPupClick(); });
    item(machine, "StevniStrojVrataPup", u"Vrata števnega stroja", false, [this] { StevniStrojVrataPupClick(); });
    item(machine, "ScanFolderPup", u"Mapa za scan-e", false, [this] { ScanFolderPupClick(); });
    item(DezaDizuMenu, "NastavitveOpticnegaBralnika", u"Nastavitve optičnega bralnika", false,
         [this] { NastavitveOpticnegaBralnikaClick(); });
    QMenu *clear = DezaDizuMenu->addMenu(caption("ClearUserSettingPup", u"Počisti uporabniške nastavitve"));
    clear->setObjectName(QStringLiteral("ClearUserSettingPup"));
    item(clear, "ClearUserSettingScreensPup", u"Prilagoditve zaslona", false, [this] { ClearUserSettingClick(3); });
    item(clear, "ClearUserSettingPrintersPup", u"Tiskalnike", false, [this] { ClearUserSettingClick(4); });
    item(clear, "ClearUserSettingAllPup", u"Vse", false, [this] { ClearUserSettingClick(1); });
    QMenu *messages = DezaDizuMenu->addMenu(caption("SporocilaPup", u"Sporočila"));
    messages->setObjectName(QStringLiteral("SporocilaPup"));
    CommandActions.insert(QStringLiteral("SporocilaPup"), messages->menuAction());
    // A QActionGroup is exclusive by default, so checking one of the three places unchecks the
    // other two. The numbers passed on, 1, 2 and 0, go through DezaDizuPositionFor before
    // ArrangeDezaDizu uses the result.
    auto *places = new QActionGroup(messages);
    places->addAction(item(messages, "DezaDizuDesnoPup", u"Levo", true, [this] { DezaDizuDesnoPupClick(1); }));
    places->addAction(item(messages, "DezaDizuSpodajPup", u"Spodaj", true, [this] { DezaDizuDesnoPupClick(2); }));
    places->addAction(item(messages, "DezaDizuSkritoPup", u"Skrij", true, [this] { DezaDizuDesnoPupClick(0); }));
    connect(DezaDizuMenu, &QMenu::aboutToShow, this, &TMain::DezaDizuMenuPopup);
    DrevoSBtn->setMenu(DezaDizuMenu);
    DrevoSBtn->setPopupMode(QToolButton::InstantPopup);

    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    item(TreePopupMenu, "ShowTreeNodeDataPup", u"Odpri zapis ...", false, [this] { ShowTreeNodeDataPupClick(); });
    // Two actions share one handler and one caption; TreePopupVisibility decides for each of them
    // separately whether it is shown.
    item(TreePopupMenu, "ShowSysTreeNodeDataPup", u"Odpri zapis ...", false, [this] { ShowTreeNodeDataPupClick(); });
    item(TreePopupMenu, "OdpriVNovemOknuPup", u"Odpri v novem oknu ...", false, [this] { OdpriVNovemOknuPupClick(); });
    item(TreePopupMenu, "TranslateTreeNodePup", u"Translate ...", false, [this] { TranslateTreeNodePupClick(); });
    TreePopupMenu->addSeparator();
    // The three link commands share one handler and pass it their own action. The action is looked
    // up at the click, not now, because it is not yet registered while this statement runs.
    item(TreePopupMenu, "SendLinkByEmailPup", u"Pošlji povezavo po e-pošti", false,
         [this] { SendLinkByEmailPupClick(CommandActions.value(QStringLiteral("SendLinkByEmailPup"))); });
    item(TreePopupMenu, "SendLinkToClipboardPup", u"Kopiraj povezavo", false,
         [this] { SendLinkByEmailPupClick(CommandActions.value(QStringLiteral("SendLinkToClipboardPup"))); });
    item(TreePopupMenu, "SendLinkToDesktopPup", u"Povezava na namizje", false,
         [this] { SendLinkByEmailPupClick(CommandActions.value(QStringLiteral("SendLinkToDesktopPup"))); });
    // The localized texts replace the captions that item() has just set, so an entry in
    // MenuCaptions has no effect on these three commands.
    for (const auto &[name, id, text] : {std::tuple{"SendLinkByEmailPup", 804, u"Pošlji povezavo po e-pošti"},
                                         std::tuple{"SendLinkToClipboardPup", 805, u"Kopiraj povezavo"},
                                         std::tuple{"SendLinkToDesktopPup", 806, u"Povezava na namizje"}})
        CommandActions.value(QString::fromLatin1(name))->setText(::DoLocalize(id, QString::fromUtf16(text)));
    connect(TreePopupMenu, &QMenu::aboutToShow, this, &TMain::TreePopupMenuPopup);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The node must be stored before the menu opens, because popup() emits aboutToShow and
        // TreePopupMenuPopup reads ClickedNode there. A click on the empty area below the nodes
        // stores null.
        ClickedNode = TreeView->itemAt(pos);
        TreePopupMenu->popup(TreeView->viewport()->mapToGlobal(pos));
    });

    ServerCertInfoMenu = new QMenu(this);
    ServerCertInfoMenu->setObjectName(QStringLiteral("ServerCertInfoMenu"));
    item(ServerCertInfoMenu, "Uporabnikodigitalnopotrdilo1", u"Uporabniško digitalno potrdilo", false,
         [this] { Uporabnikodigitalnopotrdilo1Click(); });
    item(ServerCertInfoMenu, "SSLCertifikat1", u"SSL digitalno potrdilo", false, [this] { SSLCertifikat1Click(); });
    item(ServerCertInfoMenu, "ImportUserCert", u"Uvozi uporabniško digitalno potrdilo", false, [this] { ImportUserCertClick(); });
    connect(ServerCertInfoMenu, &QMenu::aboutToShow, this, &TMain::ServerCertInfoMenuPopup);
    ShowSrvSSLCertBtn->setMenu(ServerCertInfoMenu);
    ShowSrvSSLCertBtn->setPopupMode(QToolButton::InstantPopup);

    InfoAddinsMenu = new QMenu(this);
    InfoAddinsMenu->setObjectName(QStringLiteral("InfoAddinsMenu"));
    item(InfoAddinsMenu, "PosodobiPup", u"Posodobi", false, [this] { LoadAllBtnClick(); });
    InfoAddinsMenu->addSeparator();
    static const struct
    {
        const char *Name;
        int Id;
        const char16_t *Caption;
    } addins[] = {{"dvDispatcherPup", 877, u"Podpora za dv bližnjice"}, {"OutlookAddinPup", 878, u"Dodatek za MS Outlook"},
                  {"ExcelAddinPup", 880, u"Dodatek za MS Excel"}, {"WordAddinPup", 879, u"Dodatek za MS Word"},
                  {"dvDbSyncPup", 881, u"SQL Compact sinhronizacija"}};
    // Each add-in gets a submenu with two commands. The index is captured by value, so each
    // handler keeps its own number from 0 to 4; the order of the table above is therefore part of
    // what AddinPosodobiClick and AddinOdstraniClick receive.
    for (int i = 0; i < 5; ++i) {
        QMenu *sub = InfoAddinsMenu->addMenu(::DoLocalize(addins[i].Id, QString::fromUtf16(addins[i].Caption)));
        sub->setObjectName(QString::fromLatin1(addins[i].Name));
        CommandActions.insert(sub->objectName(), sub->menuAction());
        const QString base = QString::fromLatin1(addins[i].Name);
        // The names are built from the submenu's name, for example "dvDispatcherPup_posodobi". The
        // temporary byte array lives until the call ends, which is enough, as item() copies the
        // name into a QString.
        item(sub, (base + QStringLiteral("_posodobi")).toLatin1().constData(), u"Posodobi", false, [this, i] { AddinPosodobiClick(i); });
        item(sub, (base + QStringLiteral("_odstrani")).toLatin1().constData(), u"Odstrani", false, [this, i] { AddinOdstraniClick(i); });
    }
    LoadAllBtn->setMenu(InfoAddinsMenu);
    // With this mode a click on the button itself runs LoadAllBtnClick, and the arrow beside it
    // opens the menu. The other two menu buttons open their menu on any click.
    LoadAllBtn->setPopupMode(QToolButton::MenuButtonPopup);

    connect(ServerInfoBtn, &QToolButton::clicked, this, [this] {
        try {
            ServerInfoBtnClick();
        } catch (const std::exception &e) {
            if (ksDM)
                ksDM->AppException(this, e);
        }
    });
    connect(DebugModeBtn, &QToolButton::clicked, this, [this] { DebugModeBtnClick(); });
    connect(LoadAllBtn, &QToolButton::clicked, this, [this] { LoadAllBtnClick(); });
    connect(ChangePasswordBtn, &QToolButton::clicked, this, [this] { ChangePasswordBtnClick(); });
    connect(VerifyXMLBtn, &QToolButton::clicked, this, [this] { VerifyXMLBtnClick(); });
    connect(PomocNaDaljavoBtn, &QToolButton::clicked, this, [this] { PomocNaDaljavoBtnClick(); });
    connect(TrackChangesCB, &QCheckBox::clicked, this, [this] { TrackChangesCBClick(); });
    connect(TrackChangeCollectionBtn, &QPushButton::clicked, this, [this] { TrackChangeCollectionBtnClick(); });
    TrackChangesL->setText(QStringLiteral(" Sledenje spremembam "));
    TrackChangesL->installEventFilter(this);
    TrackChangeCollectionBtn->setText(QStringLiteral("<Ni vključeno>"));
    KopijaL->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // The banner fills what the other labels leave, however long its text; the progress label keeps the
    // right edge.
    KopijaL->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    KopijaL->setMinimumWidth(0);
    if (auto *status = qobject_cast<QBoxLayout *>(StatusBarW->layout())) {
        // Removing the label and adding it again moves it to the end of the layout, which puts it
        // at the right edge. The stretch of 1 on KopijaL against 0 here gives the free width to
        // the banner.
        status->removeWidget(MSGLabel);
        status->addWidget(MSGLabel);
        status->setStretchFactor(MSGLabel, 0);
        status->setStretchFactor(KopijaL, 1);
    }
    // The menus are built without a session too, but what follows reads session data. The tracking
    // reset is left out in DDMode, because it writes -1 into ksDM, which the windows share, and
    // would end tracking that is already on.
    if (ksDM) {
        PorihtajKopijaVisible();
        SetAddinsMenu();
        if (!DDMode)
            DoSetTrackingCollectionId(-1, QStringLiteral("<Ni vključeno>"));
    }
}

// ---- the tool bar -------------------------------------------------------------------------------------------

QString TMain::AboutBoxContent()
{
    // The caller must have checked ksDM. An empty result means that the server request did not
    // succeed, and ServerInfoBtnClick then shows no window.
    TksDM &dm = *ksDM;
    TAboutInputs in;
    // The server is asked just when there is a request object and an open session (kuaSessionId
    // other than -1). Otherwise the box is still built, with the server's version and date left
    // unset.
    if (!dm.WorkRequest.IsNull() && dm.kuaSessionId != -1) {
        dm.SetToWorkRequest(122, -1, -1);
        dm.WorkRequest.Body().Set_ksProgramModuleId(ProjectKind(dm.ProjectName, dm.SQLDatabaseName));
        if (!dm.DoServerRequest(dm.WorkRequest, QString(), ApplicationMainForm()))
            return QString();
        const QString data = dm.WorkRequest.Body().ChildValue("ClientData");
        // The answer is split at the first bar: "7.2|15.3." gives version "7.2" and date "15.3.".
        // Without a bar the whole text is taken as the version and the date stays empty.
        const int bar = data.indexOf(QLatin1Char('|'));
        in.ServerVersion = bar < 0 ? data : data.left(bar);
        in.ServerDate = bar < 0 ? QString() : data.mid(bar + 1);
    }
    const QString program = QApplication::applicationFilePath();
    in.CallNewSrv = dm.CallNewSrv;
    in.Administrator = IsAdministrator(dm.UserIsAdmin);
    in.ClientVersion = ClientVersion::ProgramVersionText();
    in.ClientDate = ClientStampDate(FileStampText(program, false));
    in.ApplicationId = dm.ApplicationId;
    in.ConnectionType = dm.ConnectionType;
    in.ServerURL = dm.ServerURL;
    // The location is taken from the active web connection first, then from a DCOM connection that
    // names a computer. When neither applies, "[local]" is shown.
    if (WebConnectionIsActive())
        in.ServerLocation = dm.WebConnection->URL();
    else if (dm.DCOMConnection && !dm.DCOMConnection->ComputerName.isEmpty())
        in.ServerLocation = dm.DCOMConnection->ComputerName;
    else
        in.ServerLocation = QStringLiteral("[local]");
    in.ProjectNameShown = TranslateProjectName(dm.ProjectName, dm.Language);
    in.SQLServerName = dm.SQLServerName;
    in.SQLDatabaseName = dm.SQLDatabaseName;
    in.AdditionalServerInfoText = Variable(QStringLiteral("AdditionalServerInfoText"));
    return AboutBoxText(in, &LocalizeOne);
}

void TMain::ServerInfoBtnClick()
{
    if (!ksDM)
        return;
    const QString text = AboutBoxContent();
    if (text.isEmpty())
        return;
    ShowMemoWizard(::DoLocalize(185, QStringLiteral("O sistemu Dalvenor")), QString(), text, false, false, false, false,
                   QString(), ::DoLocalize(124, QStringLiteral("V redu")), false);
}

// Runs each time before the menu opens, so captions and states follow the current connection and
// language instead of those at the time the menu was built.
void TMain::ServerCertInfoMenuPopup()
{
    if (!ksDM)
        return;
    if (!ksDM->CallNewSrv && HttpsWebConnection()) {
        // Reading the certificate can take a while, hence the hourglass. The guard puts the
        // earlier cursor back on every way out of the block, an exception included. A result of 0
        // is logged and the menu opens all the same.
        const int cursor = ScreenCursor();
        SetScreenCursor(crHourGlass);
        auto restore = ScopeGuard([cursor] { SetScreenCursor(cursor); });
        if (ksDM->WebConnection->GetServerCert() == 0)
            ksDM->_ClientLog(QStringLiteral("The server's certificate could not be read: ") + ksDM->WebConnection->ErrorMsg);
    }
    CommandActions.value(QStringLiteral("Uporabnikodigitalnopotrdilo1"))
            ->setText(::DoLocalize(1012, QStringLiteral("Uporabniško digitalno potrdilo")));
    CommandActions.value(QStringLiteral("SSLCertifikat1"))->setText(::DoLocalize(829, QStringLiteral("SSL digitalno potrdilo")));
    CommandActions.value(QStringLiteral("ImportUserCert"))
            ->setText(::DoLocalize(1559, QStringLiteral("Uvozi uporabniško digitalno potrdilo")));
    CommandActions.value(QStringLiteral("Uporabnikodigitalnopotrdilo1"))->setEnabled(!ksDM->SelectedCertificateThumbprint.isEmpty());
    // For the older kind of connection an HTTPS address decides. With CallNewSrv that answer is
    // replaced by the managed library's, and an exception from the library counts as no
    // certificate, so that the menu can still open.
    bool ssl = HttpsWebConnection();
    if (ksDM->CallNewSrv) {
        try {
            ssl = ksDM->SessionNetClient().HasSSLCertificate();
        } catch (const std::exception &e) {
            ksDM->_ClientLog(QStringLiteral("HasSSLCertificate: ") + QString::fromUtf8(e.what()));
            ssl = false;
        }
    }
    CommandActions.value(QStringLiteral("SSLCertifikat1"))->setEnabled(ssl);
    // The import command stays hidden unless MenuCaptions carries the entry
    // "ImportUserCert.Visible" with the value "1". A missing entry reads as empty and hides it.
    CommandActions.value(QStringLiteral("ImportUserCert"))
            ->setVisible(MenuCaptions.value(QStringLiteral("ImportUserCert.Visible")) == QLatin1String("1"));
}

void TMain::SSLCertifikat1Click()
{
    if (ksDM && ksDM->CallNewSrv) {
        ksDM->SessionNetClient().ShowSSLCertificate();
        return;
    }
    throw Exception(QStringLiteral("SSL Certificate usage not supported."));
}

void TMain::ImportUserCertClick()
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // The user chooses first and the request is built afterwards. An empty text means that there
    // is nothing to import, so the work request is left untouched in that case.
    const QString certificate = dm.SessionNetClient().SelectCertificateInBase64(
            ::DoLocalize(1608, QStringLiteral("Izbira potrdila")),
            ::DoLocalize(1609, QStringLiteral("Izberite digitalno potrdilo, ki ga želite uvoziti")));
    if (certificate.isEmpty() || dm.WorkRequest.IsNull() || dm.kuaSessionId == -1)
        return;
    // The request must be set up before its body is filled. The certificate then travels as the
    // user input of one reconcile message that is already marked as handled, the form in which an
    // answer to a server question is sent.
    dm.SetToWorkRequest(172, -1, -1);
    TXMLBody body = dm.WorkRequest.Body();
    body.Set_ksProgramModuleId(ProjectKind(dm.ProjectName, dm.SQLDatabaseName));
    IXMLReconcileMessages message = body.ReconcileMessages().Add();
    message.Set_MsgCode(QStringLiteral("SELECT_CERT_FILE"));
    message.Set_MsgType(8);
    message.Set_Handled(true);
    message.UserInputSpec().Set_ksSfkId(83);
    message.UserInputSpec().Set_Value(certificate);
    dm.DoServerRequest(dm.WorkRequest, QString(), ApplicationMainForm());
}

void TMain::DebugModeBtnClick()
{
    if (!ksDM)
        return;
    try {
        ksDM->SessionNetClient().SetDebugMode(!ksDM->DebugMode, true);
    } catch (const std::exception &e) {
        // Without the managed library only the client's own logging changes.
        ksDM->_ClientLog(QStringLiteral("SetDebugMode: ") + QString::fromUtf8(e.what()));
    }
    // Flipped after the library was told, since the call above works out the new value from the
    // old flag. With DebugMode off, the library gets true and the flag then becomes true as well.
    // The button is set from the flag, so the two cannot drift apart through its own toggling.
    ksDM->DebugMode = !ksDM->DebugMode;
    DebugModeBtn->setChecked(ksDM->DebugMode);
}

// Refreshes what the client keeps locally. With the Chromium browser in use its cache is cleared
// first and the default browser is built anew; then the local tables are updated, and the copy
// banner is worked out again from the session's values.
void TMain::LoadAllBtnClick()
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    if (dm.UseChromiumBrowser) {
        dm._ClientLog(QStringLiteral("Before NetClient.ChromiumClearCache "));
        dm.SessionNetClient().ChromiumClearCache();
        dm._ClientLog(QStringLiteral("After NetClient.ChromiumClearCache "));
        if (dm.DefaultChromiumBrowserHandler != 0) {
            dm.SessionNetClient().FreeChromium(int(dm.DefaultChromiumBrowserHandler));
            // The handle is cleared as soon as its browser is freed and before the loader runs, so
            // that nothing finds the number of a browser that is gone.
            dm.DefaultChromiumBrowserHandler = 0;
            if (BrowserMessageSeams().LoadDefaultChromiumBrowser)
                BrowserMessageSeams().LoadDefaultChromiumBrowser();
            // A failure to load the metadata is shown here and does not stop the method: the local
            // tables are still updated below.
            try {
                dm.SessionNetClient().LoadClientMetadata();
            } catch (const std::exception &e) {
                ShowErrorBox(QString::fromUtf8(e.what()));
            }
        }
    }
    dm.UpdateLocalTables(true, MSGLabel);
    PorihtajKopijaVisible();
}

void TMain::ChangePasswordBtnClick()
{
    if (!ksDM)
        return;
    TChangePasswordWizard wizard(this);
    wizard.UserName = ksDM->PasswordUserName;
    wizard.UserDisplayText = ksDM->UserLongName;
    Dialogs().ExecModalForm(&wizard);
}

void TMain::VerifyXMLBtnClick()
{
    if (ksDM)
        ksDM->Show_VerifyXMLSigForm(VerifyXMLBtn, true, QString());
}

void TMain::PomocNaDaljavoBtnClick()
{
    // A missing variable gives an empty address, which fails the test below and ends in the error
    // box, as does an address without a scheme or a host.
    const QString address = Variable(QStringLiteral("RemoteAssistanceClientURL")).trimmed();
    const QUrl url(address, QUrl::StrictMode);
    // Only a web address goes to the desktop: no program or file is started from a server variable.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ShowErrorBox(::DoLocalize(kRefusedPageAddressTextId, QStringLiteral("Naslova \"%s1%\" ni mogoče odpreti."), {address}));
        return;
    }
    // When OpenRemoteAssistance is set, it opens the page in place of the desktop. Both ways
    // report failure by returning false, so they share one error message.
    const bool opened = OpenRemoteAssistance ? OpenRemoteAssistance(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ShowErrorBox(::DoLocalize(kRefusedPageAddressTextId, QStringLiteral("Naslova \"%s1%\" ni mogoče odpreti."), {address}));
}

// ---- the settings menu ------------------------------------------------------------------------------------------

void TMain::DezaDizuMenuPopup()
{
    if (!ksDM)
        return;
    // The state is gathered into plain inputs, SettingsMenuState decides on them, and the results
    // are then applied to the actions. A new rule for an item belongs in that function, not here.
    TSettingsMenuInputs in;
    in.DDMode = DDMode;
    in.Current_TREEVIEW = Current_TREEVIEW;
    in.AdvancedClientFeatures = ksDM->AdvancedClientFeatures;
    in.ClientMode = ksDM->ClientMode;
    in.UserIsAdmin = ksDM->UserIsAdmin;
    in.DesignMode = ksDM->DesignMode;
    in.ClassicView = ksDM->ClassicView;
    in.ClientExitConfirmation = ksDM->ClientExitConfirmation;
    in.ExitConfirmationStructure = ksDM->CheckModuleStructure(2, QStringLiteral("002.047"));
    in.CountingMachineStructure = ksDM->CheckModuleStructure(76, QString());
    in.HasDezaDizuRequest = !DezaDizuRequest.IsNull();
    in.Current_DEZADIZU_POSITION = Current_DEZADIZU_POSITION;
    // The counting machine's settings are read from the user's settings just when that module
    // exists; otherwise these inputs stay at their defaults.
    if (in.CountingMachineStructure) {
        in.MachineInputWizard_Enabled = ksDM->GetFromCurrentUser(QStringLiteral("MachineInputWizard_Enabled"));
        in.MachineInputWizard_MachinePort = ksDM->GetFromCurrentUser(QStringLiteral("MachineInputWizard_MachinePort"));
        in.ScanFolder = ksDM->GetFromCurrentUser(QStringLiteral("ScanFolder"));
    }
    const TSettingsMenuState s = SettingsMenuState(in);
    const auto apply = [this](const char *name, const TMenuItemState &state) {
        QAction *a = CommandActions.value(QString::fromLatin1(name));
        a->setVisible(state.Visible);
        a->setEnabled(state.Enabled);
        if (a->isCheckable())
            a->setChecked(state.Checked);
    };
    apply("DrevoPup", s.DrevoPup);
    apply("DrevoMinimiziranoPup", s.DrevoMinimiziranoPup);
    apply("DrevoSkritoPup", s.DrevoSkritoPup);
    apply("UrejanjeDrevesaPup", s.UrejanjeDrevesaPup);
    apply("UrejanjePogledovPup", s.UrejanjePogledovPup);
    apply("ClassicViewPup", s.ClassicViewPup);
    apply("ClientExitConfirmationPup", s.ClientExitConfirmationPup);
    apply("StevniStrojPup", s.StevniStrojPup);
    apply("SporocilaPup", s.SporocilaPup);
    apply("DezaDizuDesnoPup", s.DezaDizuDesnoPup);
    apply("DezaDizuSpodajPup", s.DezaDizuSpodajPup);
    apply("DezaDizuSkritoPup", s.DezaDizuSkritoPup);
    // Items inside the submenu are brought up to date just when the submenu can be opened. The
    // port and the folder show their current values in their captions.
    if (s.StevniStrojPup.Visible) {
        apply("StevniStrojIzkljucenPup", s.StevniStrojIzkljucenPup);
        CommandActions.value(QStringLiteral("StevniStrojVrataPup"))->setText(s.StevniStrojVrataCaption);
        CommandActions.value(QStringLiteral("ScanFolderPup"))->setText(s.ScanFolderCaption);
    }
}

void TMain::DrevoPupClick()
{
    // In DDMode the tree of this window changes, but the choice is not stored in the session,
    // whose look type the other windows use.
    if (!DDMode && ksDM)
        ksDM->TreeViewLookType = 2;
    NastaviDrevo(2);
}

void TMain::DrevoMinimiziranoPupClick()
{
    if (!DDMode && ksDM)
        ksDM->TreeViewLookType = 3;
    NastaviDrevo(3);
}

// Switches tree editing on or off and rebuilds the view around it. The new client mode has to be
// set first, because the tree's look, the master grid's refresh and the reloaded first node all
// follow after it.
void TMain::UrejanjeDrevesaPupClick()
{
    if (!ksDM)
        return;
    QAction *a = CommandActions.value(QStringLiteral("UrejanjeDrevesaPup"));
    // The action toggled its check itself before this handler runs.
    const bool checked = a->isChecked();
    ksDM->ClientMode = ClientModeAfterTreeEditing(checked, ksDM->TranslateMode);
    // Client mode 1 needs the tree in view, so look 2 is used whatever the user had chosen. In
    // other modes the stored look comes back; as ksDM->TreeViewLookType is not changed here, the
    // choice survives the editing.
    NastaviDrevo(ksDM->ClientMode == 1 ? 2 : ksDM->TreeViewLookType);
    if (CurGlavni && CurGlavni->MasterFrame && CurGlavni->MasterTabControl && CurGlavni->MasterTabControl->isVisible())
        CurGlavni->MasterFrame->DoRefreshDataSet(false, false);
    if (TreeView->topLevelItemCount() == 0)
        return;
    // The tree starts over from its first node: select, collapse everything, load the node, then
    // open it. The return above covers an empty tree, where there is no first node to use.
    QTreeWidgetItem *first = TreeView->topLevelItem(0);
    TreeView->setCurrentItem(first);
    TreeView->collapseAll();
    TreeViewChange(first);
    ExpandNode(first);
}

void TMain::UrejanjePogledovPupClick()
{
    if (ksDM)
        ksDM->DesignMode = !ksDM->DesignMode;
}

void TMain::ClientExitConfirmationPupClick()
{
    if (!ksDM)
        return;
    // The item was checked before the click: confirmation is switched off.
    const bool wasChecked = !CommandActions.value(QStringLiteral("ClientExitConfirmationPup"))->isChecked();
    ksDM->ClientExitConfirmation = wasChecked ? QStringLiteral("0") : QStringLiteral("1");
}

void TMain::StevniStrojIzkljucenPupClick()
{
    if (!ksDM)
        return;
    const bool wasChecked = !CommandActions.value(QStringLiteral("StevniStrojIzkljucenPup"))->isChecked();
    // The item says that the machine is switched off, while the setting says that it is enabled,
    // so the two are opposites: removing the check stores "1", setting it stores "0".
    ksDM->SetToCurrentUser(QStringLiteral("MachineInputWizard_Enabled"), wasChecked ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMain::StevniStrojVrataPupClick()
{
    if (!ksDM)
        return;
    TInputValueRequest r = ValueDialog(this, QStringLiteral("Vrata števnega stroja"), QStringLiteral("Izberite vrata števnega stroja"),
                                       QStringLiteral("Vrsta:"), 3202,
                                       ksDM->GetFromCurrentUser(QStringLiteral("MachineInputWizard_MachinePort")));
    // A result other than 1 means that the dialog was not confirmed, and the stored port stays as
    // it was.
    if (InputValueWizard(r) == 1)
        ksDM->SetToCurrentUser(QStringLiteral("MachineInputWizard_MachinePort"), r.Value);
}

void TMain::ScanFolderPupClick()
{
    if (!ksDM)
        return;
    QString value = ksDM->GetFromCurrentUser(QStringLiteral("ScanFolder"));
    // The dialog comes back until the folder exists, the field is empty or the user gives up. The
    // entered text is kept in value, so a mistyped path can be corrected instead of being entered
    // again. An empty text is accepted and clears the setting; giving up leaves the setting
    // unchanged.
    for (;;) {
        TInputValueRequest r = ValueDialog(this, QStringLiteral("Mapa skenerja"), QStringLiteral("Izberite mapo za scan-e"),
                                           QStringLiteral("Mapa:"), 1, value);
        r.EmptyOk = true;
        if (InputValueWizard(r) != 1)
            return;
        value = r.Value;
        if (value.isEmpty() || QFileInfo(value).isDir())
            break;
        ShowErrorBox(QStringLiteral("Mapa \"") + value + QStringLiteral("\" ne obstaja."));
    }
    ksDM->SetToCurrentUser(QStringLiteral("ScanFolder"), value);
}

void TMain::NastavitveOpticnegaBralnikaClick()
{
    if (ksDM && ksDM->NetClient)
        ksDM->NetClient->SetScannerSettings();
}

// The menu passes 3 for the screen adjustments, 4 for the printers and 1 for everything; the
// number goes on to DeleteCurrentUser unchanged.
void TMain::ClearUserSettingClick(int DeleteType)
{
    if (ksDM)
        ksDM->DeleteCurrentUser(DeleteType);
}

void TMain::DezaDizuDesnoPupClick(int Item)
{
    // The place asked for is first checked against whether there is a request to show. It is the
    // resulting position, not the clicked one, that is arranged and stored for the user.
    Current_DEZADIZU_POSITION = DezaDizuPositionFor(Item, !DezaDizuRequest.IsNull());
    ArrangeDezaDizu();
    if (ksDM)
        ksDM->SetToCurrentUser(QStringLiteral("DezaDizuPosition"), QString::number(Current_DEZADIZU_POSITION));
}

// Puts the one DezaDizuFrame into the place that Current_DEZADIZU_POSITION names: 1 is the left
// panel, 2 the bottom panel, and other values hide it. The frame is moved, not copied, so each
// case must also undo what the others left behind.
void TMain::ArrangeDezaDizu()
{
    switch (Current_DEZADIZU_POSITION) {
    case 1: {
        SplitterSpodnjaStran->hide();
        PanelSpodnjaStran->hide();
        // Adding the frame to this layout also changes its parent, which takes it out of the
        // bottom panel.
        PanelLevaStranW->layout()->addWidget(DezaDizuFrame);
        const int height = StoredPaneHeight(ksDM ? ksDM->GetFromCurrentUser(QStringLiteral("DezaDizuFrame_Height")) : QString(), 200, false);
        // A fixed height must not be negative, so a stored value below zero becomes 0.
        DezaDizuFrame->setFixedHeight(std::max(height, 0));
        DezaDizuFrame->show();
        DezaDizuFrame->DoArrange(DezaDizuRequestDoc.get(), true, false, false, nullptr, -1, false, false);
        break;
    }
    case 2: {
        const int height =
                StoredPaneHeight(ksDM ? ksDM->GetFromCurrentUser(QStringLiteral("PanelSpodnjaStran_Height")) : QString(), 150, true);
        PanelSpodnjaStran->setFixedHeight(std::max(height, PanelSpodnjaStran->minimumHeight()));
        // The left place gives the frame a fixed height, which sets both its minimum and its
        // maximum. Both limits are lifted here, otherwise the frame would keep that height and not
        // fill the bottom panel.
        DezaDizuFrame->setMinimumHeight(0);
        DezaDizuFrame->setMaximumHeight(QWIDGETSIZE_MAX);
        PanelSpodnjaStran->layout()->addWidget(DezaDizuFrame);
        DezaDizuFrame->show();
        PanelSpodnjaStran->show();
        SplitterSpodnjaStran->show();
        DezaDizuFrame->DoArrange(DezaDizuRequestDoc.get(), true, false, false, nullptr, -1, false, false);
        break;
    }
    default:
        // A hidden frame has no use for refreshes, so its timer is stopped; the two visible places
        // leave the starting of it to DoArrange and its caller.
        if (DezaDizuFrame->AutoRefreshTimer)
            DezaDizuFrame->AutoRefreshTimer->stop();
        SplitterSpodnjaStran->hide();
        PanelSpodnjaStran->hide();
        DezaDizuFrame->hide();
        break;
    }
}

// ---- the tree menu ----------------------------------------------------------------------------------------------

void TMain::TreePopupMenuPopup()
{
    // A click beside the nodes leaves ClickedNode null. The inputs that depend on a node then keep
    // their defaults, and TreePopupVisibility learns of it through HasNode.
    const PNodeInfo *info = NodeInfoOf(ClickedNode);
    TTreePopupInputs in;
    in.HasNode = ClickedNode != nullptr;
    // Root means the first top-level item alone: it has no parent and its index is 0. A second
    // top-level item has index 1 and does not count.
    in.IsRoot = ClickedNode && !ClickedNode->parent() && TreeView->indexOfTopLevelItem(ClickedNode) == 0;
    if (ksDM) {
        in.ClientMode = ksDM->ClientMode;
        in.UserIsAdmin = ksDM->UserIsAdmin;
        in.TranslationPossible = ksDM->TranslationPossible;
        if (info && ksDM->ksProgramModuleCDS->Active())
            in.ModuleInLocalTable = ksDM->ksProgramModuleCDS->Locate(QStringLiteral("ksProgramModuleId"),
                                                                     Variant(info->ksProgramModuleId), {});
    }
    if (info) {
        in.ksDMxId = info->ksDMxId;
        in.Parent_ksDMxId = info->Parent_ksDMxId;
    }
    in.dvLinksAvailable = Variable(QStringLiteral("dvLinksAvailable"));
    const TTreePopupVisibility v = TreePopupVisibility(in);
    // The caption names the clicked node: a node "Računi" gives Odpri "Računi". Without a node the
    // text is empty.
    const QString open = ClickedNode ? ::DoLocalize(257, QStringLiteral("Odpri")) + QStringLiteral(" \"") + ClickedNode->text(0) +
                                               QLatin1Char('"')
                                     : QString();
    const auto set = [this](const char *name, bool visible) { CommandActions.value(QString::fromLatin1(name))->setVisible(visible); };
    set("ShowTreeNodeDataPup", v.ShowTreeNodeDataPup);
    set("ShowSysTreeNodeDataPup", v.ShowSysTreeNodeDataPup);
    CommandActions.value(QStringLiteral("ShowTreeNodeDataPup"))->setText(open);
    CommandActions.value(QStringLiteral("ShowSysTreeNodeDataPup"))->setText(open);
    set("OdpriVNovemOknuPup", v.OdpriVNovemOknuPup);
    set("TranslateTreeNodePup", v.TranslateTreeNodePup);
    set("SendLinkByEmailPup", v.LinkCommands);
    set("SendLinkToClipboardPup", v.LinkCommands);
    set("SendLinkToDesktopPup", v.LinkCommands);
}

// Opens the record behind the clicked node in two attempts. First it looks through the views of
// the parent's screen for one that shows a record; if none does, it takes the first master view of
// the node's own screen whose condition is met. The view found is opened with the node's
// ksProgTreeId as the key.
void TMain::ShowTreeNodeDataPupClick()
{
    const PNodeInfo *info = NodeInfoOf(ClickedNode);
    if (!ksDM || !info)
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *views = dm.ksScreenViewCDS.get();
    // A layout's or view's DisplayType "1" or "2" shows a record.
    const auto showsRecord = [](TClientDataSet *table) {
        const TField *f = table->FindField(QStringLiteral("DisplayType"));
        return f && (f->AsString() == QLatin1String("1") || f->AsString() == QLatin1String("2"));
    };
    // A view without a master is itself a master: the field may be missing, null, zero or
    // negative. Detail views are passed over in both attempts.
    const auto isMaster = [](TClientDataSet *table) {
        const TField *m = table->FindField(QStringLiteral("Master_ksScreenViewId"));
        return !m || m->IsNull() || m->AsInteger() <= 0;
    };
    int viewId = -1;
    bool parentHasViews = false;
    if (views->Active()) {
        const TField *screen = views->FieldByName(QStringLiteral("ksScreenId"));
        const TField *layout = views->FindField(QStringLiteral("ksLayoutId"));
        const TField *view = views->FieldByName(QStringLiteral("ksViewId"));
        // The candidates first, then their checks, which move the layout and view tables.
        QList<std::pair<int, int>> candidates;
        // Rows are collected while the view table is walked, each as a layout id and a view id,
        // with -1 where no layout is set. Nothing else may move this table during the walk, which
        // is why the checks wait until it is over.
        for (views->First(); !views->Eof(); views->Next()) {
            if (screen->AsInteger() != info->Parent_ksScreenId)
                continue;
            // Set before the master test, so a screen that has detail views alone still counts as
            // known and goes on to the second attempt without the error below.
            parentHasViews = true;
            if (isMaster(views))
                candidates << std::pair{layout && !layout->IsNull() ? layout->AsInteger() : -1, view->AsInteger()};
        }
        for (const auto &[layoutId, id] : candidates) {
            // A layout, where there is one, decides instead of the view. The pair (12, 40) is
            // judged by layout 12 and the pair (-1, 40) by view 40; in both cases view 40 is the
            // one opened.
            const bool ok = layoutId > 0 ? dm.LocateLayout(layoutId) && showsRecord(dm.ksLayoutCDS.get())
                                         : dm.LocateView(id, false) && showsRecord(dm.ksViewCDS.get());
            if (ok) {
                viewId = id;
                break;
            }
        }
    }
    // This also catches a closed view table, as the flag then stays false. The second attempt
    // below can therefore rely on an open table.
    if (!parentHasViews) {
        ShowErrorBox(QStringLiteral("ksScreenId ") + QString::number(info->Parent_ksScreenId) +
                     QStringLiteral(" not found in local metadata."));
        return;
    }
    if (viewId == -1) {
        // The node's own records are located before the conditions are evaluated, so that the
        // session's tables stand on this node and not on whatever was checked before.
        dm.LocateDMx(info->ksDMxId);
        dm.LocateScreen(info->ksScreenId);
        const TField *screen = views->FieldByName(QStringLiteral("ksScreenId"));
        const TField *view = views->FieldByName(QStringLiteral("ksViewId"));
        const TField *condition = views->FindField(QStringLiteral("VisConstraintFields"));
        for (views->First(); !views->Eof(); views->Next()) {
            if (screen->AsInteger() != info->ksScreenId || !isMaster(views))
                continue;
            // A view without a condition is accepted at once. The walk stops at the first match,
            // so the order of the view table decides between several suitable views.
            if (!condition || condition->AsString().isEmpty() ||
                dm.ZapisIzpolnjujePogoje(views, condition->AsString(), true)) {
                viewId = view->AsInteger();
                break;
            }
        }
    }
    if (viewId == -1)
        return;
    QObject *sender = CurGlavni ? static_cast<QObject *>(CurGlavni.data()) : this;
    dm.OpenEdit(sender, nullptr, viewId, info->ksProgTreeId, false, QString(), QString(), QString(), false, false, -1,
                false, -1, -1, -1, -1, false, -1, QString());
    // Once a window has been opened, look 5 gives way to look 3, the one that the command for
    // hiding the tree automatically sets.
    if (Current_TREEVIEW == 5)
        NastaviDrevo(3);
}

void TMain::OdpriVNovemOknuPupClick()
{
    if (!ClickedNode)
        return;
    // In DDMode the node is handed to the main form, so that the new window belongs to it. If the
    // main form is not a TMain, this window opens the node itself.
    TMain *target = this;
    if (DDMode)
        if (auto *main = dynamic_cast<TMain *>(ApplicationMainForm()))
            target = main;
    target->OpenNodeFromContext(ClickedNode, QString());
    if (Current_TREEVIEW == 5)
        NastaviDrevo(3);
}

void TMain::TranslateTreeNodePupClick()
{
    const PNodeInfo *info = NodeInfoOf(ClickedNode);
    if (!ksDM || !info)
        return;
    ClickedNode->setText(0, ksDM->DoTranslate(ClickedNode->text(0), 1, QStringLiteral("Caption"), info->ksProgTreeId, nullptr,
                                              QString(), 1));
}

// ---- the status bar ---------------------------------------------------------------------------------------------

void TMain::DoSetTrackingCollectionId(int ksCollectionId, const QString &TextValue)
{
    if (ksDM) {
        ksDM->TrackChanges_ksCollectionId = ksCollectionId;
        ksDM->TrackChanges_ksProgramModuleId = -1;
    }
    TrackChangeCollectionBtn->setText(TextValue);
    {
        // The box is set to match the state, not clicked by the user, so its signals are held back
        // while that happens.
        const QSignalBlocker quiet(TrackChangesCB);
        TrackChangesCB->setChecked(ksCollectionId != -1);
    }
    // The width follows the text: the measured width of the text with a blank on each side, plus 8
    // pixels.
    TrackChangeCollectionBtn->setFixedWidth(TrackChangeCollectionBtn->fontMetrics().horizontalAdvance(QLatin1Char(' ') + TextValue + QLatin1Char(' ')) + 8);
    // isHidden() is asked instead of isVisible(), because the latter is false for each child while
    // the window itself is not yet shown, as can be the case while the menus are being built.
    TrackChangeCollectionBtn->setVisible(ksCollectionId != -1 && !TrackChangesCB->isHidden());
}

void TMain::TrackChangesCBClick()
{
    // With tracking on, a click on the box ends it at once and asks nothing. With tracking off,
    // the click leads to the choice of a collection.
    if (ksDM && ksDM->TrackChanges_ksCollectionId != -1) {
        DoSetTrackingCollectionId(-1, QString());
        return;
    }
    TrackChangeCollectionBtnClick();
    const QSignalBlocker quiet(TrackChangesCB);
    // The click has already checked the box, but the user may have cancelled the dialog. The box
    // is therefore set again from the session: a collection still at -1 removes the check.
    TrackChangesCB->setChecked(ksDM && ksDM->TrackChanges_ksCollectionId != -1);
}

void TMain::TrackChangeCollectionBtnClick()
{
    if (!ksDM)
        return;
    // The current collection is the dialog's starting value; -1 is turned into an empty field so
    // that the user does not see it as a number.
    TInputValueRequest r = ValueDialog(this, QStringLiteral("Sledenje spremembam"),
                                       QStringLiteral("Izberite zbirko pod katero želite beležiti spremembe."),
                                       QStringLiteral("Zbirka:"), 2059,
                                       ksDM->TrackChanges_ksCollectionId == -1 ? QString()
                                                                               : QString::number(ksDM->TrackChanges_ksCollectionId));
    r.LookupTag = QStringLiteral("SELECT_METADATA_KSCOLLECTIONID");
    // A confirmed choice reaches DoSetTrackingCollectionId through the dispatcher's hook.
    InputValueWizard(r);
}

// Works out the banner from the session's values and two server variables, then sets its text and
// visibility. It has to be called again when these change, as LoadAllBtnClick does after updating
// the local tables.
void TMain::PorihtajKopijaVisible()
{
    if (!ksDM)
        return;
    TCopyBannerInputs in;
    in.DataBaseAlertWarning = Variable(QStringLiteral("DataBaseAlertWarning"));
    in.MetaBaseVersion = ksDM->MetaBaseVersion;
    in.SQLDatabaseName = ksDM->SQLDatabaseName;
    in.SQLServerName = ksDM->SQLServerName;
    in.Language = ksDM->Language;
    // Passed separately from the value, because a missing variable and an empty one both read as
    // an empty text on the next line.
    in.HasOriginalSQLDataBaseName = VariableExists(QStringLiteral("OriginalSQLDataBaseName"));
    in.OriginalSQLDataBaseName = Variable(QStringLiteral("OriginalSQLDataBaseName"));
    const TCopyBanner banner = CopyBanner(in);
    KopijaL->setText(banner.Text);
    KopijaL->setVisible(banner.Visible);
}

// ---- the start timer, the preload thread ------------------------------------------------------------------------

void TMain::StartTimerTimer()
{
    if (StartTimer)
        StartTimer->stop();
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    if (!ReceiveOnlyForSubjectArea.isEmpty()) {
        // The request is copied and cleared before any work is done, so it is carried out once,
        // even when the timer is started again while data are being received.
        const QString subjectArea = ReceiveOnlyForSubjectArea;
        ReceiveOnlyForSubjectArea.clear();
        auto *glavni = dynamic_cast<TGlavni *>(ActiveForm.data());
        TGridFrame *master = glavni ? glavni->MasterFrame : nullptr;
        const QWidget *focus = QApplication::focusWidget();
        // Decided before the receive, which can take time and during which the focus may move. The
        // refresh is meant for a user who is in the master grid of one of these three views.
        const bool mayRefresh = master && master->isVisible() && focus && focus->objectName() == QLatin1String("Grid") &&
                                (master->Current_ksViewId == 70002 || master->Current_ksViewId == 70014 ||
                                 master->Current_ksViewId == 70035);
        const QString group = SubjectAreaReportGroup(subjectArea);
        if (group.isEmpty())
            return;
        // The grid is reloaded just when something was received, so an empty receive does not
        // disturb the user's place in it.
        if (dm.ReceiveAndConfirmDataFromB2BWS(group, false) > 0 && mayRefresh)
            master->DoRefreshDataSet(false, false);
        return;
    }
    ProgramStarted = true;
    if (ActiveForm)
        FocusFormGrid(ActiveForm);
    if (Variable(QStringLiteral("ReceiveOnStart")) == QLatin1String("1")) {
        QList<QTreeWidgetItem *> pending;
        // The list is used as a stack, and takeLast() takes from its end, so nodes are pushed in
        // reverse order. With A (children a1, a2) and B the list starts as B, A; A is taken, a2
        // and a1 are pushed, and the order becomes A, a1, a2, B.
        for (int i = TreeView->topLevelItemCount() - 1; i >= 0; --i)
            pending << TreeView->topLevelItem(i);
        // Depth first in tree order.
        while (!pending.isEmpty()) {
            QTreeWidgetItem *node = pending.takeLast();
            if (const PNodeInfo *info = NodeInfoOf(node)) {
                const QString group = StartNodeReportGroup(info->Original_ksProgTreeId);
                if (!group.isEmpty())
                    dm.ReceiveAndConfirmDataFromB2BWS(group, false);
            }
            for (int i = node->childCount() - 1; i >= 0; --i)
                pending << node->child(i);
        }
    }
    // Applies when the client is online and no look has been chosen yet: look "1" is set and the
    // classic view is switched off with it. A look already set is left alone.
    if (!dm.OffLine && dm.ClientLookType.isEmpty()) {
        dm.ClientLookType = QStringLiteral("1");
        dm.ClassicView = false;
    }
}

void TMain::StartPreloadThread()
{
    // The thread object is kept after it has finished, so the last test allows one preload for
    // each window. Without a session or a Quellith_Version nothing is started.
    if (!ksDM || ksDM->Quellith_Version.isEmpty() || PreloadDllsThread)
        return;
    PreloadDllsThread = std::make_unique<TPreLoadDllsThread>(ksDM->GetClientDataLocalAppDataPath());
    // Low priority keeps the loading from competing with the window that is just being built.
    PreloadDllsThread->start(QThread::LowPriority);
}

// ---- hints, keys, the pipe, page messages -----------------------------------------------------------------------

bool TMain::GridCellHintText(TGridFrame *Frame, const QPoint &Pos, QString &HintStr)
{
    if (!ksDM || !Frame || Frame->ShowHint == 0 || Frame->Refreshing || !Frame->ClientDataSet->Active() || !Frame->Grid)
        return false;
    // Pos must be in the coordinates of the grid's viewport, as indexAt() expects;
    // ShowGridCellHint makes sure of that.
    const QModelIndex cell = Frame->Grid->indexAt(Pos);
    // Besides a point outside the cells, this refuses a grid that is scrolled to the right, where
    // its first column no longer stands at the left edge.
    if (!cell.isValid() || cell.row() < 0 || cell.column() < 0 || Frame->Grid->LeftCol() > Frame->Grid->IndicatorOffset() ||
        Frame->MouseRowIndex == 0)
        return false;
    TClientDataSet *data = Frame->ClientDataSet.get();
    const int before = data->RecNo();
    const int leftCol = Frame->Grid->LeftCol();
    // The user must not notice the move to another record: the controls are frozen and the
    // AfterScroll handler is taken away, so neither the grid nor dependent data follow.
    data->DisableControls();
    const TDataSetNotifyEvent afterScroll = data->AfterScroll;
    data->AfterScroll = nullptr;
    // The order matters: the record is put back while the handler is still missing and the
    // controls are frozen, then both return, and the grid's left column comes last. As a guard it
    // also runs when the formula throws.
    auto restore = ScopeGuard([&] {
        data->SetRecNo(before);
        data->AfterScroll = afterScroll;
        data->EnableControls();
        Frame->Grid->SetLeftCol(leftCol);
    });
    // Grid rows count from 0 and records from 1, so row 0 is record 1 and row 4 is record 5.
    data->SetRecNo(cell.row() + 1);
    QString leaf;
    if (!Frame->TreeIsLeafField.isEmpty() && Frame->nnDDListValues)
        if (const TField *f = data->FindField(Frame->TreeIsLeafField))
            leaf = Frame->nnDDListValues->Value(Frame->TreeIsLeafField + QLatin1Char('_') + f->AsString());
    HintStr = ksDM->CalcStringFormula(this, data, Frame->Hint, true, Frame->Current_ksViewId, Frame->ViewCaption, leaf,
                                      nullptr, nullptr);
    return true;
}

// Called for a tool tip event on some widget. It returns true when the hint was shown here and the
// event needs no further handling, and false to leave it to others.
bool TMain::ShowGridCellHint(QWidget *Watched, QEvent *Event)
{
    // Only a hint over this process's own active form, for a grid of its grid frames.
    QWidget *form = QApplication::activeWindow();
    if (!form || form != window())
        return false;
    // In the main window the form shown inside it is what counts; in a window of its own, that
    // window. Without an active form there is nothing to show a hint for.
    QWidget *considered = form == this ? ActiveForm.data() : form;
    if (!considered)
        return false;
    TGridFrame *frame = nullptr;
    // Climbs from the widget under the mouse to the nearest grid frame around it.
    for (QWidget *w = Watched; w && !frame; w = w->parentWidget())
        frame = dynamic_cast<TGridFrame *>(w);
    // The event must come from the grid's viewport itself, because its position is then in the
    // coordinates that GridCellHintText needs. The frame must also lie inside the active form.
    if (!frame || !frame->Grid || Watched != frame->Grid->viewport() || !considered->isAncestorOf(frame))
        return false;
    // The cast is not checked, so the caller may pass tool tip events and no others.
    auto *help = static_cast<QHelpEvent *>(Event);
    QString hint;
    if (!GridCellHintText(frame, help->pos(), hint) || hint.isEmpty())
        return false;
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(0xA6, 0xCA, 0xF0)); // $F0CAA6 as stored (BGR)
    QToolTip::setPalette(palette);
    // The hint stays for 10000 ms, ten seconds, unless it is closed sooner; the empty rectangle
    // sets no area that the mouse must stay in.
    QToolTip::showText(help->globalPos(), hint, Watched, QRect(), 10000);
    return true;
}

// Tells the active edit form, ahead of the key's normal handling, whether the focus is to move on
// to the next component. It just sets the flag and does not consume the key. Forms that are not a
// TClientEdit, or whose edit is not yet activated, are left alone.
void TMain::CMDialogKey(QKeyEvent *Key)
{
    auto *edit = dynamic_cast<TClientEdit *>(ActiveForm.data());
    if (!edit || !edit->EditActivated)
        return;
    const bool tab = Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab;
    // Qt reports Shift+Tab as Key_Backtab, so that key counts as Tab and as Shift at once, even if
    // the modifier is not set.
    const bool shift = Key->key() == Qt::Key_Backtab || Key->modifiers().testFlag(Qt::ShiftModifier);
    TkDateTimeDE *editor = nullptr;
    // The focus may be on a widget inside the date and time editor, so the search goes up through
    // the parents. The editor's date part is passed on separately, as Tab there can lead to the
    // time part instead of the next component.
    for (QWidget *w = QApplication::focusWidget(); w && !editor; w = w->parentWidget())
        editor = dynamic_cast<TkDateTimeDE *>(w);
    edit->GoToNextComponent = GoToNextComponentForKey(tab, shift, editor != nullptr, editor && editor->FocusedOnDatePart());
}

QString TMain::GetApplicationInfo()
{
    if (!ksDM)
        return QString();
    QString address;
    // DCOM is known by the computer's name and other connections by their web address. Where the
    // matching connection object is missing, the address stays empty and the rest of the text is
    // still given.
    if (ksDM->ConnectionType == QLatin1String("DCOM"))
        address = ksDM->DCOMConnection ? ksDM->DCOMConnection->ComputerName : QString();
    else if (ksDM->WebConnection)
        address = ksDM->WebConnection->URL();
    return ApplicationInfoText(ksDM->SQLDatabaseName, ksDM->SQLServerName, ksDM->ConnectionType, address,
                               ksDM->ApplicationFriendlyName);
}

// Answers a message from a page through Result and Status. The general handler goes first, and the
// messages below are reached just when it did not take the message; CloseWindow is left without
// further work here. An unknown message leaves both outputs as they were.
void TMain::HandleBrowserPageMessage(TChromiumBrowser *Browser, const QString &Message, const QString &Argument,
                                     QString &Result, QString &Status)
{
    QString replyId;
    if (HandleBrowserMessage(Browser, Message, Argument, replyId, Result) || Message == QLatin1String("CloseWindow"))
        return;
    // The tabs belong to the main form, so a message from a page in another window is applied to
    // the main form's tabs. This window stands in when the main form is not a TMain.
    auto *main = dynamic_cast<TMain *>(ApplicationMainForm());
    if (!main)
        main = this;
    if (Message == QLatin1String("GetTabCaption")) {
        // An index below 0 means that no tab is concerned: the caption is then neither returned
        // nor changed.
        if (main->Down_MultiTabIndex >= 0)
            Result = main->MultiTabControl->tabText(main->Down_MultiTabIndex);
    } else if (Message == QLatin1String("SetTabCaption")) {
        if (main->Down_MultiTabIndex >= 0)
            main->SetMultiTabCaption(main->Down_MultiTabIndex, Argument);
    } else if (Message == QLatin1String("ExecuteObjectActivity")) {
        // Errors inside this block are turned into the status "Error" with the message as the
        // result, so that the page gets an answer and nothing is thrown into the browser's
        // callback.
        try {
            // An activity runs with the session's rights: only the session server's own pages may ask.
            if (!IsSessionOrigin(Browser ? Browser->MessageUrl() : QString()))
                throw Exception(QStringLiteral("ExecuteObjectActivity is refused for a page of another origin."));
            int activityId = -1;
            QString params;
            ParseActivityParamsXml(Argument, activityId, params);
            // Locate does more than test that the activity exists: it also moves the table to the
            // activity's record, from which ksViewId is read below. A table without that field
            // gives -1 as the view.
            if (!ksDM || !ksDM->ksObjectActivityCDS->Active() ||
                !ksDM->ksObjectActivityCDS->Locate(QStringLiteral("ksObjectActivityId"), Variant(activityId), {}))
                throw Exception(QStringLiteral("Object activity %1 not found in local metadata.").arg(activityId));
            const TField *view = ksDM->ksObjectActivityCDS->FindField(QStringLiteral("ksViewId"));
            ksDM->ExecuteAction(this, 4, activityId, -1, view ? view->AsInteger() : -1, -1, QString(), params, QString(), false);
        } catch (const std::exception &e) {
            Status = QStringLiteral("Error");
            Result = QString::fromUtf8(e.what());
        }
    }
}
