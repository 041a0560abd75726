#pragma once

// What the grid's documents need besides the frame: the office add-in check (a test sets it; unset, the
// Word and Excel add-in checks answer, which find no office program here) and the custom properties that
// tie a Word or Excel document to its version.
#include "Client/helpers/Request.h"

#include <QString>

#include <functional>

class QObject;
class TksDM;

struct TGridDocumentHooks
{
    // Whether the add-in of the office program for the extension (".docx", lower case) is loaded.
    std::function<bool(const QString &Extension)> AddinLoaded;
};
TGridDocumentHooks &GridDocumentHooks();

struct TGridDocumentProperties
{
    QString ComputerName;
    int DocumentVersionId = -1;
    QString DatabaseName;
    bool CheckedOut = false;
    QString ConnectionType;
    QString ConnectionAddress;
    QString ApplicationName;
};
// The properties as name=value pairs joined by ";", in the order documents carry them.
QString DocumentPropertiesText(const TGridDocumentProperties &Properties);

// The file's extension with its dot ("" without one); the name with its extension replaced.
QString DocumentDotExtension(const QString &FileName);
QString DocumentNameWithExtension(const QString &Name, const QString &Extension);
// The add-in check for a file's extension: the hook's answer when set, else the office add-in checks.
bool DocumentAddinLoaded(const QString &Extension);
// One upload item of the document request: the file's name without folder and its bytes packed.
void AddDocumentUpload(const TXMLBody &Body, const QString &FileName);
// The upload (request 151) of a generated document: the request's download list becomes the file and its
// rich-text companion, unless the reply checked it out to the add-in that took its kind; the stored name takes
// the uploaded file's extension. True when an add-in takes the file's kind.
bool PrepareDocumentUpload(const TXMLBody &Body, const QString &File, const QString &Companion);
// A generated document after its upload (the reply says checked out or temporary): the file, or its
// rich-text companion as ".xml", moved into "<folder>.<version>/" under "dv/<database>/" of the documents
// (checked out) or temporary folder, under the server's name with the file's extension, the name freed or
// numbered "(0)" to "(100)"; Word and Excel files the add-in took get the custom properties; a temporary
// copy goes with the session (read-only without a companion); then it opens, the companion in the
// rich-text editor. WholeNameOnly refuses a server's name with levels (a box) instead of taking its last
// level. False when nothing was placed.
bool PlaceGeneratedDocument(TksDM &dm, const TXMLBody &Reply, const QString &File, const QString &Companion,
                            bool Addin, bool WholeNameOnly, QObject *Owner);
