#include "Client/reports/kADOComps.h"
#include "Client/reports/kQRBarcode.h"
#include "Client/reports/kReportGen.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Exception.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The bars and line a code gives, as "modules|readable".
std::string Encoded(TkQRBarcode &bar, const QString &code)
{
    std::vector<bool> modules;
    QString readable;
    if (!bar.Encode(code, modules, readable))
        return "<none>";
    return std::to_string(modules.size()) + "|" + readable.toStdString();
}

int InkColumns(const QImage &image)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                ++count;
                break;
            }
    return count;
}

TEST(kQRBarcode, Symbologies)
{
    TQuickRep report;
    auto *band = new TQRBand(&report, rbDetail);
    TkQRBarcode bar(band);
    const struct { TBarCodeType type; TCode128CodeSubset subset; const char *code, *addon, *expected; } cases[] = {
        {bcEAN_13, csCodeB, "400638133393", "", "95|4006381333931"}, // check digit added
        {bcEAN_8, csCodeB, "9638507", "", "67|96385074"},
        {bcEAN_13, csCodeB, "400638133393", "12", "122|4006381333931+12"},
        {bcUPC_A, csCodeB, "72527273070", "", "95|725272730706"},
        {bcCode128, csCodeC, "12345", "", "68|012345"},                  // odd length: a leading zero
        {bcCode128, csCodeC, "S01", "", "68|S01"},                       // letters: the code as it is
        {bcCode128, csCodeB, "AB-12", "", "90|AB-12"},
        {bcCode39, csCodeB, "CODE39", "", "103|*CODE39*"},
        {bcInterleaved2of5, csCodeB, "1234", "", "45|1234"},
        {bcEAN_13, csCodeB, "ABC", "", "<none>"},
        {bcCode128, csCodeB, "", "", "<none>"},
    };
    for (const auto &c : cases) {
        bar.Bar_CodeType = c.type;
        bar.Bar_CodeSubType = c.subset;
        bar.Bar_CodeAddon = QString::fromLatin1(c.addon);
        EXPECT_EQ(Encoded(bar, QString::fromLatin1(c.code)), c.expected) << c.code;
    }
    EXPECT_FALSE(bar.Code_Version().isEmpty());
}

TEST(kQRBarcode, CodeFromFieldAlignmentAndEmpty)
{
    TQuickRep report;
    auto *band = new TQRBand(&report, rbDetail);
    TkQRBarcode bar(band);
    bar.Bar_Caption = QStringLiteral("FIXED");
    EXPECT_EQ(bar.PrintText(), QStringLiteral("FIXED"));
    TClientDataSet ds;
    ds.FieldDefs()->Add(QStringLiteral("Code"), ftString, 20);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("FROMFIELD"));
    ds.Post();
    bar.DataSet = &ds;
    bar.DataField = QStringLiteral("Code");
    EXPECT_EQ(bar.PrintText(), QStringLiteral("FROMFIELD"));
    EXPECT_EQ(bar.Bar_Caption, QStringLiteral("FROMFIELD"));

    // Centred and wider than its control: it starts left of the control's left edge.
    bar.ShowCode = false;
    bar.BarWidth = 2;
    bar.Alignment = taCenterQR;
    const double width = bar.BarcodeWidth();
    QImage image(600, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        bar.Draw(p, QRectF(250, 0, 100, 40), bar.PrintText());
    }
    int first = -1;
    for (int x = 0; x < image.width() && first < 0; ++x)
        if (qGray(image.pixel(x, 10)) < 128)
            first = x;
    EXPECT_GT(width, 100);
    EXPECT_NEAR(first, 300 - width / 2, 2);

    // An empty code prints nothing unless Bar_PrintEmpty asks for the background.
    bar.Color = Qt::black;
    for (bool printEmpty : {false, true}) {
        bar.Bar_PrintEmpty = printEmpty;
        image.fill(Qt::white);
        QPainter p(&image);
        bar.Draw(p, QRectF(0, 0, 100, 40), QString());
        p.end();
        EXPECT_EQ(InkColumns(image), printEmpty ? 100 : 0) << printEmpty;
    }
}

TEST(kADOQuery, IdentityOfInsertsOnSqlite)
{
    QTemporaryDir dir;
    TkADOConnection connection;
    connection.ConnectionString = QStringLiteral("Driver=QSQLITE;Database=%1;Password=secret").arg(dir.filePath(QStringLiteral("c.db")));
    connection.Tag = 1;
    connection.Open();
    TkADOQuery query(&connection);
    query.SQL = QStringLiteral("create table t (id integer primary key, name text)");
    query.ExecSQL();
    const struct { const char *sql; int identity; } cases[] = {
        {"insert into t (name) values ('a')", 1},
        {"insert into t (name) values ('b')", 2},
        {"INSERT INTO t (name) values ('c')", -1},
        {" insert into t (name) values ('d')", -1},
    };
    for (const auto &c : cases) {
        query.SetGetNewScopeIdentity(true);
        query.SQL = QString::fromLatin1(c.sql);
        query.ExecSQL();
        EXPECT_EQ(query.NewScopeIdentity(), c.identity) << c.sql;
        EXPECT_EQ(query.NewScopeIdentity(), -1) << c.sql; // read once
    }
    connection.Tag = 0;
    query.SetGetNewScopeIdentity(true);
    query.SQL = QStringLiteral("insert into t (name) values ('e')");
    query.ExecSQL();
    EXPECT_EQ(query.NewScopeIdentity(), -1);

    query.SQL = QStringLiteral("select id, name from t where id > ? order by id");
    query.Parameters = {QVariant(2)};
    query.LogDuration = true;
    query.Open();
    ASSERT_TRUE(query.Active());
    QStringList names;
    for (query.DataSet()->First(); !query.DataSet()->Eof(); query.DataSet()->Next())
        names << query.DataSet()->FieldByName(QStringLiteral("name"))->AsString();
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("c,d,e"));
    EXPECT_EQ(query.OpenDuration, 0);
    EXPECT_EQ(TkADOConnection::MaskedConnectionString(connection.ConnectionString).contains(QStringLiteral("secret")), false);
}

TEST(kADOQuery, CollectorQueryOfTheGenerator)
{
    QTemporaryDir dir;
    TkReportGenerator gen;
    gen.SQLConnectionString = QStringLiteral("Driver=QSQLITE;Database=%1").arg(dir.filePath(QStringLiteral("g.db")));
    TClientDataSet *ds = gen.OpenCollectorQuery(QStringLiteral("select 41 + 1 as answer"));
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("answer"))->AsInteger(), 42);
    EXPECT_THROW(gen.OpenCollectorQuery(QStringLiteral("select * from missing")), Exception);
    TkADOConnection bad;
    bad.ConnectionString = QStringLiteral("Driver=NOSUCH;Password=hidden");
    try {
        bad.Open();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("hidden")));
    }
}

} // namespace
