// The chart control: settings, the data document, series and colours, the chart built on Qt Charts,
// selection and the picture of GetChart.

#include "Quellith/QlChart.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlNetClient.h"
#include "QlTestCalls.h"

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPieSeries>
#include <QPieSlice>
#include <QBarSeries>
#include <QBarSet>

namespace {

// Feeds this small document through the chart model and checks each stage: the settings and
// columns read, the series, colours and labels chosen, and the Qt Charts objects built from them.
// Read runs Setup and then ReadData; the tests of the built chart hand the model to a
// TQlChartBuilder, call Build and mostly Finish, and look into the QChart. The rows carry odd
// values that the tests rely on: a Kolicina of x, colours in three notations, an attribute without
// a Field, and a prefixed 2024, since an XML name cannot begin with a digit.
const char *kInvoices = R"(<Root><Schema>
<Field FieldName="Naziv" Label="Partner" Visible="1" DataType="System.String" />
<Field FieldName="Znesek" Label="Znesek" Visible="1" DataType="System.Decimal" DisplayFormat="#,##0.00" />
<Field FieldName="Kolicina" Label="Količina" Visible="1" DataType="System.Int32" />
<Field FieldName="Skrito" Label="Skrito" Visible="0" DataType="System.Double" />
<Field FieldName="Barva" Label="Barva" Visible="0" DataType="System.String" />
<Field FieldName="2024" Label="Leto" Visible="1" DataType="System.Int32" />
</Schema><Data>
<Row Naziv="Alfa d.o.o." Znesek="1200.50" Kolicina="3" Skrito="1" Barva="255" _XMLPREFIX_2024="7" Nobody="x" />
<Row Naziv="Beta s.p." Znesek="800" Kolicina="x" Barva="#00FF00" />
<Row Naziv="Gama d.d." Znesek="450.25" Kolicina="1" Barva="Blue" />
</Data></Root>)";

// An Exception from either step passes through to the caller, which FailureOf and the EXPECT_THROW
// below depend on.
TQlChartModel Read(const QString &settings, const char *data = kInvoices)
{
    TQlChartModel m;
    m.Setup(settings);
    m.ReadData(QString::fromUtf8(data));
    return m;
}

// Gives the message of the Exception that reading kInvoices under these settings throws, or a null
// string when nothing is thrown, so a missing failure shows up as a mismatch with the expected
// text.
QString FailureOf(const QString &settings)
{
    try {
        Read(settings);
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(QlChart, SettingsTakeTheFirstValueOfAKey)
{
    TQlChartModel m;
    // Covers the odd lines of a settings text: a repeated key keeps its first value (1, the pie),
    // NoValue is a key without a value, one line has no key at all, and Title is split at its
    // first equals sign, leaving a=b. ShowLabels is not mentioned and stays on.
    m.Setup(QStringLiteral("ChartType=1\r\nChartType=0\r\nShowLegend=0\r\nSelectable=True\r\nNoValue\r\n=x\r\nTitle=a=b"));
    EXPECT_EQ(m.Type, TQlChartType::Pie);
    EXPECT_FALSE(m.ShowLegend);
    EXPECT_TRUE(m.ShowLabels);
    EXPECT_TRUE(m.Selectable);
    EXPECT_TRUE(m.HasSetting(QStringLiteral("NoValue")));
    EXPECT_EQ(m.Setting(QStringLiteral("Title")), QStringLiteral("a=b"));
    // The type is read as a number: the word Pie and the unknown 7 both end as Bar, and the
    // unknown CombineMode 3 ends as None.
    const struct
    {
        const char *text;
        TQlChartType type;
        TQlCombineMode combine;
    } cases[] = {
            {"ChartType=Pie", TQlChartType::Bar, TQlCombineMode::None},
            {"ChartType=7\nCombineMode=3", TQlChartType::Bar, TQlCombineMode::None},
            {"ChartType=6\nCombineMode=2", TQlChartType::Donut, TQlCombineMode::Stack100},
            {"ChartType=5", TQlChartType::SplineArea, TQlCombineMode::None},
    };
    for (const auto &c : cases) {
        // One model is set up again and again, so Setup must drop what the previous text left: the
        // last case names no CombineMode and expects None right after a case with Stack100.
        m.Setup(QString::fromLatin1(c.text));
        EXPECT_EQ(m.Type, c.type) << c.text;
        EXPECT_EQ(m.Combine, c.combine) << c.text;
    }
    const struct
    {
        const char *value;
        bool result;
    } bools[] = {{"1", true}, {"0", false}, {"TRUE", true}, {"false", false}, {"", false}, {"yes", false}};
    for (const auto &b : bools)
        EXPECT_EQ(TQlChartModel::SettingBool(QString::fromLatin1(b.value)), b.result) << b.value;
}

TEST(QlChart, TheDataDocumentGivesColumnsRowsAndSeries)
{
    TQlChartModel m = Read(QString());
    ASSERT_EQ(m.Columns.size(), 6u);
    ASSERT_EQ(m.Rows.size(), 3u);
    // Indexes are row, then column in schema order, hidden columns included: 1 is Znesek and 5 is
    // the column named 2024.
    EXPECT_EQ(m.Rows[0][1].toDouble(), 1200.5);
    EXPECT_FALSE(m.Rows[1][2].isValid()) << "a value that does not read is null";
    EXPECT_EQ(m.Rows[0][5].toInt(), 7) << "a prefixed attribute names its column";
    // Skrito is numeric but hidden and Naziv is visible but text, so neither becomes a series.
    EXPECT_EQ(m.Series, (QStringList{QStringLiteral("Znesek"), QStringLiteral("Kolicina"), QStringLiteral("2024")}))
            << "visible numeric columns";
    EXPECT_EQ(m.LabelColumn, 0);
    // The format #,##0.00 is written with a dot between thousands and a comma before the decimals.
    EXPECT_EQ(m.FormatValue(1, m.Rows[0][1]), QStringLiteral("1.200,50"));

    TQlChartModel named = Read(QStringLiteral("Series=Znesek,Nothing\nSeriesColor=Red,Blue\nLabelColumn=Barva"));
    EXPECT_EQ(named.Series, QStringList{QStringLiteral("Znesek")});
    EXPECT_EQ(named.SeriesColors, QStringList{QStringLiteral("Red")}) << "an unknown series goes with its colour";
    // A hidden column may still supply the labels: Barva is column 4 and has Visible 0.
    EXPECT_EQ(named.LabelColumn, 4);

    // A document cut off in the middle must throw instead of giving an empty model.
    EXPECT_THROW(Read(QString(), "<Root><Field"), Exception);
}

TEST(QlChart, ColourEntriesAndTheirFailures)
{
    // A plain number holds red in its lowest byte, so 255 is pure red, not blue.
    EXPECT_EQ(QlChartColor(QStringLiteral("255")), QColor(255, 0, 0));
    EXPECT_EQ(QlChartColor(QStringLiteral("#336699")), QColor(0x33, 0x66, 0x99));
    // The same byte order in hexadecimal: B4 is blue, 82 green and 46 red. The form with # above
    // runs the other way, red first.
    EXPECT_EQ(QlChartColor(QStringLiteral("$00B48246")), QColor(0x46, 0x82, 0xB4));
    EXPECT_EQ(QlChartColor(QStringLiteral("Navy")), QColor(0, 0, 128));
    EXPECT_EQ(FailureOf(QStringLiteral("Series=Znesek\nSeriesColor=Red,Blue")), QStringLiteral("Series and color columns do not match!"));
    EXPECT_EQ(FailureOf(QStringLiteral("Series=Znesek\nSeriesColor=nocolour1")), QStringLiteral("Invalid color 'nocolour1'!"));
    // Five digits after the # do not make a colour.
    EXPECT_EQ(FailureOf(QStringLiteral("Series=Znesek\nSeriesColor=#12345")), QStringLiteral("Invalid color '#12345'!"));
    // A colour column: the first row for the series, each row for its slice.
    TQlChartModel m = Read(QStringLiteral("ChartType=1\nSeries=Znesek\nSeriesColor=Barva"));
    // The first row has Barva 255, which is red.
    EXPECT_EQ(m.SeriesColor(0), QColor(255, 0, 0));
    QChart chart;
    TQlChartBuilder builder(m, &chart);
    builder.Build();
    builder.Finish();
    ASSERT_EQ(chart.series().size(), 1);
    auto *pie = qobject_cast<QPieSeries *>(chart.series().front());
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 3);
    // The three slices go through the three notations of Barva: the number 255, #00FF00 and the
    // name Blue.
    EXPECT_EQ(pie->slices()[0]->color(), QColor(255, 0, 0));
    EXPECT_EQ(pie->slices()[1]->color(), QColor(0, 255, 0));
    EXPECT_EQ(pie->slices()[2]->color(), QColor(0, 0, 255));
    EXPECT_EQ(pie->slices()[0]->borderColor(), QColor(Qt::white));
    // The slice shows its value in the display format of Znesek, not the partner's name.
    EXPECT_EQ(pie->slices()[0]->label(), QStringLiteral("1.200,50"));
}

TEST(QlChart, TitlesFromAColumnTheTextOrNothing)
{
    // The starting text differs from every expected title, so a call that left it alone would be
    // noticed.
    QString title = QStringLiteral("before");
    EXPECT_TRUE(Read(QStringLiteral("Title=Naziv")).TitleText(title));
    EXPECT_EQ(title, QStringLiteral("Alfa d.o.o."));
    EXPECT_TRUE(Read(QStringLiteral("Title=Promet po partnerjih")).TitleText(title));
    EXPECT_EQ(title, QStringLiteral("Promet po partnerjih"));
    // Without a Title setting the call still succeeds and clears the text. A title column without
    // rows, below, returns false instead.
    EXPECT_TRUE(Read(QString()).TitleText(title));
    EXPECT_EQ(title, QString());
    const char *empty = R"(<Root><Schema><Field FieldName="Naziv" Visible="1" DataType="System.String" /></Schema><Data /></Root>)";
    title = QStringLiteral("kept");
    EXPECT_FALSE(Read(QStringLiteral("Title=Naziv"), empty).TitleText(title));
    QChart chart;
    TQlChartModel m = Read(QStringLiteral("Title=Naziv"), empty);
    TQlChartBuilder builder(m, &chart);
    builder.Build();
    builder.Finish();
    EXPECT_EQ(chart.title(), QString()) << "no rows and a column title: no title";
}

TEST(QlChart, SelectionExplodesSlicesAndSelectsBars)
{
    std::vector<int> selected;
    // 1 builds a pie and 0 bars; both go through the same selection calls.
    for (const char *type : {"1", "0"}) {
        TQlChartModel m = Read(QStringLiteral("Selectable=1\nSeries=Znesek\nChartType=") + QString::fromLatin1(type));
        QChart chart;
        TQlChartBuilder builder(m, &chart);
        // SelectRow reports through this callback too, so calls from code are recorded in the
        // vector.
        builder.RowSelected = [&](int row) { selected.push_back(row); };
        builder.Build();
        builder.Finish();
        builder.SelectRow(2);
        if (auto *pie = qobject_cast<QPieSeries *>(chart.series().front())) {
            EXPECT_TRUE(pie->slices()[2]->isExploded());
            EXPECT_DOUBLE_EQ(pie->slices()[2]->explodeDistanceFactor(), 0.1);
            EXPECT_FALSE(pie->slices()[0]->isExploded());
        } else {
            auto *bars = qobject_cast<QAbstractBarSeries *>(chart.series().front());
            ASSERT_NE(bars, nullptr);
            EXPECT_TRUE(bars->barSets().front()->isBarSelected(2));
        }
        // -1 clears the selection and is reported like a row, which gives 2, -1 for each of the
        // two charts.
        builder.SelectRow(-1);
    }
    EXPECT_EQ(selected, (std::vector<int>{2, -1, 2, -1}));
}

// The selected bar's category is drawn bold, and regular again when another is selected.
TEST(QlChart, TheSelectedBarsCategoryIsBold)
{
    TQlChartModel m = Read(QStringLiteral("Selectable=1\nSeries=Znesek\nLabelColumn=Naziv"));
    QChart chart;
    TQlChartBuilder builder(m, &chart);
    builder.Build();
    builder.Finish();
    auto *axis = qobject_cast<QBarCategoryAxis *>(chart.axes(Qt::Horizontal).front());
    ASSERT_NE(axis, nullptr);
    builder.SelectRow(1);
    // Bold is made by changing the category text itself, so moving the selection has to restore
    // the old text as well as mark the new one.
    EXPECT_EQ(axis->categories(), (QStringList{"Alfa d.o.o.", "<b>Beta s.p.</b>", "Gama d.d."}));
    builder.SelectRow(2);
    EXPECT_EQ(axis->categories(), (QStringList{"Alfa d.o.o.", "Beta s.p.", "<b>Gama d.d.</b>"}));
    builder.SelectRow(-1);
    EXPECT_EQ(axis->categories(), (QStringList{"Alfa d.o.o.", "Beta s.p.", "Gama d.d."}));
}

// Stacked bars label each part in its middle and leave the parts of 0 without one; side by side the series
// label their bars themselves.
TEST(QlChart, StackedBarsShowNoLabelForAZero)
{
    // Labels are listed series by series: three values of Znesek, then 3 and 1 of Kolicina. The x
    // of the second row is unreadable and gets no label, so six bars give five texts. Mode 2 still
    // shows the values, not percentages.
    struct Case
    {
        const char *combine;
        QStringList labels;
        bool ownLabels;
    } cases[] = {{"1", {"1.200,50", "800,00", "450,25", "3", "1"}, false},
                 {"2", {"1.200,50", "800,00", "450,25", "3", "1"}, false},
                 {"0", {}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.combine);
        TQlChartModel m = Read(QStringLiteral("Series=Znesek,Kolicina\nCombineMode=") + QString::fromLatin1(c.combine));
        QChartView view;
        TQlChartBuilder builder(m, view.chart());
        builder.Build();
        builder.Finish();
        // The view gets a size, is shown and has its events processed before the label texts are
        // read, so the chart has been laid out by then.
        view.resize(600, 400);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(builder.StackedLabelTexts(), c.labels);
        auto *bars = qobject_cast<QAbstractBarSeries *>(view.chart()->series().front());
        ASSERT_NE(bars, nullptr);
        EXPECT_EQ(bars->isLabelsVisible(), c.ownLabels);
    }
}

// An area's labels take its border colour 10 % darker.
TEST(QlChart, AreaLabelsTakeTheDarkerBorderColour)
{
    TQlChartModel m = Read(QStringLiteral("ChartType=3\nSeries=Znesek\nSeriesColor=#336699"));
    QChart chart;
    TQlChartBuilder builder(m, &chart);
    builder.Build();
    auto *area = qobject_cast<QAreaSeries *>(chart.series().front());
    ASSERT_NE(area, nullptr);
    // darker(110) divides the brightness by 1.1. The labels apply it to the border colour once
    // more, which makes about 1.21 against the series colour.
    EXPECT_EQ(area->borderColor(), QColor(0x33, 0x66, 0x99).darker(110));
    EXPECT_EQ(area->pointLabelsColor(), QColor(0x33, 0x66, 0x99).darker(110).darker(110));
}

TEST(QlChart, GetChartGivesAPictureOfTheAskedSize)
{
    TestEnvironment env;
    TQlNetClient *client = new TQlNetClient;
    IQlDispatch *d = static_cast<INetClient *>(client);
    // The arguments are settings, data, width and height; the picture comes back as PNG in Base64
    // text.
    const Variant png = QlTestValue(d, NetClientDisp::GetChart,
                                    {QStringLiteral("ChartType=1\nLabelColumn=Naziv\nSeries=Znesek"),
                                     QString::fromUtf8(kInvoices), 640, 480});
    const QImage image = QImage::fromData(QByteArray::fromBase64(png.ToString().toLatin1()), "PNG");
    EXPECT_EQ(image.size(), QSize(640, 480));
    // One series with two colours makes the model throw; through the dispatch this arrives as
    // error text in the result, not as a C++ exception.
    const TQlTestResult bad = QlTestInvoke(d, NetClientDisp::GetChart,
                                           {QStringLiteral("Series=Znesek\nSeriesColor=a,b"), QString::fromUtf8(kInvoices), 10, 10});
    EXPECT_EQ(bad.Error, QStringLiteral("Series and color columns do not match!"));
    static_cast<INetClient *>(client)->Release();
}
