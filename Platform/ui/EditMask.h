#pragma once

#include <QChar>
#include <QString>

#include <vector>

// The edit-mask notation the server's metadata and the controls use: the mask characters, then optionally
// ";", the save-literals flag and ";" with the blank character ("!99:99;1; ", "0000;0; "). The masked edit
// and the check of finished values read a mask through this one parser.
enum class TMaskCase { None, Upper, Lower };

struct TMaskItem
{
    enum Kind {
        Input,     // a position the user fills: Accepts() says what passes
        Literal,   // a fixed character
        Separator, // ":" or "/": the user's time or date separator, a literal the value must hold
    };
    Kind kind = Literal;
    QChar mask;        // the mask character ("9", "L", ...); for literals the character itself
    QChar literal;     // the character shown (separators: the user's separator)
    bool escaped = false;  // a literal written after "\"
    bool required = false; // "L", "A", "C", "0"
    TMaskCase caseMode = TMaskCase::None;

    // Whether c may stand at this input position; the blank character passes where the mask allows it.
    bool Accepts(QChar c, QChar blank) const;
    // c as the position stores it: case converted under ">" and "<".
    QChar Converted(QChar c) const;
};

struct TEditMask
{
    QString maskText;         // the part before the first ";"
    bool saveLiterals = true; // literals are part of the value unless the flag is "0"
    QChar blank = QLatin1Char('_');
    // "!" in the mask: in an edit, blanks of the value are trimmed at its start rather than its end.
    bool trimLeading = false;
    // In mask order. A "!" stays in as a plain literal (the finished-value check counts it as one); the
    // masked edit shows none.
    std::vector<TMaskItem> items;

    bool IsEmpty() const { return maskText.isEmpty(); }
};

// Parses "mask;saveLiterals;blank"; an empty text gives an empty mask.
TEditMask ParseEditMask(const QString &editMask);
