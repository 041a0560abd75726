/*
 * Turns a settings text and an XML data set into a Qt chart, which can also be drawn into a PNG
 * picture. The model comes first: Setup reads the settings, and ReadData then reads columns and
 * rows and picks series, colours and the label column by those settings, so it has to run second.
 * The builder draws from the same model: Build makes series and axes, Finish sets legend, margins
 * and title, and Resize then adjusts a pie's margins. A row's index ties data, slices, bars and
 * categories together; clicks go through SelectRow, where -1 means no selection.
 */
#include "Quellith/QlChart.h"

#include "Platform/rtl/ScopeGuard.h"
#include "Quellith/QlCom.h"

#include "Platform/xml/XMLParser.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPainter>
#include <QPixmap>
#include <QSplineSeries>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <libxml/tree.h>

#include <algorithm>

namespace {

// The value is copied and libxml2's own buffer is freed. A missing attribute gives an empty text,
// which SettingBool later reads as false.
QString Attribute(xmlNode *node, const char *name)
{
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!v)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return text;
}

bool Named(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// Searches depth first: a node, then its descendants, then its next sibling. The result is
// therefore the first match in document order.
xmlNode *FirstNamed(xmlNode *node, const char *name)
{
    for (xmlNode *n = node; n; n = n->next) {
        if (Named(n, name))
            return n;
        if (n->type == XML_ELEMENT_NODE)
            if (xmlNode *found = FirstNamed(n->children, name))
                return found;
    }
    return nullptr;
}

// Every element named name after start in document order.
void CollectAfter(xmlNode *node, const xmlNode *start, const char *name, bool &passed, std::vector<xmlNode *> &out)
{
    for (xmlNode *n = node; n; n = n->next) {
        // The flag is shared by reference through the recursion, so a start found deep in one
        // branch also opens the branches after it. With a null start no node matches here, and the
        // caller has to pass the flag already set.
        if (n == start)
            passed = true;
        if (passed && Named(n, name))
            out.push_back(n);
        if (n->type == XML_ELEMENT_NODE)
            CollectAfter(n->children, start, name, passed, out);
    }
}

QString TypeOf(const QString &typeName)
{
    // The prefix has 7 characters: "System.Int32" and "Int32" both give "Int32", so the types are
    // compared without it.
    return typeName.startsWith(QLatin1String("System.")) ? typeName.mid(7) : typeName;
}

// A value in the XML form of its column's type; a text that does not read is a null value.
QVariant ValueOf(const QString &type, const QString &text)
{
    const QString t = TypeOf(type);
    bool ok = true;
    QVariant v;
    if (t == QLatin1String("DateTime") || t == QLatin1String("TimeSpan")) {
        // The form with milliseconds is tried first, then the plain ISO form; when neither reads,
        // the value is null.
        QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!d.isValid())
            d = QDateTime::fromString(text, Qt::ISODate);
        ok = d.isValid();
        v = d;
    } else if (t == QLatin1String("Decimal") || t == QLatin1String("Double") || t == QLatin1String("Single")) {
        v = text.toDouble(&ok);
    } else if (t == QLatin1String("Int32") || t == QLatin1String("Int16")) {
        v = text.toInt(&ok);
    } else if (t == QLatin1String("Int64")) {
        v = text.toLongLong(&ok);
    } else if (t == QLatin1String("Boolean")) {
        const QString l = text.toLower();
        // Only these four spellings count; any other text gives a null value, not false.
        ok = l == QLatin1String("true") || l == QLatin1String("false") || l == QLatin1String("1") || l == QLatin1String("0");
        v = l == QLatin1String("true") || l == QLatin1String("1");
    } else if (t == QLatin1String("Byte[]")) {
        v = QByteArray::fromBase64(text.toLatin1());
    } else {
        v = text;
    }
    return ok ? v : QVariant();
}

// A null value is drawn as 0, so each row keeps its place in the chart.
double NumberOf(const QVariant &v) { return v.isValid() ? v.toDouble() : 0.0; }

// The chart's own palette for series and slices without a colour of their own.
QColor PaletteColor(int i)
{
    static const QRgb colours[] = {0x1BA1E2, 0xF09609, 0x8CBF26, 0xE51400, 0xA200FF,
                                   0x00ABA9, 0xFF0097, 0xA05000, 0xE671B8, 0x339933};
    // The palette starts again after its ten colours: index 10 gets the same colour as index 0.
    return QColor(colours[size_t(i) % std::size(colours)]);
}

} // namespace

QColor QlChartColor(const QString &text)
{
    bool isNumber = false;
    // The program writes its colours as "$00BBGGRR" too: the same number in hexadecimal.
    const QString t = text.trimmed();
    // Red is in the lowest byte: 255 and "$000000FF" are red, "$00FF0000" is blue. The top byte is
    // accepted but not used.
    const qlonglong value = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&isNumber, 16) : t.toLongLong(&isNumber);
    if (isNumber && value >= 0 && value <= 0xFFFFFFFFLL)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    // A text that is a number but out of range, such as "-1", is not tried as a name and ends in
    // the exception. The other forms are "#RRGGBB" with exactly 7 characters and a colour name
    // made of letters only, in any case.
    QColor c;
    if (!isNumber && text.size() == 7 && text.startsWith(QLatin1Char('#')))
        c = QColor::fromString(text);
    else if (!isNumber && !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.isLetter(); }))
        c = QColor::fromString(text.toLower());
    if (!c.isValid())
        throw EQlFailure(QStringLiteral("Invalid color '") + text + QStringLiteral("'!"));
    return c;
}

// "1" and "true" in any case are true; everything else, the empty text included, is false.
bool TQlChartModel::SettingBool(const QString &value)
{
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0") || value.isEmpty())
        return false;
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Keys are case-sensitive. An absent key and an empty value both give an empty text; HasSetting
// tells them apart.
QString TQlChartModel::Setting(const QString &key) const
{
    for (const auto &s : Settings)
        if (s.first == key)
            return s.second;
    return QString();
}

bool TQlChartModel::HasSetting(const QString &key) const
{
    return std::any_of(Settings.begin(), Settings.end(), [&](const auto &s) { return s.first == key; });
}

void TQlChartModel::Setup(const QString &text)
{
    // Everything goes back to its default first, so that nothing of an earlier text remains when
    // the new one leaves a key out.
    Type = TQlChartType::Bar;
    Combine = TQlCombineMode::None;
    ShowLabels = ShowLegend = true;
    Selectable = false;
    Settings.clear();
    if (text.isEmpty())
        return;
    QString lines = text;
    lines.remove(QLatin1Char('\r'));
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        // The split is at the first equals sign, so "Title=a=b" gives the value "a=b". A line
        // without one is a key with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        // The first line of a key wins; later ones with the same key are dropped.
        if (key.isEmpty() || HasSetting(key))
            continue;
        Settings.emplace_back(key, eq < 0 ? QString() : line.mid(eq + 1));
    }
    bool ok = false;
    // An absent key gives an empty text, which does not convert, so the default stays. The range
    // is checked because the number is cast straight to the enumeration.
    const int type = Setting(QStringLiteral("ChartType")).toInt(&ok);
    if (ok && type >= 0 && type <= 6)
        Type = TQlChartType(type);
    const int combine = Setting(QStringLiteral("CombineMode")).toInt(&ok);
    if (ok && combine >= 0 && combine <= 2)
        Combine = TQlCombineMode(combine);
    // An absent flag keeps its default, but a key present without a value, "ShowLabels=", switches
    // the labels off.
    if (HasSetting(QStringLiteral("ShowLabels")))
        ShowLabels = SettingBool(Setting(QStringLiteral("ShowLabels")));
    if (HasSetting(QStringLiteral("ShowLegend")))
        ShowLegend = SettingBool(Setting(QStringLiteral("ShowLegend")));
    if (HasSetting(QStringLiteral("Selectable")))
        Selectable = SettingBool(Setting(QStringLiteral("Selectable")));
}

int TQlChartModel::ColumnIndex(const QString &name) const
{
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name == name)
            return int(i);
    return -1;
}

// Any index may be passed: -1 from a failed ColumnIndex, or one past the end, is simply not
// numeric.
bool TQlChartModel::IsNumeric(int column) const
{
    static const QStringList numeric = {QStringLiteral("Decimal"), QStringLiteral("Int16"), QStringLiteral("Int32"),
                                        QStringLiteral("Int64"), QStringLiteral("Double"), QStringLiteral("Single")};
    return column >= 0 && column < int(Columns.size()) && numeric.contains(TypeOf(Columns[size_t(column)].DataType));
}

void TQlChartModel::ReadData(const QString &xml)
{
    Rows.clear();
    Columns.clear();
    Series.clear();
    SeriesColors.clear();
    LabelColumn = -1;
    const QByteArray bytes = xml.toUtf8();
    xmlDoc *doc = ParseXmlSafely(bytes, TXMLParseLimits());
    // The checks further down throw on bad settings, so the document is freed by the guard on
    // every way out.
    const auto freeDoc = ScopeGuard([doc] { xmlFreeDoc(doc); });
    xmlNode *root = xmlDocGetRootElement(doc);
    xmlNode *first = root ? FirstNamed(root, "Field") : nullptr;
    // The columns are the run of Field elements beside the first one; text between them is skipped
    // and the first element of another name ends the run.
    for (xmlNode *f = first; f; f = f->next) {
        if (f->type != XML_ELEMENT_NODE)
            continue;
        if (!Named(f, "Field"))
            break;
        TQlChartColumn c;
        c.Name = Attribute(f, "FieldName");
        c.DataType = Attribute(f, "DataType");
        c.Label = Attribute(f, "Label");
        c.DisplayFormat = Attribute(f, "DisplayFormat");
        c.Visible = SettingBool(Attribute(f, "Visible"));
        c.IsTranspondField = SettingBool(Attribute(f, "IsTranspondField"));
        Columns.push_back(c);
    }
    std::vector<xmlNode *> rows;
    // Without any Field there is no starting point, so rows are collected from the beginning of
    // the document.
    bool passed = first == nullptr;
    CollectAfter(root, first, "Row", passed, rows);
    for (xmlNode *r : rows) {
        // The row starts with a null value for each column, so a column whose attribute is missing
        // stays null.
        std::vector<QVariant> row(Columns.size());
        for (xmlAttr *a = r->properties; a; a = a->next) {
            QString name = QString::fromUtf8(reinterpret_cast<const char *>(a->name));
            // The prefix of 11 characters is cut off before the lookup, since the columns are
            // stored under the name as FieldName gives it.
            if (name.startsWith(QLatin1String("_XMLPREFIX_")))
                name = name.mid(11);
            const int column = ColumnIndex(name);
            if (column < 0)
                continue;
            xmlChar *v = xmlNodeGetContent(reinterpret_cast<xmlNode *>(a));
            const QString text = v ? QString::fromUtf8(reinterpret_cast<const char *>(v)) : QString();
            xmlFree(v);
            row[size_t(column)] = ValueOf(Columns[size_t(column)].DataType, text);
        }
        Rows.push_back(std::move(row));
    }
    // Series.
    if (HasSetting(QStringLiteral("Series"))) {
        Series = Setting(QStringLiteral("Series")).split(QLatin1Char(','));
        for (QString &s : Series)
            s = s.trimmed();
        if (HasSetting(QStringLiteral("SeriesColor"))) {
            SeriesColors = Setting(QStringLiteral("SeriesColor")).split(QLatin1Char(','));
            for (QString &s : SeriesColors)
                s = s.trimmed();
            // Series and colours are paired by position, so their counts have to agree before the
            // lists are changed below.
            if (SeriesColors.size() != Series.size())
                throw EQlFailure(QStringLiteral("Series and color columns do not match!"));
        }
        // With "Amount" in the settings, a transpond field "2024.Amount" is added as a series of
        // its own and takes over the colour of "Amount". This has to come before the next loop,
        // which may remove "Amount" itself.
        for (const TQlChartColumn &c : Columns)
            if (c.IsTranspondField && Series.contains(c.Name.section(QLatin1Char('.'), 1)) && !Series.contains(c.Name)) {
                Series << c.Name;
                if (!SeriesColors.isEmpty())
                    SeriesColors << SeriesColors.value(int(Series.indexOf(c.Name.section(QLatin1Char('.'), 1))));
            }
        // Series without a column are dropped together with their colours, which keeps the pairs
        // aligned; Build relies on every remaining name having a column. Going backwards keeps the
        // positions still to be visited unchanged.
        for (qsizetype i = Series.size() - 1; i >= 0; --i)
            if (ColumnIndex(Series[i]) < 0) {
                Series.removeAt(i);
                if (i < SeriesColors.size())
                    SeriesColors.removeAt(i);
            }
    } else {
        // With no Series setting, each visible numeric column becomes a series, and the colour
        // list stays empty so that the palette is used.
        for (size_t i = 0; i < Columns.size(); ++i)
            if (Columns[i].Visible && IsNumeric(int(i)))
                Series << Columns[i].Name;
    }
    // The label column.
    LabelColumn = ColumnIndex(Setting(QStringLiteral("LabelColumn")));
    if (LabelColumn < 0)
        for (size_t i = 0; i < Columns.size() && LabelColumn < 0; ++i)
            if (Columns[i].Visible && TypeOf(Columns[i].DataType) == QLatin1String("String"))
                LabelColumn = int(i);
    // Colours are resolved now so that a bad one fails the call.
    for (int i = 0; i < SeriesColors.size(); ++i)
        SeriesColor(i);
}

// An invalid colour means that none was given, and the caller falls back to the palette. A given
// colour that does not read raises an exception instead.
QColor TQlChartModel::SeriesColor(int i, int row) const
{
    if (i < 0 || i >= SeriesColors.size())
        return QColor();
    QString entry = SeriesColors[i];
    // The entry may name a column: the colour is then the value in the given row, or in the first
    // row for a negative one. Without such a row the entry itself is read as a colour.
    const int column = ColumnIndex(entry);
    if (column >= 0 && !Rows.empty()) {
        const size_t r = row < 0 ? 0 : size_t(row);
        if (r < Rows.size())
            entry = Rows[r][size_t(column)].toString();
    }
    return QlChartColor(entry);
}

bool TQlChartModel::TitleText(QString &title) const
{
    if (!HasSetting(QStringLiteral("Title"))) {
        title.clear();
        return true;
    }
    // A title that names a column takes its value from the first row; any other text is the title
    // itself.
    const QString t = Setting(QStringLiteral("Title"));
    const int column = ColumnIndex(t);
    if (column < 0) {
        title = t;
        return true;
    }
    if (Rows.empty())
        return false; // left as it was
    title = Rows.front()[size_t(column)].toString();
    return true;
}

QString TQlChartModel::FormatValue(int column, const QVariant &value) const
{
    if (!value.isValid())
        return QString();
    const QString format = column >= 0 && column < int(Columns.size()) ? Columns[size_t(column)].DisplayFormat : QString();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(format.isEmpty() ? QStringLiteral("dd.MM.yyyy") : format);
    if (!IsNumeric(column))
        return value.toString();
    const double d = value.toDouble();
    // The decimals are the 0 and # signs after the point: "#,##0.00" has 2, and 12345.6 is written
    // "12.345,60". A format without a point gives whole numbers; an empty format writes up to 15
    // significant digits.
    int decimals = 0;
    if (const qsizetype dot = format.indexOf(QLatin1Char('.')); dot >= 0)
        decimals = int(std::count_if(format.begin() + dot + 1, format.end(), [](QChar c) { return c == u'0' || c == u'#'; }));
    else if (format.isEmpty())
        return QLocale(QLocale::Slovenian).toString(d, 'g', 15);
    QLocale locale(QLocale::Slovenian);
    // The comma in the format asks for grouping: with "0.0" the same number is written "12345,6".
    if (!format.contains(QLatin1Char(',')))
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(d, 'f', decimals);
}

// ---- the builder --------------------------------------------------------------------------------------

TQlChartBuilder::~TQlChartBuilder() { QObject::disconnect(placingLabels); }

void TQlChartBuilder::Clear()
{
    // The labels are items of the chart and not part of a series, so removeAllSeries would leave
    // them behind. The list is emptied before series and axes go, so that a change of the plot
    // area meanwhile finds no deleted item.
    for (const TStackedLabel &l : stackedLabels)
        delete l.Item;
    stackedLabels.clear();
    barCategories = nullptr;
    categoryTexts.clear();
    chart->removeAllSeries();
    // removeAxis hands the ownership back, so the axis is deleted here; the pointer to the
    // category axis was reset above for that reason.
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis), delete axis;
    selectedRow = -1;
}

void TQlChartBuilder::Build()
{
    Clear();
    chart->setTheme(QChart::ChartThemeLight);
    chart->setAnimationOptions(QChart::NoAnimation);
    const int labelColumn = model.LabelColumn;
    QStringList categories;
    // One text per row, from the label column or else the row's number counted from 1.
    for (size_t r = 0; r < model.Rows.size(); ++r)
        categories << (labelColumn >= 0 ? model.FormatValue(labelColumn, model.Rows[r][size_t(labelColumn)]) : QString::number(r + 1));
    if (IsPie()) {
        if (model.Series.isEmpty())
            return;
        // A pie shows only the first series, one slice per row.
        const int column = model.ColumnIndex(model.Series.front());
        auto *pie = new QPieSeries;
        if (model.Type == TQlChartType::Donut)
            pie->setHoleSize(0.45);
        pie->setPieSize(0.75);
        for (size_t r = 0; r < model.Rows.size(); ++r) {
            // A slice cannot have a negative size, so such values are drawn as 0. Each row still
            // gets its slice, which keeps the slice index equal to the row index.
            auto *slice = pie->append(categories.value(int(r)), std::max(0.0, NumberOf(model.Rows[r][size_t(column)])));
            slice->setLabelVisible(model.ShowLabels);
            slice->setLabelPosition(QPieSlice::LabelOutside);
            // This replaces the category given at append by the formatted value; Finish writes the
            // category into the legend.
            slice->setLabel(model.FormatValue(column, model.Rows[r][size_t(column)]));
            slice->setExplodeDistanceFactor(0.1);
            // The palette's colour is set first, so that it remains when the row has no colour or
            // one that raises.
            slice->setColor(PaletteColor(int(r)));
            try {
                if (const QColor c = model.SeriesColor(0, int(r)); c.isValid())
                    slice->setColor(c);
            } catch (const std::exception &) {
                // A row whose colour does not read keeps the palette's colour.
            }
            const int row = int(r);
            // A click on the selected slice passes -1 and so takes the selection back.
            QObject::connect(slice, &QPieSlice::clicked, chart, [this, row] {
                if (model.Selectable)
                    SelectRow(selectedRow == row ? -1 : row);
            });
            QObject::connect(slice, &QPieSlice::hovered, chart, [this](bool on) {
                if (Hovered && model.Selectable)
                    Hovered(on);
            });
        }
        chart->addSeries(pie);
        return;
    }
    QAbstractAxis *categoryAxis = nullptr;
    auto *valueAxis = new QValueAxis;
    auto *axis = new QBarCategoryAxis;
    axis->append(categories);
    categoryAxis = axis;
    barCategories = axis;
    categoryTexts = categories;
    chart->addAxis(categoryAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    // Both limits start at 0, so the value axis includes zero even when all values lie far from
    // it.
    double low = 0, high = 0;
    if (model.Type == TQlChartType::Bar) {
        QAbstractBarSeries *bars = nullptr;
        if (model.Combine == TQlCombineMode::Stack)
            bars = new QStackedBarSeries;
        else if (model.Combine == TQlCombineMode::Stack100)
            bars = new QPercentBarSeries;
        else
            bars = new QBarSeries;
        std::vector<double> sums(model.Rows.size(), 0);
        const bool stacked = model.Combine != TQlCombineMode::None;
        std::vector<std::vector<double>> values;
        for (int i = 0; i < model.Series.size(); ++i) {
            // ReadData has removed the names without a column, so the index is valid here.
            const int column = model.ColumnIndex(model.Series[i]);
            const TQlChartColumn &c = model.Columns[size_t(column)];
            auto *set = new QBarSet(c.Label.isEmpty() ? c.Name : c.Label);
            values.emplace_back();
            for (size_t r = 0; r < model.Rows.size(); ++r) {
                const double v = NumberOf(model.Rows[r][size_t(column)]);
                *set << v;
                values.back().push_back(v);
                if (stacked && model.ShowLabels && v != 0) {
                    // A stacked part's label sits in its middle; a part of 0 has none.
                    auto *label = new QGraphicsSimpleTextItem(model.FormatValue(column, model.Rows[r][size_t(column)]), chart);
                    label->setBrush(Qt::white);
                    label->setZValue(10);
                    // The sum still excludes this part. Values 10 and 30 in one row put their
                    // labels at 5 and at 10 + 15 = 25, so the addition to the sum has to follow.
                    stackedLabels.push_back({label, int(r), sums[r] + v / 2});
                }
                sums[r] += v;
                low = std::min(low, v);
                // Bars side by side need room for the largest value, stacked ones for the running
                // sum of the row.
                high = std::max(high, model.Combine == TQlCombineMode::None ? v : sums[r]);
            }
            const QColor own = model.SeriesColor(i);
            const QColor color = own.isValid() ? own : PaletteColor(i);
            set->setColor(color);
            set->setBorderColor(color.darker(110));
            set->setSelectedColor(set->color().darker(110));
            set->setLabelColor(model.Combine == TQlCombineMode::None ? QColor(Qt::black) : QColor(Qt::white));
            // The set got one value per row in order, so the bar's index is the row.
            QObject::connect(set, &QBarSet::clicked, chart, [this](int index) {
                if (model.Selectable)
                    SelectRow(selectedRow == index ? -1 : index);
            });
            QObject::connect(set, &QBarSet::hovered, chart, [this](bool on, int) {
                if (Hovered && model.Selectable)
                    Hovered(on);
            });
            bars->append(set);
        }
        // Stacked bars carry the label items made above, so the series' own labels would double
        // them.
        bars->setLabelsVisible(model.ShowLabels && !stacked);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        // The series has to be in the chart before axes can be attached to it.
        chart->addSeries(bars);
        bars->attachAxis(categoryAxis);
        bars->attachAxis(valueAxis);
        if (model.Combine == TQlCombineMode::Stack100) {
            high = 100;
            // A percent stack's parts lie at their share of the row's sum.
            for (TStackedLabel &l : stackedLabels)
                l.Middle = sums[size_t(l.Row)] != 0 ? l.Middle * 100 / sums[size_t(l.Row)] : 0;
        }
        // The place of a label is known only after the layout, so it is set at each change of the
        // plot area. The connection is made once and survives Clear; the destructor cuts it
        // because the chart may outlive the builder.
        if (!stackedLabels.empty() && !placingLabels)
            placingLabels = QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] { PlaceStackedLabels(); });
    } else {
        const bool smooth = model.Type == TQlChartType::Spline || model.Type == TQlChartType::SplineArea;
        const bool area = model.Type == TQlChartType::Area || model.Type == TQlChartType::SplineArea;
        for (int i = 0; i < model.Series.size(); ++i) {
            const int column = model.ColumnIndex(model.Series[i]);
            const TQlChartColumn &c = model.Columns[size_t(column)];
            QLineSeries *line = smooth ? new QSplineSeries : new QLineSeries;
            for (size_t r = 0; r < model.Rows.size(); ++r) {
                const double v = NumberOf(model.Rows[r][size_t(column)]);
                // The row index is the horizontal position, which matches the category of the same
                // index on the axis.
                line->append(double(r), v);
                low = std::min(low, v);
                high = std::max(high, v);
            }
            const QString name = c.Label.isEmpty() ? c.Name : c.Label;
            const QColor own = model.SeriesColor(i);
            const QColor color = own.isValid() ? own : PaletteColor(i);
            QAbstractSeries *series = line;
            if (area) {
                auto *a = new QAreaSeries(line);
                // The area does not own the line it fills under; it goes with the area.
                line->setParent(a);
                a->setName(name);
                if (color.isValid()) {
                    a->setColor(color);
                    a->setBorderColor(color.darker(110));
                }
                // The labels take the border's colour 10 % darker, not the series' own.
                a->setPointLabelsColor(a->borderColor().darker(110));
                a->setPointLabelsVisible(model.ShowLabels);
                a->setPointLabelsFormat(QStringLiteral("@yPoint"));
                series = a;
            } else {
                line->setName(name);
                if (color.isValid())
                    line->setColor(color);
                line->setPointLabelsVisible(model.ShowLabels);
                line->setPointLabelsFormat(QStringLiteral("@yPoint"));
                line->setPointsVisible(true);
                QObject::connect(line, &QXYSeries::clicked, chart, [this](const QPointF &p) {
                    if (model.Selectable) {
                        // The clicked point may lie between two rows; the nearest one is taken, so
                        // 1.7 selects row 2.
                        const int row = int(std::lround(p.x()));
                        SelectRow(selectedRow == row ? -1 : row);
                    }
                });
            }
            chart->addSeries(series);
            series->attachAxis(categoryAxis);
            series->attachAxis(valueAxis);
        }
    }
    // A tenth is added above the highest value as headroom, before the range is rounded to even
    // steps. When all values are 0 the range is 0 to 1, since an empty range could not be drawn.
    valueAxis->setRange(low, high <= low ? low + 1 : high * 1.1);
    valueAxis->applyNiceNumbers();
    // Many categories are written aslant, so that each stays readable.
    if (categories.size() > 8)
        axis->setLabelsAngle(-45);
    // The axis takes its decimals from the last series' format: "0.00" gives "%.2f", and a format
    // without a point gives whole numbers.
    if (!model.Series.isEmpty()) {
        const int last = model.ColumnIndex(model.Series.back());
        const QString format = model.Columns[size_t(last)].DisplayFormat;
        const qsizetype dot = format.indexOf(QLatin1Char('.'));
        const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
        valueAxis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
    }
}

// Has to follow Build, because it works on the pie series and legend markers that Build brought
// into the chart.
void TQlChartBuilder::Finish()
{
    QLegend *legend = chart->legend();
    legend->setVisible(model.ShowLegend);
    if (IsPie()) {
        legend->setAlignment(Qt::AlignRight);
        chart->setMargins(QMargins(20, 0, 0, 0));
        for (QAbstractSeries *s : chart->series())
            if (auto *pie = qobject_cast<QPieSeries *>(s)) {
                const int column = model.Series.isEmpty() ? -1 : model.ColumnIndex(model.Series.front());
                const QList<QPieSlice *> slices = pie->slices();
                for (int i = 0; i < slices.size(); ++i) {
                    slices[i]->setBorderColor(Qt::white);
                    slices[i]->setBorderWidth(1);
                }
                const QList<QLegendMarker *> markers = legend->markers(pie);
                // Slices were appended row by row, so marker i belongs to row i. Its text becomes
                // the category and the value, for example "North 12,50".
                for (int i = 0; i < markers.size() && i < int(model.Rows.size()); ++i) {
                    const QString name = model.LabelColumn >= 0 ? model.FormatValue(model.LabelColumn, model.Rows[size_t(i)][size_t(model.LabelColumn)])
                                                                : QString();
                    markers[i]->setLabel(name + QLatin1Char(' ') + model.FormatValue(column, model.Rows[size_t(i)][size_t(column)]));
                    QFont f = markers[i]->font();
                    f.setBold(true);
                    markers[i]->setFont(f);
                }
            }
    } else {
        legend->setAlignment(Qt::AlignBottom);
        chart->setMargins(QMargins(0, 0, 0, 0));
    }
    QString t;
    // When the title names a column and there are no rows, the chart keeps the title it had.
    if (model.TitleText(t)) {
        title = t;
        chart->setTitle(t);
    }
}

void TQlChartBuilder::SelectRow(int row)
{
    // Selecting the current row again does nothing and calls no handler.
    if (row == selectedRow)
        return;
    for (QAbstractSeries *s : chart->series()) {
        if (auto *pie = qobject_cast<QPieSeries *>(s)) {
            const QList<QPieSlice *> slices = pie->slices();
            // With -1 no index matches, so all slices move back.
            for (int i = 0; i < slices.size(); ++i)
                slices[i]->setExploded(i == row);
        } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(s)) {
            for (QBarSet *set : bars->barSets()) {
                set->deselectAllBars();
                if (row >= 0)
                    set->selectBar(row);
            }
        }
    }
    if (barCategories && model.Type == TQlChartType::Bar) {
        // The old row must lose its bold text first, and selectedRow still holds it; the field is
        // therefore updated only afterwards.
        MarkCategory(selectedRow, false);
        MarkCategory(row, true);
    }
    selectedRow = row;
    // The handler also hears of a cleared selection, as -1.
    if (RowSelected)
        RowSelected(row);
}

void TQlChartBuilder::MarkCategory(int row, bool bold)
{
    // Covers -1 for no selection as well as a row that has no category.
    if (row < 0 || row >= categoryTexts.size())
        return;
    const QString plain = categoryTexts[row];
    // The text is escaped so that a category such as "A<B" is not read as markup. The plain form
    // comes from categoryTexts, because the axis holds the marked form while the row is selected.
    const QString marked = QStringLiteral("<b>") + plain.toHtmlEscaped() + QStringLiteral("</b>");
    // The axis draws its labels as rich text: the category's text is exchanged for its bold form.
    if (bold)
        barCategories->replace(plain, marked);
    else
        barCategories->replace(marked, plain);
}

void TQlChartBuilder::PlaceStackedLabels()
{
    QAbstractSeries *bars = nullptr;
    for (QAbstractSeries *s : chart->series())
        if (qobject_cast<QAbstractBarSeries *>(s))
            bars = s;
    if (!bars)
        return;
    for (const TStackedLabel &l : stackedLabels) {
        // The series is needed to translate row and value into a position in the chart; the label
        // is then centred there by half its size.
        const QPointF at = chart->mapToPosition(QPointF(l.Row, l.Middle), bars);
        const QRectF box = l.Item->boundingRect();
        l.Item->setPos(at.x() - box.width() / 2, at.y() - box.height() / 2);
        // A label whose point falls outside the plot area is hidden instead of being drawn over
        // axes or legend.
        l.Item->setVisible(chart->plotArea().contains(at));
    }
}

// The texts come in the order in which Build made them, series by series and row by row, without
// the parts of 0.
QStringList TQlChartBuilder::StackedLabelTexts() const
{
    QStringList texts;
    for (const TStackedLabel &l : stackedLabels)
        texts << l.Item->text();
    return texts;
}

// Changes only a pie that is wider than high; a pie in any other shape gets the plain margins
// back, and other charts stay as they are.
void TQlChartBuilder::Resize(const QSize &size)
{
    if (!IsPie() || size.width() <= size.height()) {
        if (IsPie())
            chart->setMargins(QMargins(20, 0, 0, 0));
        return;
    }
    const int legendWidth = chart->legend()->isVisible() ? int(chart->legend()->effectiveSizeHint(Qt::PreferredSize).width()) : 0;
    // Keeps pie and legend together in the middle. At 800 by 400 with a legend of 100 the width is
    // 400 + 80 + 200 = 680, so 60 remain on each side and the margins become 80 and 60.
    const int width = std::min(size.width(), size.height() + 80 + 2 * legendWidth);
    const int side = (size.width() - width) / 2;
    chart->setMargins(QMargins(side + 20, 0, side, 0));
}

QString QlChartPicture(const QString &settings, const QString &data, int width, int height)
{
    if (width <= 0 || height <= 0)
        throw EQlFailure(QStringLiteral("The chart picture needs a width and a height."));
    // Widgets and pixmaps belong to the GUI thread, so the call is refused elsewhere before any of
    // them is created.
    if (!QlOnGuiThread())
        throw EQlFailure(QStringLiteral("A chart picture can only be drawn on the GUI thread."));
    TQlChartModel model;
    QChartView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    TQlChartBuilder builder(model, view.chart());
    builder.Clear();
    model.Setup(settings);
    model.ReadData(data);
    builder.Build();
    // The view gets its size before the legend is measured. Resize has to come after Finish, which
    // sets the legend's visibility that Resize reads and the margins that it replaces.
    view.resize(width, height);
    builder.Finish();
    builder.Resize(QSize(width, height));
    view.setRenderHint(QPainter::Antialiasing);
    QPixmap picture(width, height);
    picture.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // picture is saved.
        QPainter painter(&picture);
        view.render(&painter, QRectF(0, 0, width, height), QRect(0, 0, width, height));
    }
    // The PNG is written to memory and returned as base64 text, so no file is made.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}
