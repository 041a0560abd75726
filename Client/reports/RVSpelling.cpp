/*
 * Wraps a hunspell dictionary for word checks, suggestions and automatic corrections, and
 * underlines misspelled words in a document. The constructor finds the dictionary and loads the
 * user's word files into it; without a dictionary the checker accepts all words and suggests
 * nothing. Words pass through Encode on the way to hunspell, and suggestions through Decode on the
 * way back. The highlighter only asks the checker, which it does not own, so the checker must
 * outlive it.
 */
#include "Client/reports/RVSpelling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTextCharFormat>

#include <hunspell.h>

namespace {

const QString kSystemDictionaries = QStringLiteral("/usr/share/hunspell/");

QString DictionaryName(const QString &language)
{
    return language == u"Slovenian" ? QStringLiteral("sl_SI") : QStringLiteral("en_US");
}

// The .dic file of a dictionary: in the language folder first, then the system's.
QString FindDictionary(const QString &folder, const QString &languageFolder, const QString &name)
{
    // Both files must be in the same folder; a .dic without its .aff is passed over and the next
    // folder is tried. The folder must already end in a slash.
    for (const QString &dir : {folder + languageFolder + u'/', kSystemDictionaries}) {
        const QString dic = dir + name + QStringLiteral(".dic");
        if (QFileInfo::exists(dic) && QFileInfo::exists(dir + name + QStringLiteral(".aff")))
            return dic;
    }
    return QString();
}

// A file that cannot be opened gives an empty list, so the user's word files are optional.
QStringList ReadSpellLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

bool TRVSpelling::SlovenianDictionaryExists(const QString &folder)
{
    return !FindDictionary(folder, QStringLiteral("sl"), QStringLiteral("sl_SI")).isEmpty();
}

TRVSpelling::TRVSpelling(const QString &folder, const QString &language, const QString &userName)
{
    LanguageFolder = language == u"Slovenian" ? QStringLiteral("sl") : QStringLiteral("en");
    const QString dir = folder + LanguageFolder + u'/';
    CustomFile = dir + QStringLiteral("Custom.adu");
    AutoCorrectFile = dir + QStringLiteral("Autocorrect.adu");
    LearningFile = dir + (userName.isEmpty() ? QStringLiteral("user") : userName) + QStringLiteral("_sp.adl");
    dicFile = FindDictionary(folder, LanguageFolder, DictionaryName(language));
    // The file paths are set by now, but without a dictionary the word lists are not read and
    // Ready stays false.
    if (dicFile.isEmpty())
        return;
    const QByteArray dic = QFile::encodeName(dicFile);
    // Cutting the four characters of ".dic" gives the common base: sl_SI.dic leads to sl_SI.aff.
    const QByteArray aff = QFile::encodeName(dicFile.chopped(4) + QStringLiteral(".aff"));
    handle = Hunspell_create(aff.constData(), dic.constData());
    if (!handle)
        return;
    // Words go to hunspell in the dictionary's own encoding.
    encoding = QString::fromLatin1(Hunspell_get_dic_encoding(handle));
    // Brings the name into the hyphenated form for the Qt converters: "ISO8859-2" becomes
    // "ISO-8859-2".
    if (encoding.startsWith(QLatin1String("ISO8859-"), Qt::CaseInsensitive))
        encoding.replace(0, 7, QStringLiteral("ISO-8859"));
    for (const QString &file : {CustomFile, LearningFile})
        for (const QString &w : ReadSpellLines(file))
            Hunspell_add(handle, Encode(w.trimmed()).constData());
    for (const QString &line : ReadSpellLines(AutoCorrectFile)) {
        const qsizetype eq = line.indexOf(u'=');
        // Needs at least one character before the sign: "teh=the" is stored, "=the" is skipped.
        // Only the first sign splits, and a later line for the same word replaces the earlier one.
        if (eq > 0)
            autoCorrect[line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
}

TRVSpelling::~TRVSpelling()
{
    if (handle)
        Hunspell_destroy(handle);
}

// Falls back to UTF-8 when the encoding is empty or Qt has no converter for it; Decode does the
// same, so the two stay in step.
QByteArray TRVSpelling::Encode(const QString &word) const
{
    if (encoding.isEmpty() || encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return word.toUtf8();
    QStringEncoder to(encoding.toLatin1().constData());
    return to.isValid() ? QByteArray(to(word)) : word.toUtf8();
}

QString TRVSpelling::Decode(const char *text) const
{
    if (encoding.isEmpty() || encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(text);
    QStringDecoder from(encoding.toLatin1().constData());
    return from.isValid() ? QString(from(QByteArray(text))) : QString::fromUtf8(text);
}

// True means that there is nothing to mark, which covers a missing dictionary and empty or ignored
// words too.
bool TRVSpelling::Check(const QString &word) const
{
    if (!handle || word.isEmpty() || ignored.contains(word))
        return true;
    // Numbers and words with digits are not checked.
    for (QChar c : word)
        if (c.isDigit())
            return true;
    return Hunspell_spell(handle, Encode(word).constData()) != 0;
}

QStringList TRVSpelling::Suggest(const QString &word) const
{
    QStringList out;
    if (!handle)
        return out;
    char **list = nullptr;
    const int n = Hunspell_suggest(handle, &list, Encode(word).constData());
    for (int i = 0; i < n; ++i)
        out << Decode(list[i]);
    // The list belongs to hunspell and is released here; Decode has copied each entry by then.
    Hunspell_free_list(handle, &list, n);
    return out;
}

QString TRVSpelling::AutoCorrect(const QString &word) const
{
    const auto it = autoCorrect.find(word);
    return it == autoCorrect.end() ? QString() : it->second;
}

// The word is added to the loaded dictionary and appended to the custom file, which the
// constructor reads next time. If the file cannot be opened, the word still holds for the life of
// this object.
void TRVSpelling::Learn(const QString &word)
{
    if (!handle || word.trimmed().isEmpty())
        return;
    Hunspell_add(handle, Encode(word).constData());
    QDir().mkpath(QFileInfo(CustomFile).absolutePath());
    QFile f(CustomFile);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(word.toUtf8() + '\n');
}

// Kept in memory only and compared exactly, including upper and lower case.
void TRVSpelling::Ignore(const QString &word) { ignored << word; }

TRVSpellHighlighter::TRVSpellHighlighter(QTextDocument *document, const TRVSpelling *spelling)
    : QSyntaxHighlighter(document), Spelling(spelling)
{
}

// Qt calls this for a paragraph when its text changes. Learn and Ignore change no text, so marks
// already drawn stay until the paragraph is highlighted again.
void TRVSpellHighlighter::highlightBlock(const QString &text)
{
    if (!Spelling || !Spelling->Ready())
        return;
    // A word starts with a letter and may contain apostrophes, so "don't" is checked whole. Digits
    // end a word.
    static const QRegularExpression word(QStringLiteral("[\\p{L}][\\p{L}\\p{M}'’]*"));
    QTextCharFormat bad;
    bad.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    bad.setUnderlineColor(Qt::red);
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A marker's name is no word of the language.
        const int start = int(m.capturedStart());
        // In "§field:Name§" the word field follows the sign and Name follows the colon, so neither
        // is checked.
        if (start > 0 && (text.at(start - 1) == u':' || text.at(start - 1) == QChar(0xA7) || text.at(start - 1) == u'{'))
            continue;
        if (!Spelling->Check(m.captured()))
            setFormat(start, int(m.capturedLength()), bad);
    }
}
