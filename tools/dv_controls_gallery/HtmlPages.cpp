// The browser pages of the controls gallery: "html" the HTML toolbar in two rows over an editing browser
// holding a heading, a list and a link; "webbrowser" a page of the client's own folder that shows what
// window.external.ExternalCall returned.
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"
#include "Client/controls/kWebBrowser.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/web/WebEditPage.h"
#include "Platform/web/WebEngine.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineScript>

namespace {

// The engine is set up before main() makes the application object.
struct TGalleryWebSetup
{
    TGalleryWebSetup()
    {
        // Xvfb has no GL: the engine composes in software, and so does the view's scene.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        PrepareWebEngine();
    }
} galleryWebSetup;

} // namespace

int HtmlPage(QApplication &app)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Opis artikla"));
    auto *layout = new QVBoxLayout(&w);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *toolbar = new TkHtmlNavigator;
    auto *browser = new TkHtmlWebBrowser;
    layout->addWidget(toolbar, 0);
    layout->addWidget(browser, 1);
    toolbar->SetInsertFields({QStringLiteral("Partner=Kovina d.o.o."), QStringLiteral("Kraj=Ljubljana")});
    toolbar->SetWebBrowser(browser);
    browser->EditPage()->WriteDocument(QStringLiteral(
            "<html><head><style>P {margin-top: 0.0pt; margin-bottom: 0.0pt;}</style></head><body>"
            "<h1>Ponudba št. 2026-117</h1>"
            "<p>Spoštovani, pošiljamo vam ponudbo za naslednje artikle:</p>"
            "<ul><li>Jekleni profil 40 × 40, 120 kosov</li><li>Vijaki M8, 2.000 kosov</li><li>Dostava v Kranj</li></ul>"
            "<p>Cene in pogoje najdete na <a href=\"https://www.example.com/ponudbe\">naši spletni strani</a>.</p>"
            "<p>Lep pozdrav, <b>Mlin Celje</b></p></body></html>"));
    w.resize(620, 420);
    w.show();
    // The caret in the list's first item, so that the toolbar shows the state there.
    QTimer::singleShot(1500, browser, [browser] {
        browser->setFocus();
        browser->page()->runJavaScript(QStringLiteral(
                "document.body.focus(); var r = document.createRange(); r.setStart(document.querySelector('li').firstChild, 3);"
                " r.collapse(true); getSelection().removeAllRanges(); getSelection().addRange(r);"), QWebEngineScript::ApplicationWorld);
    });
    return app.exec();
}

int WebBrowserPage(QApplication &app)
{
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Spletna stran"));
    auto *browser = new TkWebBrowser;
    w.setCentralWidget(browser);
    w.statusBar()->showMessage(QStringLiteral("Stran je iz mape odjemalca"));
    browser->FOnExternalCall = [](const QString &value, QString &returnValue) {
        returnValue = QStringLiteral("Partner %1: Kovina d.o.o., Tržaška 12, Ljubljana").arg(value);
    };
    const QString page = TempFolderPath(QString(), 0, true, true, false) + QStringLiteral("gallery-external.html");
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"(<html><head><meta charset="utf-8"><style>
body { font-family: 'DejaVu Sans', sans-serif; margin: 16px; }
#answer { border: 1px solid #8aa; background: #eef6f6; padding: 8px; }
</style></head><body>
<h2>Podatki partnerja</h2>
<p>Stran je vprašala odjemalca z <code>window.external.ExternalCall('1001')</code> in dobila:</p>
<p id="answer"></p>
<script>
document.getElementById('answer').textContent = window.external.ExternalCall('1001');
</script></body></html>)");
    file.close();
    browser->load(QUrl::fromLocalFile(page));
    w.resize(560, 300);
    w.show();
    return app.exec();
}
