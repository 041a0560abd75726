#pragma once

#include <QChar>
#include <QString>

#include <array>

// The locale data that formatting and parsing of dates and numbers use; the field names are those the
// server's settings and the stored formats speak of. Defaults are Slovenian. Day names are indexed from
// Sunday (0), so that DayOfWeek - 1 indexes them.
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
    int NegCurrFormat = 8;   // one of the 16 negative forms (0-15); 8 is "-1 €"
    int CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;

    TFormatSettings();
    // Settings independent of the user's locale, for texts the server and stored files exchange: "/" and ":"
    // separators, "." decimals, English names.
    static TFormatSettings Invariant();
};

// The process's settings, which every formatting call without its own settings reads. Tests replace them
// with ScopedFormatSettings.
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
