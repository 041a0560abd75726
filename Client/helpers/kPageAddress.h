#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What an embedded page may be given: the address it loads and the script that loads a form in it.

// The script that loads an application form into the page: loadForm(<id>,<text>). The id must be an
// integer (raises otherwise) and the text goes in as a JSON string, so that neither can add script.
QString FormLoadingScript(const QString &formId, const QString &text);
// The script that gives a loaded form its context again: refreshData(<text>), the text a JSON string.
QString FormRefreshScript(const QString &text);

// The address as a page may load it: an http or https address, or a file (a path or a file: address)
// under one of the roots; an empty address for anything else.
QUrl LoadablePageAddress(const QString &address, const QStringList &roots);
