/*
 * Supplies the locale data that date and number formatting read, and the one settings object the
 * whole process shares. The constructor fills the name tables with Slovenian texts, while the
 * plain fields take their defaults from the class definition. Invariant builds a separate English
 * set and leaves the shared object alone. ScopedFormatSettings swaps the shared object for the
 * length of a scope, so nested scopes must end in reverse order, as stack objects do.
 */
#include "Platform/rtl/FormatSettings.h"

TFormatSettings::TFormatSettings()
{
    // Months are indexed from 0, so month m is found at m - 1.
    ShortMonthNames = {QStringLiteral("jan."), QStringLiteral("feb."), QStringLiteral("mar."), QStringLiteral("apr."),
                       QStringLiteral("maj"),  QStringLiteral("jun."), QStringLiteral("jul."), QStringLiteral("avg."),
                       QStringLiteral("sep."), QStringLiteral("okt."), QStringLiteral("nov."), QStringLiteral("dec.")};
    LongMonthNames = {QStringLiteral("januar"),    QStringLiteral("februar"), QStringLiteral("marec"),
                      QStringLiteral("april"),     QStringLiteral("maj"),     QStringLiteral("junij"),
                      QStringLiteral("julij"),     QStringLiteral("avgust"),  QStringLiteral("september"),
                      QStringLiteral("oktober"),   QStringLiteral("november"), QStringLiteral("december")};
    ShortDayNames = {QStringLiteral("ned."), QStringLiteral("pon."), QStringLiteral("tor."), QStringLiteral("sre."),
                     QStringLiteral("čet."), QStringLiteral("pet."), QStringLiteral("sob.")};
    LongDayNames = {QStringLiteral("nedelja"), QStringLiteral("ponedeljek"), QStringLiteral("torek"),
                    QStringLiteral("sreda"),   QStringLiteral("četrtek"),    QStringLiteral("petek"),
                    QStringLiteral("sobota")};
}

TFormatSettings TFormatSettings::Invariant()
{
    // Starts from the Slovenian defaults, so a field not assigned below keeps its default:
    // CurrencyDecimals stays 2 and TwoDigitYearCenturyWindow 50. A new locale-dependent field
    // needs its own line here.
    TFormatSettings s;
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QLatin1Char(',');
    s.ListSeparator = QLatin1Char(',');
    s.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, dd MMMMM yyyy HH:mm:ss");
    s.ShortTimeFormat = QStringLiteral("HH:mm");
    s.LongTimeFormat = QStringLiteral("HH:mm:ss");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    s.EraName = QStringLiteral("A.D.");
    s.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                         QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                         QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    s.LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    s.ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                       QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
    s.LongDayNames = {QStringLiteral("Sunday"),   QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                      QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                      QStringLiteral("Saturday")};
    s.CurrencyString = QStringLiteral("¤");
    // Form 0 puts the sign directly before the number ("¤1"); negative form 0 puts that in
    // parentheses ("(¤1)").
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    return s;
}

TFormatSettings &FormatSettings()
{
    // Built on the first call, so static objects elsewhere can use it during their own
    // construction. Callers get a reference to the live object, and nothing here locks it against
    // use by other threads.
    static TFormatSettings settings;
    return settings;
}

ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings &replacement)
    : previous(FormatSettings())
{
    // The member initialiser has copied the old settings by now; this assignment overwrites them
    // in place, so references already handed out see the replacement.
    FormatSettings() = replacement;
}

ScopedFormatSettings::~ScopedFormatSettings() { FormatSettings() = previous; }
