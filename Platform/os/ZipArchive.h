#pragma once

#include <QString>
#include <QStringList>

// Extraction of zip archives that may come from outside. Every file lands inside the target folder:
// entries with a rooted path or a ".." level are skipped, links in the archive are not made, and no
// link already in the target folder is followed. Sizes are capped against what the archive says.
struct TZipExtractResult
{
    QString FirstEntryName; // the stored name of the archive's first entry, empty for an empty archive
    QStringList Extracted;  // full paths written
    QStringList Skipped;    // stored names refused
};

// restorePaths keeps the stored folders; without it every file goes straight into the target folder.
// Raises Exception when the archive cannot be read or a file cannot be written.
TZipExtractResult ExtractZip(const QString &zipFile, const QString &targetFolder, bool restorePaths);

// Most bytes one archive may inflate to.
constexpr qint64 MaxZipExtractBytes = 4LL * 1024 * 1024 * 1024;
