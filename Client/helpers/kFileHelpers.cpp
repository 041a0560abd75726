/*
 * Finds, deletes and names files on disk, and turns versions, failures and row versions into text.
 * The version functions work in layers: ReadFileVersion searches a file for the marker, ParseBlock
 * reads the strings behind it, ParseVersion splits the wanted one into four numbers, and the text
 * functions format these or give "0". VersionInfoBlock writes the same layout, so a change to it
 * must be made on both sides. A file search turns its mask into one pattern and walks the folders
 * with it. Nothing is kept between calls.
 */
#include "Client/helpers/kFileHelpers.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Platform/data/DB.h"
#include "Platform/rtl/Variant.h"
#include "Platform/rtl/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Files bigger than this are searched for a version block only in their first part.
constexpr qint64 MaxVersionScan = 256LL * 1024 * 1024;

// The lengths are spelled out because both pieces hold a zero byte, where a plain C string would
// end; 11 and 6 bytes make a marker of 17.
QByteArray VersionMarker()
{
    // Built at run time so that this program's own bytes hold no marker.
    QByteArray m("\0DV-VERSION", 11);
    m += QByteArray("-INFO\0", 6);
    return m;
}

// Takes exactly four numbers from 0 to 65535: "1.2.3" and "1.2.3.70000" are refused. The parts are
// filled while reading, so they count only when the result is true.
bool ParseVersion(const QString &text, quint16 parts[4])
{
    const QStringList p = text.split(QLatin1Char('.'));
    if (p.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = p[i].toUInt(&ok);
        if (!ok || v > 0xFFFF)
            return false;
        parts[i] = quint16(v);
    }
    return true;
}

// The fields after one marker; false when they do not read.
bool ParseBlock(const QByteArray &data, qsizetype from, QString &fileVersion, QString &productVersion)
{
    qsizetype pos = from;
    for (int field = 0; field < 4 && pos < data.size(); ++field) {
        const qsizetype end = data.indexOf('\0', pos);
        // The limit of 64 bytes per string keeps a block small: 17 bytes of marker, at most three
        // strings with their zeros (195) and the closing zero make 213, within the 256 that
        // ReadFileVersion keeps together.
        if (end < 0 || end - pos > 64)
            return false;
        // An empty string closes the block, which counts once at least one of the two versions was
        // read.
        if (end == pos)
            return !fileVersion.isEmpty() || !productVersion.isEmpty();
        const QString item = QString::fromLatin1(data.mid(pos, end - pos));
        if (item.startsWith(QLatin1String("FileVersion=")))
            fileVersion = item.mid(12);
        else if (item.startsWith(QLatin1String("ProductVersion=")))
            productVersion = item.mid(15);
        else
            return false;
        pos = end + 1;
    }
    return false;
}

QString Digits(const quint16 parts[4])
{
    QString out;
    for (int i = 0; i < 4; ++i)
        out += QStringLiteral("%1").arg(parts[i] % 1000, 3, 10, QLatin1Char('0'));
    return out;
}

QString Dotted(const quint16 parts[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

// The pattern is anchored at both ends, so a mask must fit the whole name; characters other than
// '*' and '?' are escaped. For "abc.*" the last four characters of the pattern, "\..*", give way
// to an optional group, and both "abc" and "abc.txt" match.
QRegularExpression MaskPattern(const QString &mask)
{
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return QRegularExpression(QStringLiteral("^.*$"));
    QString rx;
    for (QChar c : mask) {
        if (c == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // "*." at the end also takes names without an extension: masks from the server count on it.
    if (mask.endsWith(QLatin1String(".*")))
        rx = rx.left(rx.size() - 4) + QStringLiteral("(\\..*)?");
    return QRegularExpression(QLatin1Char('^') + rx + QLatin1Char('$'), QRegularExpression::CaseInsensitiveOption);
}

// An absolute entry is read as it stands, any other as a name inside folder.
QDateTime WriteTime(const QString &folder, const QString &entry)
{
    const QFileInfo fi(QDir::isAbsolutePath(entry) ? entry : folder + entry);
    return fi.lastModified();
}

void FindIn(QString folder, const QRegularExpression &rx, QStringList &list, TFindFilesOptions options)
{
    // Nested calls of a recursive search share the list; emptying it there would drop what the
    // outer folders found.
    if (!(options & (ffAppend | ffRecursive)))
        list.clear();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QDir dir(folder);
    const QDir::Filters kinds = (options & ffFoldersOnly) ? QDir::Dirs : QDir::Files;
    const QFileInfoList entries = dir.entryInfoList(kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : entries) {
        if (!rx.match(fi.fileName()).hasMatch())
            continue;
        if ((options & ffSkipEmpty) && !(options & ffFoldersOnly) && fi.size() == 0)
            continue;
        const QString name = (options & (ffRecursive | ffFullPaths)) ? folder + fi.fileName() : fi.fileName();
        if (!(options & ffSortByDate)) {
            list.append(name);
            continue;
        }
        const QDateTime t = fi.lastModified();
        // Goes past the entries that are as old or older, which relies on the list being in date
        // order already. With entries of 10:00 and 12:00 a file of 11:00 lands at index 1; files
        // of equal time stay in the order found.
        int at = 0;
        while (at < list.size() && WriteTime(folder, list[at]) <= t)
            ++at;
        list.insert(at, name);
    }
    if (options & ffRecursive) {
        const QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Name | QDir::IgnoreCase);
        // Subfolders are entered whether or not their own names fit the mask. Links are passed
        // over, so a link back to an outer folder cannot make the search endless.
        for (const QFileInfo &sub : subs)
            if (!sub.isSymLink())
                FindIn(folder + sub.fileName(), rx, list, options & ~(ffSkipEmpty | ffAppend));
    }
}

} // namespace

bool DeleteFolderTree(const QString &folder)
{
    const QFileInfo fi(folder);
    // An empty text is refused before QDir sees it, which would take it for the current folder.
    if (folder.isEmpty() || !fi.exists())
        return false;
    // A link is removed itself and its target stays. A path that names a plain file deletes that
    // file.
    if (fi.isSymLink() || !fi.isDir())
        return QFile::remove(folder);
    return QDir(folder).removeRecursively();
}

QByteArray VersionInfoBlock(const QString &fileVersion, const QString &productVersion)
{
    QByteArray b = VersionMarker();
    b += "FileVersion=" + fileVersion.toLatin1() + '\0';
    b += "ProductVersion=" + productVersion.toLatin1() + '\0';
    b += '\0';
    return b;
}

// Reads the file in chunks of 1 MiB and searches a window made of the new chunk and the tail of
// the one before. A block that does not parse, or lacks the wanted version, is passed over and the
// search goes on. Use parts only when the result is true.
bool ReadFileVersion(const QString &fileName, bool product, quint16 parts[4])
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray marker = VersionMarker();
    const qint64 chunk = 1 << 20;
    const qint64 keep = 256; // a block may straddle two chunks
    QByteArray window;
    qint64 read = 0;
    while (read < MaxVersionScan) {
        const QByteArray more = f.read(chunk);
        if (more.isEmpty())
            break;
        read += more.size();
        window += more;
        qsizetype at = 0;
        while ((at = window.indexOf(marker, at)) >= 0) {
            QString fileVersion, productVersion;
            // With fewer than 256 bytes behind the marker the block may be cut off. The tail kept
            // below still holds the marker, so the next round finds it again with more data; at
            // the end of the file it is parsed as it is.
            if (window.size() - at < keep && !f.atEnd())
                break; // read on and look at it whole
            if (ParseBlock(window, at + marker.size(), fileVersion, productVersion)
                && ParseVersion(product ? productVersion : fileVersion, parts))
                return true;
            // One byte further, or the same marker would be found again without end.
            ++at;
        }
        // The tail also saves a marker that is itself split between two chunks.
        if (window.size() > keep)
            window = window.right(keep);
    }
    return false;
}

QString FileVersionDigits(const QString &fileName)
{
    quint16 p[4];
    return ReadFileVersion(fileName, false, p) ? Digits(p) : QStringLiteral("0");
}

QString ProductVersionDigits(const QString &fileName)
{
    quint16 p[4];
    return ReadFileVersion(fileName, true, p) ? Digits(p) : QStringLiteral("0");
}

QString FileVersionText(const QString &fileName)
{
    quint16 p[4];
    return ReadFileVersion(fileName, false, p) ? Dotted(p) : QStringLiteral("0");
}

QString ProductVersionText(const QString &fileName)
{
    quint16 p[4];
    return ReadFileVersion(fileName, true, p) ? Dotted(p) : QStringLiteral("0");
}

// A missing file gives "!", and "!_-1" with the size.
QString FileStampText(const QString &fileName, bool withSize)
{
    const QFileInfo fi(fileName);
    QString out = fi.exists() ? fi.lastModified().toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss")) : QStringLiteral("!");
    if (withSize)
        out += QLatin1Char('_') + QString::number(fi.exists() ? fi.size() : -1);
    return out;
}

QString DetailComponentName(int a, int b) { return QStringLiteral("Detail_%1_%2").arg(a).arg(b); }

QString GetSystemFolder() { return QStringLiteral("/usr/bin/"); }

QString SafeFileName(const QString &text, bool replaceBackslash)
{
    QString out = text;
    for (QChar &c : out)
        if (QStringLiteral("\"*/:<>?|").contains(c) || (replaceBackslash && c == QLatin1Char('\\')))
            c = QLatin1Char('_');
    return out;
}

// "a.b,c" becomes "ab_c". Different texts can give the same result, as "a.b" and "ab" do.
QString MakeSafeIdentifier(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char('.') || c == QLatin1Char('\\'))
            continue;
        out += c == QLatin1Char(',') ? QLatin1Char('_') : c;
    }
    return out;
}

QString RowVersionToText(const Variant &value)
{
    // The bytes are shifted in as unsigned, the first one ending up highest: 0,0,0,0,0,0,1,2 gives
    // 258. The mask takes the low eight bits of each element, so a negative one cannot spill into
    // the others. A first byte of 0x80 or more sets the sign and gives "Undef.".
    if (VarIsArray(value) && VarArrayDimCount(value) == 1 && value.ElementCount() == 8) {
        qint64 n = 0;
        for (qsizetype i = 0; i < 8; ++i)
            n = qint64((quint64(n) << 8) | (quint64(value.ElementAt(i).ToInt()) & 0xFF));
        return n < 0 ? QStringLiteral("Undef.") : QString::number(n);
    }
    return VarToStr(value);
}

// The mask is compiled once here and serves every folder of the search.
void FindFiles(const QString &folder, const QString &mask, QStringList &list, TFindFilesOptions options)
{
    FindIn(folder, MaskPattern(mask), list, options);
}

QString FileFailureText(const std::exception &e)
{
    // The kinds with a text of their own are tested before the general Exception, whose message is
    // passed on unchanged. What remains has its what() read as UTF-8.
    if (const auto *write = dynamic_cast<const EFileWrite *>(&e)) {
        if (write->DiskFull)
            return LocalizeText(kDiskFullTextId,
                                QStringLiteral("Datoteke \"%s1%\" ni bilo mogoče zapisati: na disku ni več prostora."),
                                {write->FileName});
        return LocalizeText(kFileWriteFailedTextId, QStringLiteral("Datoteke \"%s1%\" ni bilo mogoče zapisati: %s2%"),
                            {write->FileName, write->Reason});
    }
    // The reader's account of a damaged packet is for the log; the user reads that the packet was bad.
    if (dynamic_cast<const EDataPacketError *>(&e))
        return LocalizeText(kInvalidDataPacketTextId, QStringLiteral("Neveljaven paket podatkov"));
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

bool RemoveFolderIfEmpty(const QString &folder)
{
    QDir dir(folder);
    // A missing folder counts as removed.
    if (!dir.exists())
        return true;
    bool empty = true;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // The recursive call stands before "&& empty" so that it runs even when something was
        // already found; the other way round, later empty subfolders would stay. A link counts as
        // content and is not entered.
        if (entry.isDir() && !entry.isSymLink())
            empty = RemoveFolderIfEmpty(entry.filePath()) && empty;
        else
            empty = false;
    }
    // rmdir refuses a folder that is not empty: whatever came in meanwhile stays.
    return empty && dir.rmdir(dir.absolutePath());
}
