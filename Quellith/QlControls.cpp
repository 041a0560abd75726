#include "Quellith/QlControls.h"

#include "Quellith/include/QuellithVariant.h"

#include <QColor>
#include <QXmlStreamReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QlStatus Check(bool condition)
{
    return condition ? QL_S_OK : QL_E_POINTER;
}

// A colour as the program keeps it: "$00BBGGRR" or a decimal 0x00BBGGRR; a name Qt knows; else none.
QColor ColorOf(const QString &text, const QColor &fallback)
{
    const QString t = text.trimmed();
    bool ok = false;
    const uint value = t.startsWith(QLatin1Char('$')) ? t.mid(1).toUInt(&ok, 16) : t.toUInt(&ok);
    if (ok)
        return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    const QColor named = QColor::fromString(t);
    return named.isValid() ? named : fallback;
}

QDateTime DateOf(double days)
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(std::llround(days * 86400000.0)));
}

// The week the scheduler opens on: its current date, else its first appointment, else its range.
QDate FirstDayShown(const TQlSchedulerData &d)
{
    QDate day = QDate::fromString(d.CurrentDate.left(8), QStringLiteral("yyyyMMdd"));
    if (!day.isValid() && !d.Items.empty())
        day = DateOf(d.Items.front().From).date();
    if (!day.isValid())
        day = DateOf(d.FromDate).date();
    return day.addDays(1 - day.dayOfWeek());
}

class TSchedulerWindow : public QWidget
{
public:
    TSchedulerWindow(QWidget *parent, TQlScheduler &control) : QWidget(parent), control(control) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TQlSchedulerData &d = control.Data;
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        const QDate first = FirstDayShown(d);
        const int titleHeight = fontMetrics().height() + 8, left = d.Groups.isEmpty() ? 0 : 110;
        const int columns = 7, width = qMax(1, (this->width() - left) / columns);
        const int groups = qMax(1, int(d.Groups.size()));
        const int rowHeight = qMax(40, (height() - titleHeight) / groups);
        boxes.clear();
        for (int c = 0; c < columns; ++c) {
            const QDate day = first.addDays(c);
            const QRect head(left + c * width, 0, width, titleHeight);
            QString caption = QLocale().toString(day, QStringLiteral("ddd d.M."));
            for (const auto &special : d.SpecialDays)
                if (DateOf(special.first).date() == day) {
                    p.fillRect(head.x(), titleHeight, width, height(), QColor(255, 240, 220));
                    caption += QStringLiteral(" ") + special.second;
                }
            p.fillRect(head, palette().button());
            p.drawText(head, Qt::AlignCenter, caption);
            p.setPen(palette().mid().color());
            p.drawLine(head.x(), 0, head.x(), height());
            p.setPen(palette().text().color());
        }
        for (int g = 0; g < d.Groups.size(); ++g) {
            const QRect row(0, titleHeight + g * rowHeight, left, rowHeight);
            p.drawText(row.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::TextWordWrap, d.Groups[g]);
            p.setPen(palette().mid().color());
            p.drawLine(0, row.bottom(), this->width(), row.bottom());
            p.setPen(palette().text().color());
        }
        std::vector<int> stacked(size_t(columns * groups), 0);
        const int lineHeight = fontMetrics().height() * 2 + 6;
        for (const TQlSchedulerItem &item : d.Items) {
            const int c = int(first.daysTo(DateOf(item.From).date()));
            if (c < 0 || c >= columns)
                continue;
            const int g = d.Groups.isEmpty() ? 0 : qBound(0, item.Group - groupBase(), groups - 1);
            int &n = stacked[size_t(g * columns + c)];
            const QRect box(left + c * width + 2, titleHeight + g * rowHeight + 2 + n * lineHeight, width - 4, lineHeight - 2);
            ++n;
            const QColor colour = ColorOf(item.Color, QColor(180, 205, 240));
            p.setBrush(colour);
            p.setPen(item.Id == d.Selected ? QPen(palette().highlight().color(), 2) : QPen(colour.darker(130)));
            p.drawRoundedRect(box, 3, 3);
            p.setPen(colour.lightness() < 110 ? Qt::white : Qt::black);
            const QString time = item.AllDay ? QString()
                                             : DateOf(item.From).time().toString(QStringLiteral("H:mm")) + QStringLiteral("–") +
                                                       DateOf(item.To).time().toString(QStringLiteral("H:mm")) + QLatin1Char(' ');
            p.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, time + item.Summary);
            boxes.push_back({box, item.Id});
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (const int id = ItemAt(e->position().toPoint()); id != -1) {
            control.Data.Selected = id;
            update();
            control.RaiseItemEvent(AxSchedulerEventsDisp::ItemSelected, id);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (const int id = ItemAt(e->position().toPoint()); id != -1)
            control.RaiseItemEvent(AxSchedulerEventsDisp::ItemOpen, id);
    }

private:
    // Group ids are handed out from 0 in order.
    int groupBase() const { return 0; }
    int ItemAt(const QPoint &point) const
    {
        for (const auto &b : boxes)
            if (b.first.contains(point))
                return b.second;
        return -1;
    }
    TQlScheduler &control;
    std::vector<std::pair<QRect, int>> boxes;
};

class TChartWindow : public QWidget
{
public:
    TChartWindow(QWidget *parent, TQlChart &control) : QWidget(parent), control(control) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TQlChartData &d = control.Data;
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        const auto setting = [&d](const QString &key) {
            for (const QString &line : d.Settings)
                if (line.section(QLatin1Char('='), 0, 0) == key)
                    return line.section(QLatin1Char('='), 1);
            return QString();
        };
        const int label = qMax(0, int(d.Columns.indexOf(setting(QStringLiteral("LabelColumn")))));
        int series = int(d.Columns.indexOf(setting(QStringLiteral("Series")).section(QLatin1Char(','), 0, 0)));
        if (series < 0)
            for (int c = 0; c < d.Columns.size() && series < 0; ++c)
                if (c != label && !d.Rows.empty()) {
                    bool ok = false;
                    d.Rows.front().value(c).toDouble(&ok);
                    if (ok)
                        series = c;
                }
        QString title = setting(QStringLiteral("Title"));
        if (d.Columns.contains(title) && !d.Rows.empty())
            title = d.Rows.front().value(int(d.Columns.indexOf(title)));
        const int top = title.isEmpty() ? 8 : fontMetrics().height() + 12, bottom = fontMetrics().height() + 10;
        if (!title.isEmpty())
            p.drawText(QRect(0, 4, width(), fontMetrics().height() + 4), Qt::AlignCenter, title);
        if (series < 0 || d.Rows.empty())
            return;
        double peak = 0;
        for (const QStringList &row : d.Rows)
            peak = std::max(peak, row.value(series).toDouble());
        if (peak <= 0)
            return;
        const int n = int(d.Rows.size()), slot = qMax(1, (width() - 20) / n);
        const QColor colour = ColorOf(setting(QStringLiteral("SeriesColor")).section(QLatin1Char(','), 0, 0), QColor(70, 130, 180));
        for (int i = 0; i < n; ++i) {
            const double v = d.Rows[size_t(i)].value(series).toDouble();
            const int h = int((height() - top - bottom) * v / peak);
            const QRect bar(10 + i * slot + slot / 6, height() - bottom - h, slot * 2 / 3, h);
            p.fillRect(bar, colour);
            p.drawText(QRect(10 + i * slot, height() - bottom + 2, slot, bottom), Qt::AlignHCenter | Qt::AlignTop,
                       d.Rows[size_t(i)].value(label));
        }
    }

private:
    TQlChart &control;
};

// The field names and the rows of a "<Root>" document: its schema's Field elements, then its Row elements'
// attributes.
void ReadChartDocument(const QString &xml, TQlChartData &d)
{
    d.Columns.clear();
    d.Rows.clear();
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == QLatin1String("Field")) {
            d.Columns << attributes.value(QLatin1String("FieldName")).toString();
        } else if (reader.name() == QLatin1String("Row")) {
            QStringList row;
            for (const QString &c : std::as_const(d.Columns))
                row << attributes.value(c).toString();
            d.Rows.push_back(row);
        }
    }
    if (reader.hasError())
        throw EQlFailure(QStringLiteral("The chart data is not a well-formed document: ") + reader.errorString());
}

} // namespace

QlStatus TQlControlErrors::Run(const char *member, const std::function<void()> &work)
{
    TQlTextSink text;
    const QlStatus status = QlGuarded(QString::fromLatin1(member), work, &text);
    lastError = QlFailed(status) ? text.text : QString();
    return status;
}

QlStatus TQlControlErrors::NotYet(const char *member)
{
    return Run(member, [member] { QlNotAvailable(QString::fromLatin1(member)); });
}

QlStatus TQlControlErrors::PutText(IQlValueSink *text) const
{
    if (!text)
        return QL_E_POINTER;
    TQlValueStore store;
    text->Put(QlTextValue(lastError, store));
    return QL_S_OK;
}

QlStatus TQlControlWindow::Create(QWidget *parent, QWidget **out, const QString &name,
                                  const std::function<QWidget *(QWidget *parent)> &make)
{
    if (!out)
        return QL_E_POINTER;
    *out = nullptr;
    if (!QlOnGuiThread())
        return QlGuarded(name, [] { throw EQlFailure(QStringLiteral("A control window can only be made on the GUI thread.")); },
                         nullptr);
    if (!window) {
        window = make ? make(parent) : new QWidget(parent);
        window->setObjectName(name);
        window->setAutoFillBackground(true);
    }
    *out = window.data();
    return QL_S_OK;
}

QlStatus TQlControlWindow::Destroy()
{
    delete window.data();
    window.clear();
    return QL_S_OK;
}

// ---- chart --------------------------------------------------------------------------------------------

TQlChart::TQlChart() = default;
TQlChart::~TQlChart() { window.Destroy(); }

void *TQlChart::QueryInterfaceImpl(const QlGuid &iid)
{
    if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, IID_AxChart))
        return static_cast<AxChart *>(this);
    if (QlSameGuid(iid, IID_IQlEventSource))
        return static_cast<IQlEventSource *>(this);
    if (QlSameGuid(iid, IID_IQlControl))
        return static_cast<IQlControl *>(this);
    if (QlSameGuid(iid, IID_IQlErrorInfo))
        return static_cast<IQlErrorInfo *>(this);
    return nullptr;
}

QlStatus TQlChart::Refresh() noexcept
{
    if (QWidget *w = window.Window())
        w->update();
    return QL_S_OK;
}
QlStatus TQlChart::BeginUpdate() noexcept
{
    Data.Updating = true;
    return QL_S_OK;
}
QlStatus TQlChart::SetupChart(QlText settings) noexcept
{
    return errors.Run("AxChart.SetupChart", [&] {
        Data.Settings = QlTextOf(settings).split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
    });
}
QlStatus TQlChart::SetData(QlText xmlData) noexcept
{
    return errors.Run("AxChart.SetData", [&] { ReadChartDocument(QlTextOf(xmlData), Data); });
}
QlStatus TQlChart::EndUpdate() noexcept
{
    Data.Updating = false;
    if (QWidget *w = window.Window())
        w->update();
    return QL_S_OK;
}

QlStatus TQlChart::DisposeComponent() noexcept
{
    if (!disposed) {
        disposed = true;
        window.Destroy();
    }
    return QL_S_OK;
}

QlStatus TQlChart::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    return events.Serves(eventsIid) ? events.Advise(sink, cookie) : QL_CONNECT_E_NOCONNECTION;
}
QlStatus TQlChart::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }
QlStatus TQlChart::CreateControlWindow(QWidget *parent, QWidget **out) noexcept
{
    if (disposed)
        return QL_E_UNEXPECTED;
    return window.Create(parent, out, QStringLiteral("QuellithChart"), [this](QWidget *p) { return new TChartWindow(p, *this); });
}
QlStatus TQlChart::DestroyControlWindow() noexcept { return window.Destroy(); }
QlStatus TQlChart::GetErrorText(IQlValueSink *text) noexcept { return errors.PutText(text); }

// ---- scheduler ----------------------------------------------------------------------------------------

TQlScheduler::TQlScheduler()
{
    using K = TQlArgKind;
    members.Property(
            AxSchedulerDisp::Visible, "Visible", K::Bool, [this](TQlCall &c) { c.Result = visible; },
            [this](TQlCall &c) { put_Visible(c.Bool(0) ? -1 : 0); });
    members.Property(
            AxSchedulerDisp::Enabled, "Enabled", K::Bool, [this](TQlCall &c) { c.Result = enabled; },
            [this](TQlCall &c) { put_Enabled(c.Bool(0) ? -1 : 0); });
    members.Property(
            AxSchedulerDisp::ForeColor, "ForeColor", K::Int, [this](TQlCall &c) { c.Result = foreColor; },
            [this](TQlCall &c) { put_ForeColor(c.Int(0)); });
    members.Property(
            AxSchedulerDisp::FloatProperty, "FloatProperty", K::Double,
            [this](TQlCall &c) { c.Result = static_cast<double>(floatProperty); },
            [this](TQlCall &c) { floatProperty = static_cast<float>(c.Double(0)); });
}

TQlScheduler::~TQlScheduler() { window.Destroy(); }

void *TQlScheduler::QueryInterfaceImpl(const QlGuid &iid)
{
    if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, IID_AxScheduler))
        return static_cast<AxScheduler *>(this);
    if (QlSameGuid(iid, IID_IQlEventSource))
        return static_cast<IQlEventSource *>(this);
    if (QlSameGuid(iid, IID_IQlControl))
        return static_cast<IQlControl *>(this);
    if (QlSameGuid(iid, IID_IQlErrorInfo))
        return static_cast<IQlErrorInfo *>(this);
    return nullptr;
}

QlStatus TQlScheduler::get_Visible(int16_t *value) noexcept
{
    if (value)
        *value = visible ? -1 : 0;
    return Check(value);
}
QlStatus TQlScheduler::put_Visible(int16_t value) noexcept
{
    visible = value != 0;
    if (QWidget *w = window.Window())
        w->setVisible(visible);
    return QL_S_OK;
}
QlStatus TQlScheduler::get_Enabled(int16_t *value) noexcept
{
    if (value)
        *value = enabled ? -1 : 0;
    return Check(value);
}
QlStatus TQlScheduler::put_Enabled(int16_t value) noexcept
{
    enabled = value != 0;
    if (QWidget *w = window.Window())
        w->setEnabled(enabled);
    return QL_S_OK;
}
QlStatus TQlScheduler::get_ForeColor(int32_t *value) noexcept
{
    if (value)
        *value = foreColor;
    return Check(value);
}
QlStatus TQlScheduler::put_ForeColor(int32_t value) noexcept
{
    foreColor = value;
    if (QWidget *w = window.Window()) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
        w->setPalette(p);
    }
    return QL_S_OK;
}
QlStatus TQlScheduler::get_FloatProperty(float *value) noexcept
{
    if (value)
        *value = floatProperty;
    return Check(value);
}
QlStatus TQlScheduler::put_FloatProperty(float value) noexcept
{
    floatProperty = value;
    return QL_S_OK;
}
QlStatus TQlScheduler::Refresh() noexcept
{
    if (QWidget *w = window.Window())
        w->update();
    return QL_S_OK;
}
QlStatus TQlScheduler::SelectItem(int32_t id) noexcept
{
    Data.Selected = id;
    return Refresh();
}
QlStatus TQlScheduler::ClearItems() noexcept
{
    Data.Items.clear();
    Data.Groups.clear();
    return QL_S_OK;
}
QlStatus TQlScheduler::AddItem(int32_t id, double fromDate, double toDate, QlText summary, QlText description,
                               int32_t groupId, QlText color, int16_t addDayEvent, int32_t, QlText, QlText) noexcept
{
    return errors.Run("AxScheduler.AddItem", [&] {
        Data.Items.push_back({id, fromDate, toDate, QlTextOf(summary), QlTextOf(description), QlTextOf(color), groupId,
                              addDayEvent != 0});
    });
}
QlStatus TQlScheduler::AddGroup(QlText name, int32_t *groupNumber) noexcept
{
    if (!groupNumber)
        return QL_E_POINTER;
    Data.Groups << QlTextOf(name);
    *groupNumber = int32_t(Data.Groups.size() - 1);
    return QL_S_OK;
}
QlStatus TQlScheduler::BeginUpdate() noexcept
{
    Data.Updating = true;
    return QL_S_OK;
}
QlStatus TQlScheduler::EndUpdate(double fromDate, double toDate, QlText defaultView, QlText, QlText groupTitle, int32_t,
                                 int32_t, int32_t, QlText currentDate, int16_t, int32_t, int32_t) noexcept
{
    Data.FromDate = fromDate;
    Data.ToDate = toDate;
    Data.DefaultView = QlTextOf(defaultView);
    Data.GroupTitle = QlTextOf(groupTitle);
    Data.CurrentDate = QlTextOf(currentDate);
    Data.Updating = false;
    return Refresh();
}
QlStatus TQlScheduler::ClearSpecialDays() noexcept
{
    Data.SpecialDays.clear();
    return QL_S_OK;
}
QlStatus TQlScheduler::AddSpecialDay(double day, QlText description, QlText) noexcept
{
    Data.SpecialDays.emplace_back(day, QlTextOf(description));
    return QL_S_OK;
}

void TQlScheduler::RaiseItemEvent(int32_t dispId, int32_t id)
{
    std::vector<Variant> args{Variant(id)};
    try {
        events.Raise(dispId, args, {false});
    } catch (const std::exception &) {
        // The host's failure is its own; the window keeps drawing.
    }
}

QlStatus TQlScheduler::DisposeComponent() noexcept
{
    if (!disposed) {
        disposed = true;
        window.Destroy();
    }
    return QL_S_OK;
}

QlStatus TQlScheduler::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    return events.Serves(eventsIid) ? events.Advise(sink, cookie) : QL_CONNECT_E_NOCONNECTION;
}
QlStatus TQlScheduler::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }
QlStatus TQlScheduler::CreateControlWindow(QWidget *parent, QWidget **out) noexcept
{
    if (disposed)
        return QL_E_UNEXPECTED;
    const QlStatus s = window.Create(parent, out, QStringLiteral("QuellithScheduler"),
                                     [this](QWidget *p) { return new TSchedulerWindow(p, *this); });
    if (s == QL_S_OK && *out) {
        (*out)->setEnabled(enabled);
        if (parent && !visible)
            (*out)->hide();
    }
    return s;
}
QlStatus TQlScheduler::DestroyControlWindow() noexcept { return window.Destroy(); }
QlStatus TQlScheduler::GetErrorText(IQlValueSink *text) noexcept { return errors.PutText(text); }
