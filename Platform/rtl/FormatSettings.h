#pragma once

#include <QChar>
#include <QString>

#include <array>

// The locale data that formatting and parsing of dates and numbers use, with the original's field names.
// Defaults are Slovenian. Day names are indexed from Sunday (0) as the original's DayOfWeek - 1.
struct TFormatSettings
{
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QChar ListSeparator = QLatin1Char(';');
    QString ShortDateFormat = QStringLiteral("d.m.yyyy");
    QString LongDateFormat = QStringLiteral("d. mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn");
    QString LongTimeFormat = QStringLiteral("h:nn:ss");
    QString TimeAMString = QStringLiteral("dop.");
    QString TimePMString = QStringLiteral("pop.");
    QString EraName = QStringLiteral("n. št.");
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    QString CurrencyString = QStringLiteral("€");
    int CurrencyFormat = 3;  // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
    int NegCurrFormat = 8;   // the original's 16 negative forms; 8 is "-1 €"
    int CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;

    TFormatSettings();
    // The original's invariant settings: "/" and ":" separators, "." decimals, English names.
    static TFormatSettings Invariant();
};

// The process's settings, as the original's global variables. Tests replace them with ScopedFormatSettings.
TFormatSettings &FormatSettings();

class ScopedFormatSettings
{
public:
    explicit ScopedFormatSettings(const TFormatSettings &replacement);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings &) = delete;
    ScopedFormatSettings &operator=(const ScopedFormatSettings &) = delete;

private:
    TFormatSettings previous;
};
