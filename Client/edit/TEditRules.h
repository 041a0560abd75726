#pragma once

// The rule texts of a view specification row as the record edit form reads them: lines, each with an
// optional leading "!condition!".

#include <QString>
#include <QStringList>

// The non-empty lines of a rule text (line breaks of any kind).
QStringList EditRuleLines(const QString &Text);

// One line of EditSetNullFields: "[!cond!]Target", "[!cond!]Target=value", "Target=[Source]" or
// "Target=[Source]:[n]" (the first n characters of the source's text; 0 or no number: all of it).
struct TSetNullRule
{
    QString Condition;
    QString Target;
    bool HasValue = false;  // the line has "="
    QString Value;          // the value as written, when it names no source
    QString Source;         // the source field's name, when the value is "[...]"
    int Count = 0;          // characters of the source's text to take, 0 for all
};
TSetNullRule ParseSetNullRule(const QString &Line);

// The source's text as a rule takes it: the first Count characters when Count is 1 or more.
QString SetNullSourceText(const QString &SourceText, int Count);

// "[Name]" → Name; "" for any other value.
QString BracketedFieldName(const QString &Value);
