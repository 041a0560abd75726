// The library's scheduler and chart, made from their registered classes as the program makes them:
// "scheduler" the hour-free timeline of a week by employee with statuses and a special day,
// "scheduler-week" the week view with own drawing, "chart" a pie of turnover per partner with its legend.
#include "Client/helpers/kFileHelpers.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"
#include "Quellith/include/Quellith.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

double Day(const QDate &d, int hour = 0, int minute = 0)
{
    return double(QDate(1899, 12, 30).daysTo(d)) + (hour * 60 + minute) / 1440.0;
}

// The classes go into a registry of the page's own, not the user's.
void RegisterClasses(QTemporaryDir &registry)
{
    qputenv("DV_REGISTRY_ROOT", QFile::encodeName(registry.path()));
    const QString library = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QString::fromLatin1(kQuellithFileName);
    RegisterNetClientComClasses(FileVersionText(library));
}

void FillMeetings(TScheduler &s, bool week)
{
    const QDate monday = QDate(2024, 3, 4);
    s.BeginUpdate();
    s.ClearItems();
    const QStringList people = {QStringLiteral("Ana Novak"), QStringLiteral("Bojan Kralj"), QStringLiteral("Cvetka Zupan"),
                                QStringLiteral("Dušan Horvat")};
    if (!week)
        for (const QString &p : people)
            s.AddGroup(p);
    const char *titles[] = {"Kolegij", "Pregled računov", "Sestanek s Kovinarstvom Kranj", "Plačilni nalogi", "Načrt nabave"};
    const char *colours[] = {"$00F0D8B0", "$00B0E0C0", "$00C0C0F0", "$00E0C8F0"};
    int id = 1;
    for (int d = 0; d < 5; ++d)
        for (int k = 0; k < 3; ++k, ++id) {
            const int hour = 8 + k * 3 + (d % 2);
            const bool open = id == 7;
            s.AddItem(id, Day(monday.addDays(d), hour), Day(monday.addDays(d + (week ? 0 : k % 2)), hour + 2, 30),
                      QString::fromUtf8(titles[(d + k) % 5]), QStringLiteral("Sejna soba, vabilo po e-pošti."),
                      week ? -1 : (d + k) % 4, QString::fromLatin1(colours[(d * 3 + k) % 4]), false, 1 + (id % 10),
                      open ? QString() : QStringLiteral("0"), QStringLiteral("0"));
        }
    s.ClearSpecialDays();
    s.AddSpecialDay(Day(monday.addDays(1)), QStringLiteral("Revizija blagajne"), QStringLiteral("11599871"));
    s.AddSpecialDay(Day(monday.addDays(3)), QStringLiteral("Inventura skladišča"), QStringLiteral("13434828"));
    if (week)
        s.EndUpdate(Day(monday.addDays(-7)), Day(monday.addDays(20)), QStringLiteral("WEEKVIEW"),
                    QStringLiteral("DAYVIEW;WEEKVIEW;MONTHVIEW"), QString(), 10, -1, -1, QStringLiteral("20240304"), true, 7, 18);
    else
        s.EndUpdate(Day(monday.addDays(-3)), Day(monday.addDays(20)), QStringLiteral("DAY"), QString(),
                    QStringLiteral("Zaposleni"), 14, 60, 110, QStringLiteral("20240304"), false, 0, 24);
}

const char *kTurnover = R"(<Root><Schema>
<Field FieldName="Naziv" Label="Partner" Visible="1" DataType="System.String" />
<Field FieldName="Znesek" Label="Promet" Visible="1" DataType="System.Decimal" DisplayFormat="#,##0.00" />
</Schema><Data>
<Row Naziv="Kovinarstvo Kranj d.o.o." Znesek="18250.40" />
<Row Naziv="Mizarstvo Bled s.p." Znesek="9420.00" />
<Row Naziv="Trgovina Koper d.d." Znesek="13710.95" />
<Row Naziv="Pekarna Novo mesto" Znesek="4280.10" />
<Row Naziv="Gradnje Celje d.o.o." Znesek="7605.00" />
</Data></Root>)";

} // namespace

int SchedulerPages(QApplication &app, const QString &page)
{
    if (page != QLatin1String("scheduler") && page != QLatin1String("scheduler-week") && page != QLatin1String("chart"))
        return -1;
    QTemporaryDir registry;
    RegisterClasses(registry);
    QWidget w;
    auto *layout = new QVBoxLayout(&w);
    layout->setContentsMargins(0, 0, 0, 0);
    if (page == QLatin1String("chart")) {
        w.setWindowTitle(QStringLiteral("Promet po partnerjih"));
        auto *chart = new TChart(&w);
        layout->addWidget(chart);
        w.resize(900, 520);
        w.show();
        chart->BeginUpdate();
        chart->SetupChart(QStringLiteral("ChartType=1\nLabelColumn=Naziv\nSeries=Znesek\nSelectable=1\nTitle=Promet po partnerjih"));
        chart->SetData(QString::fromUtf8(kTurnover));
        chart->EndUpdate();
        return app.exec();
    }
    const bool week = page == QLatin1String("scheduler-week");
    w.setWindowTitle(week ? QStringLiteral("Sestanki v tednu") : QStringLiteral("Sestanki po zaposlenih"));
    auto *scheduler = new TScheduler(&w);
    layout->addWidget(scheduler);
    w.resize(1100, 620);
    w.show();
    FillMeetings(*scheduler, week);
    return app.exec();
}
