// The route-map dialog: its request script, the length it reads from the page, and the stand-in's route
// page standing in for the map service.
#include "Client/edit/TGoogleMapFrm.h"
#include "StandIn/AppServer/AppServer.h"
#include "tests/Client/controls/web/WebTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QLabel>
#include <QSignalSpy>
#include <QWebEngineView>

namespace {

// Checks the route-map dialog from its static helpers up to a page loaded in the web view. The
// helpers are called directly with places, addresses and metres. The page tests first set a
// template with SetPageTemplate, then create a dialog, call LoadMap and let WaitRead wait for the
// length. The template is static, so it has to be set before LoadMap and also serves the dialogs
// created later in the same test.
class RouteMap : public TempEnvTest
{
protected:
    // The page's length once the dialog has read it.
    static bool WaitRead(TGoogleMapFrm &dialog)
    {
        QSignalSpy read(&dialog, &TGoogleMapFrm::CalculationRead);
        // The signal may have come before the spy was attached, so the length itself is tested
        // first. After a tenth of the web wait without a signal the page is asked again, 20 rounds
        // at the most.
        for (int i = 0; i < 20 && dialog.dolzinaM == 0; ++i)
            if (!read.wait(kWebWaitMs / 10))
                dialog.GetCalculation();
        return dialog.dolzinaM != 0;
    }
};

TEST_F(RouteMap, TheRequestGoesThereAndBackAndEmptyPlacesAskForTheDefault)
{
    const QString script = TGoogleMapFrm::RequestScript(QStringLiteral("Kranj"), QStringLiteral("Koper"));
    EXPECT_EQ(script, QStringLiteral("var request = {\r\n"
                                     "       origin: \"Kranj\",\r\n"
                                     "       destination: \"Kranj\",\r\n"
                                     "       waypoints:[{location: \"Koper\", stopover: true}],\r\n"
                                     "       travelMode: google.maps.DirectionsTravelMode.DRIVING\r\n"
                                     "     };\r\n"));
    // One empty place is enough for the default request, whichever of the two it is.
    for (const auto &[start, end] : {std::pair{QString(), QStringLiteral("Koper")}, std::pair{QStringLiteral("Kranj"), QString()}}) {
        const QString fallback = TGoogleMapFrm::RequestScript(start, end);
        EXPECT_FALSE(fallback.contains(QStringLiteral("waypoints")));
        EXPECT_TRUE(fallback.contains(QStringLiteral("origin: \"Ljubljana\"")));
        // The full request above has six lines; the default one has no waypoints line, which
        // leaves five.
        EXPECT_EQ(fallback.count(QStringLiteral("\r\n")), 5);
    }
}

TEST_F(RouteMap, WithoutASettingThePageIsTheServersInTheGatewaysFolder)
{
    // A gateway file at the end of the address gives way to pages/routemap.html, while a bare
    // folder, as in the next case, is kept and extended.
    EXPECT_EQ(TGoogleMapFrm::ServerPageAddress(QStringLiteral("http://h:8080/scripts/httpsrvr.dll")),
              QUrl(QStringLiteral("http://h:8080/scripts/pages/routemap.html")));
    EXPECT_EQ(TGoogleMapFrm::ServerPageAddress(QStringLiteral("https://h/scripts")),
              QUrl(QStringLiteral("https://h/scripts/pages/routemap.html")));
    EXPECT_TRUE(TGoogleMapFrm::ServerPageAddress(QString()).isEmpty());
}

TEST_F(RouteMap, LengthsShowInKilometresToTwoDecimals)
{
    // 12346 m is 12.346 km and rounds to 12,35 with a decimal comma; whole kilometres show no
    // decimals.
    EXPECT_EQ(TGoogleMapFrm::LengthText(12346), QStringLiteral("12,35 km"));
    EXPECT_EQ(TGoogleMapFrm::LengthText(12000), QStringLiteral("12 km"));
    EXPECT_EQ(TGoogleMapFrm::LengthText(0), QStringLiteral("0 km"));
}

TEST_F(RouteMap, TheLastTotalInAnyLetterCaseIsTheLength)
{
    // Both inputs match when letter case is ignored: 500 comes first and 12346 last, so a result
    // of 500 would mean that the first match was taken.
    TGoogleMapFrm::SetPageTemplate(QStringLiteral("<html><head><meta charset=\"utf-8\"><script>§request§</script></head>"
                                                  "<body><input id=\"total\" value=\"500\"><input id=\"TOTAL\" value=\"12346\">"
                                                  "</body></html>"),
                                   QUrl(QStringLiteral("http://127.0.0.1/")));
    TGoogleMapFrm dialog;
    // The page's script needs the map library's names; this page has none, which does not stop it.
    dialog.LoadMap(QStringLiteral("Kranj"), QStringLiteral("Koper"));
    ASSERT_TRUE(WaitRead(dialog));
    EXPECT_EQ(dialog.dolzinaM, 12346);
    EXPECT_EQ(dialog.lblDolzina->text(), QStringLiteral("12,35 km"));
}

TEST_F(RouteMap, PlaceNamesReachThePageUnchanged)
{
    // The request script reads google.maps.DirectionsTravelMode.DRIVING. This page defines it,
    // because without it the assignment would fail and there would be no request object to
    // evaluate below.
    TGoogleMapFrm::SetPageTemplate(QStringLiteral("<html><head><meta charset=\"utf-8\">"
                                                  "<script>var google = {maps: {DirectionsTravelMode: {DRIVING: 1}}};</script>"
                                                  "<script>§request§</script></head><body>"
                                                  "<input id=\"total\" value=\"1\"></body></html>"),
                                   QUrl(QStringLiteral("http://127.0.0.1/")));
    TGoogleMapFrm dialog;
    // The quotes and the backslash could end or change the string literal, and the closing tag
    // could end the script element and start another one. The end place adds a line break and
    // letters outside ASCII.
    const QString start = QStringLiteral("Pot \"Na Gradu\" \\ 3</script><script>window.hacked=1</script>");
    const QString end = QStringLiteral("Črna na Koroškem, Šentjur\n'ž'");
    dialog.LoadMap(start, end);
    ASSERT_TRUE(WaitRead(dialog));
    QWebEnginePage *page = dialog.WebBrowser1->page();
    EXPECT_EQ(Evaluate(page, QStringLiteral("request.origin")).toString(), start);
    EXPECT_EQ(Evaluate(page, QStringLiteral("request.waypoints[0].location")).toString(), end);
    // The flag would be set if the tag inside the place name had been run as a script.
    EXPECT_FALSE(Evaluate(page, QStringLiteral("window.hacked === 1")).toBool());
}

TEST_F(RouteMap, TheStandInsRoutePageGivesALengthForEveryPairOfPlaces)
{
    QByteArray page;
    {
        // The server is needed just to hand over the page, so it lives in its own block and is
        // gone before the dialogs load.
        TAppServer server(env.Path(QStringLiteral("app.db")));
        page = server.WebPage(QStringLiteral("routemap.html"));
    }
    // Without the placeholder the places could not reach the page and the lengths below would say
    // nothing about them.
    ASSERT_TRUE(page.contains("§request§"));
    TGoogleMapFrm::SetPageTemplate(QString::fromUtf8(page), QUrl(QStringLiteral("http://127.0.0.1/")));
    TGoogleMapFrm there;
    there.LoadMap(QStringLiteral("Ljubljana"), QStringLiteral("Maribor"));
    ASSERT_TRUE(WaitRead(there));
    EXPECT_GT(there.dolzinaM, 10000);
    EXPECT_EQ(there.lblDolzina->text(), TGoogleMapFrm::LengthText(there.dolzinaM));
    // An empty place: the default request, and still a length.
    TGoogleMapFrm fallback;
    fallback.LoadMap(QString(), QStringLiteral("Maribor"));
    ASSERT_TRUE(WaitRead(fallback));
    // The default request is for another route, so an equal length would mean that the page
    // ignores the places.
    EXPECT_NE(fallback.dolzinaM, there.dolzinaM);
}

} // namespace
