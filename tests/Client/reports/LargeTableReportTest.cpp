// Large-table template reports over a SQLite collector database made here: the parts a table is printed
// in, the row types of its records, the generated table of a marker without a template and the messages.
#include "Client/reports/kReportGen.h"

#include "Client/helpers/Request.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/RVReportHelper.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/support/PdfText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace large_table_report_test {

QByteArray LtSection(const QString &items)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style><font name=\"Normal\" fontname=\"Arial\" size=\"8\"/>"
                           "<para name=\"Left\"/></style><document>") +
            items + QStringLiteral("</document></rvxml>"))
            .toUtf8();
}

std::unique_ptr<TClientDataSet> LtTable(const QStringList &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields) {
        const bool blob = f.endsWith(QStringLiteral(":b")), integer = f.endsWith(QStringLiteral(":i"));
        ds->FieldDefs()->Add(f.section(QLatin1Char(':'), 0, 0), blob ? ftBlob : integer ? ftInteger : ftString, blob || integer ? 0 : 200);
    }
    ds->CreateDataSet();
    return ds;
}

// A template table: its rows' types in the first cell, the record's name in the second.
QString LtTemplate(const QStringList &rowTypes)
{
    QString s = QStringLiteral("<table rows=\"%1\" cols=\"2\">").arg(rowTypes.size());
    for (const QString &t : rowTypes) {
        const QString label = t == u"header" ? QStringLiteral("GLAVATABELE") : t == u"footer" ? QStringLiteral("SKUPAJ") : t.toUpper();
        s += QStringLiteral("<row><cell><text>{%1_row}%2</text></cell><cell><text>{Naziv}</text></cell></row>").arg(t, label);
    }
    return s + QStringLiteral("</table>");
}

class LargeTableReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dbFile = dir.filePath(QStringLiteral("collector.db"));
        connection = QStringLiteral("lt_fixture_") + QString::number(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(dbFile);
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE racun (Id INTEGER, Naziv TEXT, Znesek REAL, Skupina TEXT, Skupina__O TEXT,"
                                              " Total_Ord TEXT, ksRecordTypeId INTEGER)"));
        }
        def = LtTable({"Code", "Caption", "ReportType", "PaperSize", "Landscape", "LeftMargin", "RightMargin", "TopMargin",
                       "BottomMargin", "PDFMode", "ReportFileNameField", "RT_Summary:b", "RT_PageHeader:b", "RT_PageFooter:b",
                       "RT_FirstPageHeader:b", "RT_Address:b", "SecondPageFooter:b"});
        def->Append();
        def->FieldByName(QStringLiteral("Caption"))->SetAsString(QStringLiteral("Velika tabela"));
        def->FieldByName(QStringLiteral("ReportType"))->SetAsString(QStringLiteral("9"));
        for (const char *m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
            def->FieldByName(QLatin1String(m))->SetAsString(QStringLiteral("10"));
        def->Post();
        views = LtTable({"ksViewId:i", "DisplayType", "CaptionFields", "Caption", "Print_Landscape", "Print_FontName", "Print_FontSize",
                         "Print_ColumnHeader", "Print_SerialNumber", "Print_SumBorder", "Print_NoBorder",
                         "Print_AutoStrechDisabled", "Print_FitToPage", "Print_SummaryText", "Print_LinesBetween",
                         "Print_GroupByFooterText", "Print_Caption"});
        views->Append();
        views->FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(70);
        views->Post();
        specs = LtTable({"ksViewId:i", "FieldName", "Visible", "DisplayLabel", "DisplayWidth:i", "FOrder:i", "FGroupBy", "FSum",
                         "ksAgregateFunctionId:i", "ksSfkId", "DisplayFormat", "EditFormat", "EditMask", "PickValues", "PickList",
                         "Caption", "FilterValue", "FilterVisible", "FilterEnabled", "FilterNegation", "FilterEmptyAllowed",
                         "FilterPurpose", "NegationAllowed", "RangeValueAllowed"});
        specs->AddIndex(QStringLiteral("kViewViewSpec"), QStringLiteral("ksViewId;FOrder"), 0);
        int order = 0;
        for (const char *f : {"Naziv", "Znesek"}) {
            specs->Append();
            specs->FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(70);
            specs->FieldByName(QStringLiteral("FieldName"))->SetAsString(QLatin1String(f));
            specs->FieldByName(QStringLiteral("Visible"))->SetAsString(QStringLiteral("1"));
            specs->FieldByName(QStringLiteral("DisplayLabel"))->SetAsString(QLatin1String(f) + QStringLiteral("Oznaka"));
            specs->FieldByName(QStringLiteral("DisplayWidth"))->SetAsInteger(20);
            specs->FieldByName(QStringLiteral("FOrder"))->SetAsInteger(++order);
            specs->Post();
        }
        layouts = LtTable({"ksLayoutId:i", "ksViewId:i", "Code", "Diff_FSum", "Diff_FGroupBy", "Diff_AgregateFunction",
                           "Diff_DisplayLabel", "Diff_DisplayWidth", "Diff_DisplayFormat", "Diff_FilterValue", "Diff_FilterVisible",
                           "Diff_FilterEnabled", "Diff_FilterNegation", "Diff_FilterEmptyAllowed", "Diff_FilterPurpose",
                           "Diff_NegationAllowed", "DisplayType", "Print_Landscape"});
        layouts->Append();
        layouts->FieldByName(QStringLiteral("ksLayoutId"))->SetAsInteger(71);
        layouts->FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(70);
        layouts->FieldByName(QStringLiteral("Diff_FGroupBy"))->SetAsString(QStringLiteral("Skupina=1"));
        layouts->Post();
        kinds = LtTable({"ksSfkId:i", "EditMask", "PickValues", "PickList"});
        gen.ksReportCDS = def.get();
        gen.ksViewCDS = views.get();
        gen.ksViewSpecCDS = specs.get();
        gen.ksLayoutCDS = layouts.get();
        gen.ksSfkCDS = kinds.get();
        gen.PrintProcessor = GetRequest(request).Body().PrintProcessor();
        gen.SQLConnectionString = QStringLiteral("Driver=QSQLITE;Database=") + dbFile;
        gen.FGeneratedFileName = dir.filePath(QStringLiteral("velika.pdf"));
        gen.PrintMode = 4;
        gen.DebugMode = true;
        gen.DebugLogPath = dir.filePath(QStringLiteral("Log"));
    }
    void TearDown() override { QSqlDatabase::removeDatabase(connection); }

    // Rows of the fixture table: n records, then optional special ones.
    void Fill(int n, const std::function<void(int i, QSqlQuery &q)> &each = {}, const QString &table = QStringLiteral("racun"))
    {
        QSqlDatabase db = QSqlDatabase::database(connection);
        if (table != u"racun")
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM racun WHERE 0").arg(table));
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?)").arg(table));
        for (int i = 1; i <= n; ++i) {
            q.bindValue(0, i);
            q.bindValue(1, QStringLiteral("r%1").arg(i));
            q.bindValue(2, i * 1.5);
            q.bindValue(3, QStringLiteral("A"));
            q.bindValue(4, QStringLiteral("0"));
            q.bindValue(5, QStringLiteral("0"));
            q.bindValue(6, 0);
            if (each)
                each(i, q);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        db.commit();
    }
    void Body(const QString &items)
    {
        def->Edit();
        def->FieldByName(QStringLiteral("RT_Summary"))->SetAsBytes(LtSection(items));
        def->Post();
    }
    void PrintTable(const QString &name, const QString &sql, int view = 70, int layout = -1)
    {
        const TXMLPrintTable t = gen.PrintProcessor.PrintTable().Add();
        t.Set_FieldName(name);
        t.Value().Add(sql);
        t.Set_Master_ksViewId(view);
        t.Set_Master_ksLayoutId(layout);
    }
    QString Log() const
    {
        QFile f(dir.filePath(QStringLiteral("Log/ReportGeneratorLog.log")));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    // The rows of each part's document as dumped: their first cells' texts.
    std::vector<QStringList> PartRows() const
    {
        std::vector<std::pair<int, QStringList>> parts;
        const QDir log(dir.filePath(QStringLiteral("Log")));
        static const QRegularExpression row(QStringLiteral("<row[^>]*><cell[^>]*><text[^>]*>([^<]*)</text>"));
        for (const QString &name : log.entryList({QStringLiteral("bodyTree_*.xml")})) {
            QFile f(log.filePath(name));
            f.open(QIODevice::ReadOnly);
            const QString text = QString::fromUtf8(f.readAll());
            QStringList rows;
            auto it = row.globalMatch(text);
            while (it.hasNext())
                rows << it.next().captured(1);
            parts.emplace_back(name.section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0).toInt(), rows);
        }
        std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<QStringList> out;
        for (auto &p : parts)
            out.push_back(p.second);
        return out;
    }

    QTemporaryDir dir;
    QString dbFile, connection;
    std::unique_ptr<TClientDataSet> def, views, specs, layouts, kinds;
    TXMLDocument request;
    TkReportGenerator gen;
};

// The parts at a part size of 30 records behave as at 30,000 (29,999 records one part, 30,000 two parts of
// 29,999 and 1, 60,000 three); the full size is measured by the benchmark.
TEST_F(LargeTableReportTest, RecordsAreCutIntoParts)
{
    const struct
    {
        int records;
        std::vector<int> rows; // data rows in each part
    } cases[] = {{29, {29}}, {30, {29, 1}}, {60, {29, 30, 1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.records);
        const QString table = QStringLiteral("racun%1").arg(c.records);
        Fill(c.records, {}, table);
        QDir(dir.filePath(QStringLiteral("Log"))).removeRecursively();
        Body(QStringLiteral("<text>Uvod</text><text>§table:Racuni:%1§</text>").arg(table) + LtTemplate({"n"}) +
             QStringLiteral("<text>Zaključek</text>"));
        PrintTable(table, QStringLiteral("SELECT * FROM %1 ORDER BY Id").arg(table));
        gen.LargeTablePartSize = 30;
        gen.GenerateLargeTableReport();
        EXPECT_TRUE(gen.FReportGenerated);
        const std::vector<QStringList> parts = PartRows();
        ASSERT_EQ(parts.size(), c.rows.size());
        for (size_t p = 0; p < parts.size(); ++p)
            EXPECT_EQ(parts[p].size(), c.rows[p]) << "part " << p;
        EXPECT_TRUE(Log().contains(QStringLiteral("Začetek procesiranja dela (0/%1) tabele").arg(c.rows.size())));
        const QStringList pages = PdfPages(gen.FGeneratedFileName);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages.first().contains(QStringLiteral("Uvod")));
        EXPECT_TRUE(pages.last().contains(QStringLiteral("Zaključek")));
        EXPECT_FALSE(pages.join(QString()).contains(QStringLiteral("§table")));
        if (c.rows.size() == 2) {
            // Two parts: the second starts a page of its own.
            EXPECT_TRUE(pages.last().trimmed().startsWith(QStringLiteral("N r30"))) << pages.last().left(200).toStdString();
        }
        if (c.rows.size() == 3) {
            // Three: each part goes on on the last page of the one before.
            int with = 0;
            for (const QString &p : pages)
                with += p.contains(QStringLiteral("N r29\n")) && p.contains(QStringLiteral("N r30\n"));
            EXPECT_EQ(with, 1);
        }
    }
}

// Without the debug dumps each part is laid out while the one before it is drawn: the same pages as parts
// made one after the other, also across two tables of three and two parts.
TEST_F(LargeTableReportTest, PartsLaidOutAheadPrintTheSamePages)
{
    Fill(75);
    Fill(45, {}, QStringLiteral("racun2"));
    Body(QStringLiteral("<text>Uvod</text><text>§table:Prvi:racun§</text>") + LtTemplate({"n"}) +
         QStringLiteral("<text>Vmes</text><text>§table:Drugi:racun2§</text>") + LtTemplate({"n"}) +
         QStringLiteral("<text>Zaključek</text>"));
    PrintTable(QStringLiteral("racun"), QStringLiteral("SELECT * FROM racun ORDER BY Id"));
    PrintTable(QStringLiteral("racun2"), QStringLiteral("SELECT * FROM racun2 ORDER BY Id DESC"));
    gen.LargeTablePartSize = 30;
    QStringList pages[2];
    for (const bool debug : {true, false}) {
        gen.DebugMode = debug;
        gen.GenerateLargeTableReport();
        ASSERT_TRUE(gen.FReportGenerated);
        pages[debug] = PdfPages(gen.FGeneratedFileName);
    }
    ASSERT_GE(pages[0].size(), 3);
    EXPECT_EQ(pages[0], pages[1]);
    const QString text = pages[0].join(QString());
    for (const char *row : {"N r1\n", "N r75\n", "Vmes", "N r45\n", "Zaključek"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(row))) << row;
    EXPECT_LT(text.indexOf(QStringLiteral("N r75\n")), text.indexOf(QStringLiteral("Vmes")));
}

TEST_F(LargeTableReportTest, RowTypesOfGroupsTotalsAndSkippedRecords)
{
    Fill(8, [](int i, QSqlQuery &q) {
        if (i == 1)
            q.bindValue(4, QStringLiteral("-1")); // a group's header record
        if (i == 4)
            q.bindValue(6, 3); // odd record type: not printed
        if (i == 8)
            q.bindValue(5, QStringLiteral("1")); // the grand total
    });
    Body(QStringLiteral("<text>§table:racuni§</text>") +
         LtTemplate({"header", "groupBy_header_Skupina", "first", "even", "odd", "footer"}));
    PrintTable(QStringLiteral("racuni"), QStringLiteral("SELECT * FROM racun ORDER BY Id"), 70, 71);
    gen.GenerateLargeTableReport();
    const std::vector<QStringList> parts = PartRows();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].join(QLatin1Char(' ')), QStringLiteral("GLAVATABELE GROUPBY_HEADER_SKUPINA FIRST ODD EVEN ODD EVEN SKUPAJ"))
            << "the footer once, the skipped record not counted";
}

TEST_F(LargeTableReportTest, TablesLeftOutAndTheBodyAlone)
{
    Fill(3);
    // No such query: the marker and its template go.
    Body(QStringLiteral("<text>Pred</text><text>§table:prazna§</text>") + LtTemplate({"n"}) + QStringLiteral("<text>Po</text>"));
    PrintTable(QStringLiteral("prazna"), QStringLiteral("@NULLSTRING@"));
    gen.GenerateLargeTableReport();
    QString text = PdfPages(gen.FGeneratedFileName).join(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Pred")));
    EXPECT_TRUE(text.contains(QStringLiteral("Po")));
    EXPECT_FALSE(text.contains(QStringLiteral("§table")));
    EXPECT_FALSE(text.contains(QStringLiteral("GLAVATABELE")));
    EXPECT_FALSE(text.contains(QStringLiteral("{n_row}")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Printanje default body dokumenta ...")));

    // No marker: the body once.
    gen.FGeneratedFileName = dir.filePath(QStringLiteral("samo.pdf"));
    Body(QStringLiteral("<text>Samo besedilo</text>"));
    gen.GenerateLargeTableReport();
    const QStringList pages = PdfPages(gen.FGeneratedFileName);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].count(QStringLiteral("Samo besedilo")), 1);

    // Without a connection the report ends with the message.
    gen.SQLConnectionString.clear();
    try {
        gen.GenerateLargeTableReport();
        FAIL() << "no connection, no report";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SQLConnectionString"))) << e.Message().toStdString();
    }
}

TEST_F(LargeTableReportTest, AGeneratedTableKeepsTheColumnsOfAQueryWithOrAndASubQuery)
{
    Fill(5);
    Body(QStringLiteral("<text>§table:racuni§</text>"));
    PrintTable(QStringLiteral("racuni"), QStringLiteral("SELECT Naziv, Znesek FROM racun WHERE Znesek > 6 OR Naziv IN "
                                                        "(SELECT Naziv FROM racun WHERE Id = 1) ORDER BY Id"));
    gen.GenerateLargeTableReport();
    const QString text = PdfPages(gen.FGeneratedFileName).join(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("NazivOznaka"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ZnesekOznaka")));
    EXPECT_TRUE(text.contains(QStringLiteral("r1"))) << "the sub-query's record";
    EXPECT_TRUE(text.contains(QStringLiteral("r5")));
    EXPECT_FALSE(text.contains(QStringLiteral("r3\n")));
}

TEST_F(LargeTableReportTest, ASectionLosesTheStylesNoItemUsesBeforeItIsEvaluated)
{
    const QByteArray blob = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style>"
                                           "<font name=\"Normal\" fontname=\"Arial\" size=\"8\"/>"
                                           "<font name=\"NoOne\" fontname=\"Courier\" size=\"20\"/>"
                                           "<font name=\"Used\" fontname=\"Arial\" size=\"12\" bold=\"1\"/>"
                                           "<para name=\"Left\"/></style><document><text textstyleno=\"2\">GLAVA</text>"
                                           "</document></rvxml>")
                                   .toUtf8();
    TRVReportHelper section;
    const QString text = gen.LoadReportSection(blob, section, QStringLiteral("Header"));
    EXPECT_FALSE(text.contains(QStringLiteral("NoOne"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("name=\"Used\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("textstyleno=\"1\""))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("textstyleno=\"2\"")));
}

} // namespace large_table_report_test
