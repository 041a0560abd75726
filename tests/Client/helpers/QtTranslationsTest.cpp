/*
 * Checks that choosing a session language swaps the texts of Qt's standard buttons and that a code
 * without a translation takes them back. The calls build on each other: the Slovenian texts must
 * be in force before the English ones can prove a removal.
 */
#include "Client/helpers/kQtTranslations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QString ButtonText(QDialogButtonBox::StandardButton which)
{
    // A new box for each question picks up the translation in force at that moment.
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

TEST(QtTranslations, TheStandardButtonsSpeakTheSessionsLanguage)
{
    ASSERT_TRUE(UseQtTranslationsFor(QStringLiteral("SVN")));
    EXPECT_EQ(ButtonText(QDialogButtonBox::Yes), QStringLiteral("&Da"));
    EXPECT_EQ(ButtonText(QDialogButtonBox::No), QStringLiteral("&Ne"));
    EXPECT_EQ(ButtonText(QDialogButtonBox::Ok).remove(QLatin1Char('&')), QStringLiteral("V redu"));
    EXPECT_EQ(ButtonText(QDialogButtonBox::Cancel).remove(QLatin1Char('&')), QString::fromUtf8("Prekliči"));
    // English, and a language without a catalogue, give the toolkit's own texts back.
    EXPECT_FALSE(UseQtTranslationsFor(QStringLiteral("USA")));
    EXPECT_EQ(ButtonText(QDialogButtonBox::Yes), QStringLiteral("&Yes"));
    EXPECT_FALSE(UseQtTranslationsFor(QStringLiteral("XYZ")));
    EXPECT_EQ(ButtonText(QDialogButtonBox::Cancel).remove(QLatin1Char('&')), QStringLiteral("Cancel"));
}

} // namespace
