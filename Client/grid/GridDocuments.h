#pragma once

// What the grid's documents need besides the frame: the office add-in check (a test sets it; unset, the
// Word and Excel add-in checks answer, which find no office program here) and the custom properties that
// tie a Word or Excel document to its version.
#include <QString>

#include <functional>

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
