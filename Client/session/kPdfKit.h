#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A PDF kit: a library file the program loads by name from its own folder, fetched from the server the
// first time it is needed, with the names of its earlier versions that are removed on the same occasion.
struct TPdfKitDescriptor
{
    QString FileName;            // empty: the program needs no kit
    QStringList OldNames;        // earlier versions' files, deleted when the folder may be written
    QList<QByteArray> Publishers; // who must have signed it (PEM); empty: the trusted publishers
};

// The program's kit: none, since its PDF work (Qt Pdf, poppler, podofo) needs no library from the server.
const TPdfKitDescriptor &ProgramPdfKit();

// True when the kit file lies in the folder (the executable's when empty) afterwards; false when it could
// not be fetched (nothing partial stays). A folder that may not be written and lacks the file raises the
// warning 1606. An empty descriptor touches nothing and gives true.
bool EnsurePdfKitLibrary(const TPdfKitDescriptor &kit = ProgramPdfKit(), const QString &folder = QString());
