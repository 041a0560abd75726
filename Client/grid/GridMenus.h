#pragma once

// What the grid frame's column and filter menus share (TGridFrameColumns.cpp).
#include <QString>
#include <QStringList>

class QObject;

// The text of a column of the current view-specification row; empty when the cache lacks the column.
QString ViewSpecText(const char *Column);

// The check list of the input wizard over the entries (captions and their ids), the finish caption on its
// button and an empty choice allowed; true with the ticked ids, in list order, when the user confirms.
bool AskCheckList(QObject *Sender, const QString &Title, const QString &SubTitle, const QStringList &Captions,
                  const QStringList &Ids, QStringList &Chosen);

// The rename question of the input wizard (one line, 40 wide, an empty name allowed) starting from Value;
// true with the new name in Value when the user confirms.
bool AskNewName(QObject *Sender, const QString &SubTitle, const QString &FieldCaption, QString &Value);
