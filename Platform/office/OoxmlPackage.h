#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// An OOXML package (.docx, .xlsx) read as the zip archive it is. Entries come from outside: each one's
// inflated size is capped, whatever its header says.
struct zip;

// Most bytes one entry of a package may inflate to.
constexpr qint64 MaxOoxmlEntryBytes = qint64(512) * 1024 * 1024;
// Most bytes a package's readers may hold at once, whatever the parts' own sizes: the parts read whole and
// what the readers keep of streamed ones (a workbook's shared strings). A small file that inflates to far
// more is refused before it takes the memory.
constexpr qint64 MaxOoxmlPackageBytes = qint64(64) * 1024 * 1024;

class TOoxmlPackage
{
public:
    // Raises Exception when the file is no zip archive.
    explicit TOoxmlPackage(const QString &fileName);
    ~TOoxmlPackage();
    TOoxmlPackage(const TOoxmlPackage &) = delete;
    TOoxmlPackage &operator=(const TOoxmlPackage &) = delete;

    const QString &FileName() const { return fileName; }
    bool HasEntry(const QString &name) const;
    // The whole entry; raises when it is missing, unreadable or larger than the cap, or when it would take
    // the package past its budget.
    QByteArray ReadEntry(const QString &name) const;
    // Counts bytes a reader keeps of the package against its budget (MaxOoxmlPackageBytes); raises
    // Exception naming the part once the budget is spent.
    void Spend(qint64 bytes, const QString &part) const;
    // Streams the entry in pieces (for the XML reader); raises as ReadEntry.
    using TChunkReader = std::function<qint64(char *buffer, qint64 size)>;
    void StreamEntry(const QString &name, const std::function<void(const TChunkReader &read)> &use) const;

    struct zip *Handle() const { return z; }

private:
    QString fileName;
    struct zip *z = nullptr;
    mutable qint64 spent = 0;
};

// The first eight bytes of the legacy binary (compound file) format.
bool IsCompoundFile(const QString &fileName);
// Whether the file is a zip archive with "[Content_Types].xml".
bool IsOoxmlPackage(const QString &fileName);
// A package path relative to a part's folder ("worksheets/sheet1.xml" from "xl/workbook.xml"), ".." resolved;
// an absolute target ("/xl/...") is taken from the package's root.
QString ResolvePartTarget(const QString &sourcePart, const QString &target);

// Writes the package again with the given parts put in (replaced or added, deflated) and the removed ones
// left out; every other entry is copied as it is stored (no recompression). The new package is written
// beside the file and renamed over it. Raises Exception; the file is unchanged then.
void ReplaceOoxmlParts(const QString &fileName, const std::vector<std::pair<QString, QByteArray>> &parts,
                       const QStringList &removed = {});
