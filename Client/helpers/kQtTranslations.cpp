#include "Client/helpers/kQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

// The installed catalogues still keep the standard buttons' texts under the button box; the toolkit now
// asks for them under its platform theme, and is answered from there.
class TQtTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && context && qstrcmp(context, "QPlatformTheme") == 0)
            text = QTranslator::translate("QDialogButtonBox", sourceText, disambiguation, n);
        return text;
    }
};

// The catalogue's language for the system's language codes.
QString CatalogueLanguage(const QString &code)
{
    static const struct
    {
        const char *Code, *Locale;
    } languages[] = {{"SVN", "sl"}, {"HRV", "hr"}, {"SRB", "sr"}, {"DEU", "de"}, {"ITA", "it"},
                     {"HUN", "hu"}, {"CZE", "cs"}, {"SVK", "sk"}, {"POL", "pl"}, {"FRA", "fr"}};
    for (const auto &l : languages)
        if (code.compare(QLatin1String(l.Code), Qt::CaseInsensitive) == 0)
            return QLatin1String(l.Locale);
    return QString();
}

std::unique_ptr<TQtTranslator> &Installed()
{
    static std::unique_ptr<TQtTranslator> translator;
    return translator;
}

} // namespace

bool UseQtTranslationsFor(const QString &languageCode)
{
    std::unique_ptr<TQtTranslator> &installed = Installed();
    static QString installedLanguage;
    static const QCoreApplication *installedIn = nullptr;
    const QString language = CatalogueLanguage(languageCode.trimmed());
    // The catalogue in force stays: loading it again would only tell every window the language changed.
    if (installed && !language.isEmpty() && language == installedLanguage && installedIn == QCoreApplication::instance())
        return true;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
        installedLanguage.clear();
    }
    if (language.isEmpty() || !QCoreApplication::instance())
        return false;
    auto translator = std::make_unique<TQtTranslator>();
    if (!translator->load(QStringLiteral("qt_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    installedLanguage = language;
    installedIn = QCoreApplication::instance();
    return true;
}
