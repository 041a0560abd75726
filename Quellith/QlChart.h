#pragma once

// The chart control's state and drawing on Qt Charts: the settings text, the data document's columns and
// rows, the series built from them by chart type, colours, labels, legend, title and selection.

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QBarCategoryAxis;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QWidget;

enum class TQlChartType { Bar = 0, Pie = 1, Line = 2, Area = 3, Spline = 4, SplineArea = 5, Donut = 6 };
enum class TQlCombineMode { None = 0, Stack = 1, Stack100 = 2 };

struct TQlChartColumn
{
    QString Name, DataType, Label, DisplayFormat;
    bool Visible = true;
    bool IsTranspondField = false;
};

// A colour entry of "SeriesColor": a column's first-row value, a Windows colour number, "#RRGGBB" or a
// colour name; raises "Invalid color '…'!" otherwise.
QColor QlChartColor(const QString &text);

class TQlChartModel
{
public:
    // "1"/"0", then "True"/"False" in any case; anything else and an empty value are false.
    static bool SettingBool(const QString &value);

    void Setup(const QString &settings);
    void ReadData(const QString &xml);
    QString Setting(const QString &key) const;
    bool HasSetting(const QString &key) const;
    int ColumnIndex(const QString &name) const;
    bool IsNumeric(int column) const;
    // The colour of series i against a row (-1: the first row, as for the series; none without an entry).
    QColor SeriesColor(int i, int row = -1) const;
    // The title the settings give (empty with the rows' title column empty or without rows: keep).
    bool TitleText(QString &title) const;
    QString FormatValue(int column, const QVariant &value) const;

    std::vector<QPair<QString, QString>> Settings;
    std::vector<TQlChartColumn> Columns;
    std::vector<std::vector<QVariant>> Rows;
    TQlChartType Type = TQlChartType::Bar;
    TQlCombineMode Combine = TQlCombineMode::None;
    bool ShowLabels = true, ShowLegend = true, Selectable = false;
    int LabelColumn = -1;
    QStringList Series;      // column names
    QStringList SeriesColors; // colour entries, one per series (may be empty)
};

// Builds and updates a QChart from the model (the control's window and GetChart's picture share it).
class TQlChartBuilder
{
public:
    TQlChartBuilder(TQlChartModel &model, QChart *chart) : model(model), chart(chart) {}
    ~TQlChartBuilder();
    TQlChartBuilder(const TQlChartBuilder &) = delete;
    TQlChartBuilder &operator=(const TQlChartBuilder &) = delete;

    void Clear();
    // SetData's series.
    void Build();
    // EndUpdate: legend, labels, borders and title.
    void Finish();
    // Selection: row or -1.
    void SelectRow(int row);
    int SelectedRow() const { return selectedRow; }
    // Pie and donut keep a centred square-ish plot.
    void Resize(const QSize &size);

    std::function<void(int row)> RowSelected;
    std::function<void(bool overPoint)> Hovered;

    // The value labels of stacked bars (the chart draws them itself, leaving zeros out), in row order of
    // each series.
    QStringList StackedLabelTexts() const;

private:
    struct TStackedLabel
    {
        QGraphicsSimpleTextItem *Item;
        int Row;
        double Middle; // the middle of the bar's part, on the value axis
    };
    void PlaceStackedLabels();
    // The selected bar's category drawn bold, the one before it regular again.
    void MarkCategory(int row, bool bold);
    std::vector<TStackedLabel> stackedLabels;
    QBarCategoryAxis *barCategories = nullptr;
    QStringList categoryTexts;
    QMetaObject::Connection placingLabels;
    bool IsPie() const { return model.Type == TQlChartType::Pie || model.Type == TQlChartType::Donut; }
    TQlChartModel &model;
    QChart *chart;
    int selectedRow = -1;
    QString title;
};

// The picture of GetChart: a chart of exactly width × height as PNG in Base64.
QString QlChartPicture(const QString &settings, const QString &data, int width, int height);
