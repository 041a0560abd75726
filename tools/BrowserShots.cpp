// The web application's page in a tab of the main window (the page set the tab's caption), the
// data-set wizard over a small packet and the library's scanner settings over SANE's test scanner.
#include "tools/WindowShot.h"

#include "Client/actions/TDataSetWizardForm.h"
#include "Client/session/TksDM.h"
#include "Client/shell/AppPageFrm.h"
#include "Client/shell/Mainp.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QLayout>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

std::unique_ptr<QWidget> AppPageShot(const QString &language)
{
    static TStandInLogOn logOn;
    std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
    auto *m = static_cast<TMain *>(window.get());
    ksDM->UseChromiumBrowser = true;
    ksDM->NetClient = std::make_unique<TNetClient>(nullptr, QApplication::applicationDirPath());
    QUrl page(ksDM->ServerURL.isEmpty() ? ksDM->WebConnection->URL() : ksDM->ServerURL);
    page.setPath(QStringLiteral("/scripts/pages/apppage.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("caption"), TText{u"Naročila kupcev", u"Customer orders"}.In(language));
    page.setQuery(query);
    QTimer::singleShot(300, m, [m, page] {
        auto *form = new TAppPage(m->PanelDesnaStran);
        form->setWindowFlags(Qt::Widget);
        if (m->PanelDesnaStran->layout())
            m->PanelDesnaStran->layout()->addWidget(form);
        const int tab = m->GetNewMultiTab();
        form->MultiTabIndex = tab;
        form->LoadPageWithDataSet(page.toString(), nullptr, nullptr, nullptr);
        m->ActivateForm(form, false, nullptr, false);
    });
    return window;
}

// The page objects' test page of the newer server in a tab, after every module answered.
std::unique_ptr<QWidget> PageModulesShot(const QString &language)
{
    static TStandInLogOn logOn;
    logOn.NewerServer = true;
    std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
    auto *m = static_cast<TMain *>(window.get());
    // The newer server's sessions have the embedded browser (the server's "InstallChromium").
    ksDM->UseChromiumBrowser = ksDM->NetClient != nullptr;
    QString address = ksDM->WebConnection ? ksDM->WebConnection->URL() : ksDM->ServerURL;
    const qsizetype slash = address.lastIndexOf(QLatin1Char('/'));
    if (slash > address.indexOf(QStringLiteral("//")) + 1 && address.mid(slash).contains(QLatin1Char('.')))
        address.truncate(slash);
    const QString page = address + (address.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                         QStringLiteral("scripts/pages/page-modules.html");
    QTimer::singleShot(300, m, [m, page] {
        auto *form = new TAppPage(m->PanelDesnaStran);
        form->setWindowFlags(Qt::Widget);
        if (m->PanelDesnaStran->layout())
            m->PanelDesnaStran->layout()->addWidget(form);
        const int tab = m->GetNewMultiTab();
        form->MultiTabIndex = tab;
        form->LoadPageWithDataSet(page, nullptr, nullptr, nullptr);
        m->ActivateForm(form, false, nullptr, false);
    });
    return window;
}

int DataSetWizardShot(const QString &language)
{
    TClientDataSet cds;
    cds.FieldDefs()->Add(QStringLiteral("Racun"), ftWideString, 20);
    cds.FieldDefs()->Add(QStringLiteral("Partner"), ftWideString, 60);
    cds.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat, 0);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(QStringLiteral("2026-0142")), Variant(QStringLiteral("Trgovina Čebelica d.d.")), Variant(1250.0)});
    cds.AppendRecord({Variant(QStringLiteral("2026-0143")), Variant(QStringLiteral("Mlin Kranj d.o.o.")), Variant(384.2)});
    cds.AppendRecord({Variant(QStringLiteral("2026-0151")), Variant(QStringLiteral("Gradnje Vipava d.o.o.")), Variant(9120.5)});
    cds.MergeChangeLog();
    TDataSetWizardForm w(nullptr);
    w.Wizard.FormCaption = TText{u"Izbor računov", u"Choose invoices"}.In(language);
    w.Wizard.Title = TText{u"Računi za plačilo", u"Invoices to pay"}.In(language);
    w.Wizard.SubTitle = TText{u"Izberite račune, ki jih želite vključiti v plačilni nalog.",
                              u"Choose the invoices to include in the payment order."}
                                .In(language);
    w.Wizard.PriorBtnEnabled = true;
    w.SimpleFilterVisible = true;
    w.CommonPanelVisible = false;
    w.Width = 620;
    w.Height = 420;
    w.SetFrameData(cds.Data(), 1);
    return w.ShowModal();
}

// The library's scanner settings dialog; SANE sees only its test scanner, from a private configuration.
int ScannerSettingsShot(const QString &)
{
    static QTemporaryDir sane;
    for (const auto &[name, text] : {std::pair{"dll.conf", "test\n"}, std::pair{"test.conf", "number_of_devices 1\n"}}) {
        QFile f(sane.filePath(QLatin1String(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    TNetClient client(nullptr, QApplication::applicationDirPath());
    client.SetScannerSettings();
    return 0;
}

// The library's choice of a client certificate, over a personal store of two certificates made here.
int CertificatesShot(const QString &)
{
    static QTemporaryDir stores;
    MakePersonalCertStore(stores.path(), {{QStringLiteral("Ana Novak"), 30}, {QStringLiteral("Podjetje d.o.o."), 400}},
                          QStringLiteral("Podjetje"));
    TNetClient client(nullptr, QApplication::applicationDirPath());
    client.SelectCertificateInBase64(QStringLiteral("Digitalna potrdila"), QStringLiteral("Izberite potrdilo za podpis."));
    return 0;
}

} // namespace

std::vector<TShot> BrowserShots()
{
    return {
            {"apppage", AppPageShot},
            {"page-modules", PageModulesShot},
            {"dataset-wizard", nullptr, DataSetWizardShot},
            {"dialog-scanner-settings", nullptr, ScannerSettingsShot},
            {"dialog-certificates", nullptr, CertificatesShot},
    };
}
