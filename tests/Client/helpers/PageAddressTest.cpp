// What an embedded page may be given: the form-loading script and the addresses a page may load.
#include "Client/helpers/kPageAddress.h"
#include "Platform/rtl/Exception.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FormLoadingScript, TheIdIsANumberAndTheTextAJsonString)
{
    // The id goes into the script without quotes, so it must be a whole number. The text goes in
    // as a quoted JSON string, and an empty one still gives "".
    EXPECT_EQ(FormLoadingScript(QStringLiteral("12"), QString()), "loadForm(12,\"\")");
    // Blanks around the id are dropped. The quote, the backslash and the line break are escaped,
    // while the apostrophe needs no escape inside double quotes.
    EXPECT_EQ(FormLoadingScript(QStringLiteral(" -3 "), QStringLiteral("a'b\"c\\\n</script>")),
              "loadForm(-3,\"a'b\\\"c\\\\\\n</script>\")");
    // A bad id throws, so no script is made from it. "1e3" is refused too, although it reads as a
    // number elsewhere.
    for (const QString &bad : {QStringLiteral("12);alert(1"), QStringLiteral(""), QStringLiteral("1e3")})
        EXPECT_THROW(FormLoadingScript(bad, QString()), Exception) << bad.toStdString();
}

class PageAddress : public TempEnvTest
{
};

TEST_F(PageAddress, WebAddressesAndFilesUnderTheRoots)
{
    const QString root = env.Path(QStringLiteral("pages"));
    QDir().mkpath(root);
    QFile page(root + QStringLiteral("/a.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QFile outside(env.Path(QStringLiteral("secret.html")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // The link's own path lies under the root but its target does not, so the resolved path has to
    // be the one compared.
    ASSERT_TRUE(QFile::link(env.Path(QStringLiteral("secret.html")), root + QStringLiteral("/link.html")));
    const QStringList roots{root};
    const struct
    {
        // An empty Loads means the address is refused, as an invalid QUrl gives an empty text.
        QString Address, Loads;
    } cases[] = {
            {"https://www.sorvel.si/pomoc?x=1", "https://www.sorvel.si/pomoc?x=1"},
            {" http://127.0.0.1:8080/scripts/pages/novice.html ", "http://127.0.0.1:8080/scripts/pages/novice.html"},
            {root + "/a.html", "file://" + root + "/a.html"},
            {"file://" + root + "/a.html", "file://" + root + "/a.html"},
            {root + "/../secret.html", ""},
            {root + "/link.html", ""},
            {root + "/missing.html", ""},
            {"javascript:alert(1)", ""},
            {"data:text/html,<b>x</b>", ""},
            {"ftp://x.si/a", ""},
            {"http:///nohost", ""},
            {"pages/a.html", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoadablePageAddress(c.Address, roots).toString(), c.Loads) << c.Address.toStdString();
}
