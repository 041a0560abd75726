// A page per data-aware control, for looking at them (./run shot controls PAGE): "time" shows the time
// and duration edits and the box for a time that does not read, "footer-grid" a grid of 1,000 rows
// with its footer, scrolled two columns, three rows selected; "dates" the date edit with its calendar
// open on a month with special days, "datetime" the date-time editors and a number edit, "numbers" the
// number, colour and payment-reference edits; "schedule" a schedule field's edit showing its description
// and a plain edit with the raw string, each with its button; "scheduler", "scheduler-week" and "chart"
// the library's controls (SchedulerPages.cpp).
#include "Client/controls/kCSDBGrid.h"
#include "Client/controls/kCSFooterControl.h"
#include "Client/controls/kDBDuration.h"
#include "Client/controls/kDBTime.h"
#include "Client/controls/kDBColorBox.h"
#include "Client/controls/kDBEdit.h"
#include "Client/controls/kDateDD.h"
#include "Client/controls/kDateTimeDE.h"
#include "Client/controls/kNumEditNew.h"
#include "Client/controls/kReferenceE.h"
#include "Client/controls/kScheduler.h"
#include "Client/controls/kSchedulerEdit.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

// The picture and rich-text pages (RichPages.cpp); -1 for a page of another name.
int RichPages(QApplication &app, const QString &page);
int HtmlPage(QApplication &app);
int HtmlFieldPage(QApplication &app);
int WebBrowserPage(QApplication &app);
int CombosPage(QApplication &app);
int LookupPage(QApplication &app);
int SchedulerPages(QApplication &app, const QString &page);

namespace {

int TimePage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Od", ftTime);
    ds.FieldDefs()->Add("Trajanje", ftInteger);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(EncodeTime(12, 30, 0, 0)), Variant(5400)});
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Čas in trajanje"));
    auto *form = new QFormLayout(&w);
    auto *time = new TkDBTime;
    time->SetDataSource(&src);
    time->SetDataField("Od");
    auto *seconds = new TkDBTime;
    seconds->SetShowSeconds(true);
    seconds->SetTime(EncodeTime(8, 5, 30, 0));
    auto *duration = new TkDBDuration;
    duration->SetDataSource(&src);
    duration->SetDataField("Trajanje");
    auto *other = new QLineEdit;
    form->addRow(QStringLiteral("Ura:"), time);
    form->addRow(QStringLiteral("Ura s sekundami:"), seconds);
    form->addRow(QStringLiteral("Trajanje:"), duration);
    form->addRow(QStringLiteral("Opomba:"), other);
    w.resize(360, 170);
    w.show();
    // A time that does not read, then the focus leaves: the box shows over the form.
    QTimer::singleShot(500, &w, [=] {
        time->setFocus();
        time->SetEditText(QStringLiteral("29:75"));
        time->SetModified(true);
        MoveFocusChecked(other);
    });
    return app.exec();
}

int FooterGridPage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Stevilka", ftInteger);
    ds.FieldDefs()->Add("Partner", ftString, 30);
    ds.FieldDefs()->Add("Kraj", ftString, 20);
    ds.FieldDefs()->Add("Znesek", ftFloat);
    ds.FieldDefs()->Add("DDV", ftFloat);
    ds.FieldDefs()->Add("Ur", ftInteger);
    ds.FieldDefs()->Add("Skupaj", ftFloat);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    static const char *const partners[] = {"Kovina d.o.o.", "Les Kranj", "Mlin Celje", "Pekarna Sonček", "Elektro Koper"};
    static const char *const places[] = {"Ljubljana", "Kranj", "Celje", "Maribor", "Koper"};
    for (int r = 1; r <= 1000; ++r)
        ds.AppendRecord({Variant(r), Variant(partners[r % 5]), Variant(places[r % 5]), Variant(r * 12.5),
                         Variant(r * 12.5 * 0.22), Variant(1800 + 60 * (r % 9)), Variant(r * 12.5 * 1.22)});
    for (const char *f : {"Znesek", "DDV", "Skupaj"})
        static_cast<TNumericField *>(ds.FieldByName(f))->DisplayFormat = QStringLiteral("#,##0.00");
    ds.FieldByName("Ur")->Tag = 9;
    for (const char *f : {"Znesek", "DDV", "Ur", "Skupaj"}) {
        TAggregate *a = ds.Aggregates()->Add();
        a->AggregateName = f;
        a->Expression = QStringLiteral("SUM(%1)").arg(f);
        a->Active = true;
    }
    ds.SetAggregatesActive(true);
    ds.First();
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Računi"));
    auto *layout = new QVBoxLayout(&w);
    layout->setSpacing(0);
    auto *grid = new TkCSDBGrid;
    auto *footer = new TkCSFooterControl;
    layout->addWidget(grid);
    layout->addWidget(footer);
    grid->SetFooterComponent(footer);
    grid->SetOptions(grid->Options() | dgMultiSelect);
    footer->ExtraLayoutSettingsField = QStringList{QStringLiteral("Skupaj=FOOTERFONTCOLOR=clRed;FOOTERFONTSTYLE=BOLD")};
    grid->Columns() = {{"Stevilka", "Številka", taRightJustify, 70}, {"Partner", "Partner", taLeftJustify, 150},
                       {"Kraj", "Kraj", taLeftJustify, 100},        {"Znesek", "Znesek", taRightJustify, 100},
                       {"DDV", "DDV", taRightJustify, 90},           {"Ur", "Ure", taRightJustify, 70},
                       {"Skupaj", "Skupaj", taRightJustify, 110}};
    grid->ColumnsChanged();
    grid->SetDataSource(&src);
    w.resize(520, 420);
    w.show();
    for (int r : {3, 4, 6}) {
        ds.SetRecNo(r);
        grid->SetCurrentRowSelected(true);
    }
    ds.SetRecNo(8);
    grid->SetLeftCol(grid->IndicatorOffset() + 2);
    grid->UpdateFooterSections();
    return app.exec();
}

int SchedulePage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Urnik", ftString, 200);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(QStringLiteral("-W 1 -S 08:00:00 -SD 20260105 -WWD 135 -R 30 N -U 16:00:00"))});
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Urniki"));
    auto *form = new QFormLayout(&w);
    // The button docks beside its edit; a row holds both.
    auto row = [&](const QString &caption, TMaskEdit *edit) {
        auto *holder = new QWidget;
        holder->setFixedHeight(26);
        holder->setMinimumWidth(850);
        edit->setParent(holder);
        edit->setGeometry(0, 1, 820, 24);
        auto *button = new TkScheduler(holder);
        button->SetAssociate(edit);
        form->addRow(caption, holder);
        return button;
    };
    auto *edit = new TkSchedulerEdit;
    edit->IsEnabled = true;
    edit->SetDataSource(&src);
    edit->SetDataField("Urnik");
    row(QStringLiteral("Urnik izvoza:"), edit);
    auto *plain = new TMaskEdit;
    row(QStringLiteral("Urnik (niz):"), plain)->SetSchedulerString(QStringLiteral("-M 1 -S 07:00:00 -SD 20260101 -E 5 8"));
    w.resize(980, 90);
    w.show();
    return app.exec();
}

int DatesPage(QApplication &app)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("Datumi"));
    auto *form = new QFormLayout(&w);
    auto *row = new QWidget;
    row->setMinimumHeight(24);
    auto *edit = new TMaskEdit(row);
    edit->setGeometry(0, 0, 90, 22);
    auto *button = new TkDateDD(row);
    button->SetAssociate(edit);
    button->PosebniDneviUrejaj = true;
    button->PosebniDnevi = QStringList{"20261208=1", "20261224=3", "20261225=1", "20261226=1", "20261205=0",
                                       "20261231=2"};
    button->SetDatum(EncodeDate(2026, 12, 15));
    auto *month = new QWidget;
    month->setMinimumHeight(24);
    auto *monthEdit = new TMaskEdit(month);
    monthEdit->setGeometry(0, 0, 70, 22);
    auto *monthButton = new TkDateDD(month);
    monthButton->SetDateType(2);
    monthButton->SetAssociate(monthEdit);
    monthButton->SetDatum(EncodeDate(2026, 11, 1));
    form->addRow(QStringLiteral("Datum:"), row);
    form->addRow(QStringLiteral("Mesec (zadnji dan):"), month);
    form->addRow(QStringLiteral("Opomba:"), new QLineEdit);
    w.resize(360, 260);
    w.move(40, 40);
    w.show();
    QTimer::singleShot(500, &w, [button] { button->Click(); });
    return app.exec();
}

int DateTimePage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Zacetek", ftDateTime);
    ds.FieldDefs()->Add("Rok", ftDateTime);
    ds.FieldDefs()->Add("Znesek", ftFloat);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(EncodeDateTime(2026, 12, 15, 9, 30, 0, 0)), Variant(EncodeDate(2026, 12, 31)),
                     Variant(1234.5)});
    static_cast<TNumericField *>(ds.FieldByName("Znesek"))->EditFormat = QStringLiteral("#,##0.00");
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Datum in čas"));
    auto *form = new QFormLayout(&w);
    auto *start = new TkDateTimeDE;
    start->SetDataSource(&src);
    start->SetDataField("Zacetek");
    auto *due = new TkDateTimeDE;
    due->SetShowTimeCB(true);
    due->SetDataSource(&src);
    due->SetDataField("Rok");
    auto *seconds = new TkDateTimeDE;
    seconds->SetShowSeconds(true);
    seconds->SetDateTime(EncodeDateTime(2026, 12, 15, 14, 5, 30, 0));
    auto *amount = new TkDBEdit;
    amount->SetDataSource(&src);
    amount->SetDataField("Znesek");
    form->addRow(QStringLiteral("Začetek:"), start);
    form->addRow(QStringLiteral("Rok (s časom ali brez):"), due);
    form->addRow(QStringLiteral("Čas s sekundami:"), seconds);
    form->addRow(QStringLiteral("Znesek:"), amount);
    w.resize(400, 170);
    w.show();
    QTimer::singleShot(300, &w, [seconds] { seconds->TimeEdit()->setFocus(); });
    return app.exec();
}

int NumbersPage(QApplication &app)
{
    TClientDataSet ds;
    ds.FieldDefs()->Add("Barva", ftInteger);
    ds.FieldDefs()->Add("Sklic", ftString, 30);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(int(clTeal)), Variant("SI121234567")});
    TDataSource src;
    src.SetDataSet(&ds);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Števila, barve, sklici"));
    auto *form = new QFormLayout(&w);
    auto *amount = new TkNumEditNew;
    amount->SetDisplayFormat(QStringLiteral("#,##0.00"));
    amount->SetEditFormat(QStringLiteral("#,##0.00"));
    amount->SetValue(1234567.891);
    auto *typed = new TkNumEditNew;
    typed->SetEditFormat(QStringLiteral("0.000"));
    typed->SetValue(-12.5);
    auto *empty = new TkNumEditNew;
    empty->SetAllowEmpty(true);
    empty->SetEmpty(true);
    auto *color = new TkDBColorBox;
    color->SetDataSource(&src);
    color->SetDataField("Barva");
    auto *none = new TkDBColorBox;
    none->SetSelected(TkDBColorBox::NullColor);
    auto *reference = new TkReferenceEdit;
    reference->SetItems({"SI", "RF", "TX"});
    reference->SIEditMask = QStringLiteral("99 9999999999999;0; ");
    reference->RFEditMask = QStringLiteral("99 9999 9999 9999 9999 999;0; ");
    reference->TXEditMask = QStringLiteral("9999999999;0; ");
    reference->Sfk = TkReferenceEdit::PaymentReferenceSfk;
    reference->SetComboWidth(50);
    reference->SetTextWidth(180);
    reference->SetDataSource(&src);
    reference->SetDataField("Sklic");
    form->addRow(QStringLiteral("Znesek:"), amount);
    form->addRow(QStringLiteral("Vnos (v urejanju):"), typed);
    form->addRow(QStringLiteral("Brez vrednosti:"), empty);
    form->addRow(QStringLiteral("Barva:"), color);
    form->addRow(QStringLiteral("Barva (prazno polje):"), none);
    form->addRow(QStringLiteral("Sklic:"), reference);
    w.resize(400, 250);
    w.show();
    QTimer::singleShot(300, &w, [typed] { typed->setFocus(); });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString page = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("time");
    if (page == QLatin1String("time"))
        return TimePage(app);
    if (page == QLatin1String("footer-grid"))
        return FooterGridPage(app);
    if (page == QLatin1String("dates"))
        return DatesPage(app);
    if (page == QLatin1String("datetime"))
        return DateTimePage(app);
    if (page == QLatin1String("numbers"))
        return NumbersPage(app);
    if (page == QLatin1String("schedule"))
        return SchedulePage(app);
    if (const int shown = RichPages(app, page); shown >= 0)
        return shown;
    if (page == QLatin1String("html"))
        return HtmlPage(app);
    if (page == QLatin1String("htmlfield"))
        return HtmlFieldPage(app);
    if (page == QLatin1String("webbrowser"))
        return WebBrowserPage(app);
    if (page == QLatin1String("combos"))
        return CombosPage(app);
    if (page == QLatin1String("lookup"))
        return LookupPage(app);
    if (const int shown = SchedulerPages(app, page); shown >= 0)
        return shown;
    QTextStream(stderr) << "dv_controls_gallery: unknown page \"" << page
                        << "\"; pages: time, footer-grid, dates, datetime, numbers, schedule, jpeg, richedit, document, html, htmlfield, webbrowser, combos, lookup, scheduler, scheduler-week, chart\n";
    return 2;
}
