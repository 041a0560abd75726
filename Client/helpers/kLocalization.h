#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Texts by localisation id with a Slovenian default. While a session is open the texts come from its
// localisation table; before that, and for a table that is not open, from the built-in tables. Language
// codes: "SVN" Slovenian (the defaults), "HRV" Croatian, "SRB", "BIH" and "MKD" Serbian, every other code
// English.

// The session's localisation table as the lookup sees it: rows located by their ksLocalizationId, of
// which only LocaleValue is read. The data module adapts its in-memory table to this.
class TLocalizationTable
{
public:
    virtual ~TLocalizationTable();
    virtual bool IsOpen() const = 0;
    // False when no row has that id.
    virtual bool LocateLocaleValue(int id, QString &localeValue) const = 0;
};

// The process-wide source of LocalizeText. The table is not owned; whoever sets it clears it (with an
// empty language and no table) before the table goes away.
void SetLocalizationSource(const QString &language, const TLocalizationTable *table);
QString LocalizationSourceLanguage();

QString LocalizeText(int id, const QString &defaultText, const QStringList &arguments = {});
// An open table decides alone (a missing row or an empty value gives the default); without one the
// built-in table of the language does. The ids the client adds (kClientTextIds.h) are the exception:
// without a row of the table they have their own Slovenian and English texts, English for every
// language but Slovenian. The k-th argument then replaces the first "%s<k>%".
QString LocalizeTextFrom(int id, const QString &defaultText, const QString &language,
                         const TLocalizationTable *table, const QStringList &arguments = {});
// The argument step alone, in order, so an argument holding "%s2%" is filled by the second.
QString InsertTextArguments(const QString &text, const QStringList &arguments);

// The built-in table of a language group; "SVN" and "" have none.
bool FindBuiltInText(const QString &language, int id, QString &text);
QList<int> BuiltInTextIds(const QString &language);

// Replaces each localisable segment ("/LCSD/" id "/LCCD/" default ["/LCPD/" parameter ...] "/LCED/") by
// its text in the language. An id that is no number is -1. A segment without "/LCCD/" or without its
// closing "/LCED/" ends the resolving and the rest stays as it is. With nestedLevels, a translated text
// that holds segments is resolved again, that many levels deep at most, and no further once nested
// translations have added a million characters.
QString ResolveLocalizableSegments(const QString &text, const QString &language, const TLocalizationTable *table,
                                   int nestedLevels = 0);
// The whole localising step for server and client texts: the segments, then the date, time and number
// markers and the extra-data section. Errors of the date and time parsers pass to the caller.
QString LocalizeEncodedText(const QString &text, const QString &language, const TLocalizationTable *table,
                            int nestedLevels = 0);
