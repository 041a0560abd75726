#pragma once

#include <QString>
#include <QStringList>

class THandlerRegistry;

// Request 154 (a document version's PDF) and 157 (a calendar's special days).
void RegisterViewerHandlers(THandlerRegistry &registry);
// A one-page PDF of a title and lines of text, in the packed Base64 form 154 sends documents in.
QString PackedSmallPdf(const QString &title, const QStringList &lines);
