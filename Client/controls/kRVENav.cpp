#include "Client/controls/kRVENav.h"

TkRVENavigator::TkRVENavigator(QWidget *parent, const QString &SpellLanguage)
    : QWidget(parent)
    , spellLanguage(SpellLanguage)
{
    setObjectName(QStringLiteral("RVENavigator"));
    setProperty("SpellLanguage", SpellLanguage);
    // As high as the rich edit's row of buttons, so that a document field lays out as one.
    resize(465, 28);
    setAutoFillBackground(true);
}

QString DocumentSpellLanguage(const QString &LanguageCode)
{
    return LanguageCode.isEmpty() || LanguageCode == QLatin1String("SVN") ? QStringLiteral("Slovenian")
                                                                          : QStringLiteral("English (US)");
}
