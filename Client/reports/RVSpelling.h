#pragma once

#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>

#include <map>
#include <memory>

class QTextDocument;

// The editor's spelling checker on hunspell: the dictionary of a language ("sl_SI", "en_US") found in the
// spelling folder's language folder first ("sl", "en"), then in the system's hunspell folder; the user's
// custom words ("Custom.adu"), the auto-correct pairs ("Autocorrect.adu", wrong=right) and the learned
// words ("<UserName>_sp.adl") are plain UTF-8 files in the language folder (docs/spelling.md).
class TRVSpelling
{
public:
    // folder: the spelling folder (ending in "/"); language: "Slovenian" or any other for English.
    TRVSpelling(const QString &folder, const QString &language, const QString &userName);
    ~TRVSpelling();
    TRVSpelling(const TRVSpelling &) = delete;
    TRVSpelling &operator=(const TRVSpelling &) = delete;

    // Whether a dictionary was found.
    bool Ready() const { return handle != nullptr; }
    QString DictionaryFile() const { return dicFile; }
    bool Check(const QString &word) const;
    QStringList Suggest(const QString &word) const;
    // The auto-correct replacement of a word, or none (empty).
    QString AutoCorrect(const QString &word) const;
    // Accepts the word from now on and writes it into the custom words.
    void Learn(const QString &word);
    // Ignores the word for this session.
    void Ignore(const QString &word);

    QString LanguageFolder; // "sl" or "en"
    QString CustomFile, AutoCorrectFile, LearningFile;

    // Whether the Slovenian dictionary can be had (the editor's spelling switch).
    static bool SlovenianDictionaryExists(const QString &folder);

private:
    QByteArray Encode(const QString &word) const;
    QString Decode(const char *text) const;
    struct Hunhandle *handle = nullptr;
    QString encoding;
    QString dicFile;
    std::map<QString, QString> autoCorrect;
    QStringList ignored;
};

// Live spelling: misspelled words drawn with a red wavy line (a mark of the view; the document is unchanged).
class TRVSpellHighlighter : public QSyntaxHighlighter
{
public:
    TRVSpellHighlighter(QTextDocument *document, const TRVSpelling *spelling);
    const TRVSpelling *Spelling;

protected:
    void highlightBlock(const QString &text) override;
};
