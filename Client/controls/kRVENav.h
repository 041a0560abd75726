#pragma once

#include "Platform/richtext/DBRichViewEdit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// The toolbar over a document field's editor. It holds the language the document is spelled in
// ("Slovenian", "English (US)"); while the document view is read-only it carries no commands.
class TkRVENavigator : public QWidget
{
public:
    TkRVENavigator(QWidget *parent, const QString &SpellLanguage);

    QString SpellLanguage() const { return spellLanguage; }
    TDBRichViewEdit *RichViewEdit() const { return editor; }
    void SetRichViewEdit(TDBRichViewEdit *Value) { editor = Value; }

private:
    QString spellLanguage;
    QPointer<TDBRichViewEdit> editor;
};

// The spelling language of a document field for the user's language code: "Slovenian" for "SVN" or
// none, else "English (US)".
QString DocumentSpellLanguage(const QString &LanguageCode);
