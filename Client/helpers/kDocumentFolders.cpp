#include "Client/helpers/kDocumentFolders.h"

#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Platform/os/SummaryProperties.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int CommentsId = 6;
constexpr int KeywordsId = 5;

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A property's value as the summary text shows it: up to the first blank or line break.
QString FirstWord(const QString &value)
{
    int end = 0;
    while (end < value.size() && value[end] != QLatin1Char(' ') && value[end] != QLatin1Char('\r') &&
           value[end] != QLatin1Char('\n'))
        ++end;
    return value.left(end).trimmed();
}

QString TagOf(const QString &fileName, int id)
{
    QString value;
    return ReadSummaryProperty(fileName, id, value) ? FirstWord(value) : QString();
}

bool IsLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsNetworkPath(const QString &path)
{
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//")) ||
           path.startsWith(QLatin1String("\\/")) || path.startsWith(QLatin1String("/\\"));
}

// A drive path, a network path or a path from the root.
bool IsRootedPath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return true;
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter();
}

bool HasParentLevel(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.split(QLatin1Char('/')).contains(QLatin1String(".."));
}

// The three parts of a tag "Keywords§Prefix//Id". A part that is missing is empty.
struct TDocumentTag
{
    QString Keywords, Prefix, Id;
};

TDocumentTag ParseTag(const QString &tag)
{
    TDocumentTag t;
    QString rest = tag;
    const int section = rest.indexOf(QChar(0x00A7));
    if (section >= 0) {
        t.Keywords = rest.left(section);
        rest = rest.mid(section + 1);
    }
    const int slashes = rest.indexOf(QLatin1String("//"));
    t.Prefix = slashes >= 0 ? rest.left(slashes) : rest;
    t.Id = slashes >= 0 ? rest.mid(slashes + 2) : QString();
    return t;
}

struct TTargetPath
{
    QString Folder; // ending in "/"
    QString FileName;
    QString Full() const { return Folder + FileName; }
};

// The entry's file under the folder, its levels created; a path that would leave the folder raises.
TTargetPath EntryTarget(const QString &folder, const QString &relativePath)
{
    if (IsRootedPath(relativePath) || HasParentLevel(relativePath))
        throw Exception(QStringLiteral("The path \"%1\" does not lie inside the document folder.").arg(relativePath));
    QString p = relativePath;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    TTargetPath t;
    t.FileName = p.mid(slash + 1);
    if (t.FileName.isEmpty() || t.FileName == QLatin1String("."))
        throw Exception(QStringLiteral("The path \"%1\" names no file.").arg(relativePath));
    t.Folder = ForcePathUnder(folder, slash >= 0 ? p.left(slash + 1) : QString(), false);
    if (!t.Folder.endsWith(QLatin1Char('/')))
        t.Folder += QLatin1Char('/');
    return t;
}

// Gives the file its write bits back (a synchronised file is read-only); a link is left alone.
void MakeWritable(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        (void)::fchmod(fd, st.st_mode | S_IWUSR);
    ::close(fd);
}

bool DeleteDocumentFile(const QString &path)
{
    MakeWritable(path);
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// Writes the bytes, tags the file and leaves it read-only. A link at the path is never written through.
void WriteDocumentFile(const QString &path, const QByteArray &bytes, const QString &id, const QString &keywords)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Exception(SystemError(errno));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            throw Exception(SystemError(error));
        }
        done += n;
    }
    WriteSummaryProperties(path, {{CommentsId, DigitsOnly(id)}, {KeywordsId, keywords}});
    struct stat st;
    if (::fstat(fd, &st) == 0)
        (void)::fchmod(fd, st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    if (::close(fd) != 0)
        throw Exception(SystemError(errno));
}

void DeleteEntry(const QString &folder, const QString &entry)
{
    const int bar = entry.indexOf(QLatin1Char('|'));
    const TDocumentTag tag = ParseTag(entry.left(bar));
    const QString relativePath = bar >= 0 ? entry.mid(bar + 1) : QString();
    const TTargetPath target = EntryTarget(folder, relativePath);
    if (!DeleteDocumentFile(target.Full()) && !DeleteDocumentFile(target.Folder + tag.Prefix + QLatin1Char('_') + target.FileName)) {
        QStringList files;
        FindFiles(folder, target.FileName, files, ffFullPaths | ffRecursive);
        for (const QString &file : files)
            if (QFileInfo(file).fileName() == target.FileName && TagOf(file, CommentsId) == tag.Id) {
                DeleteDocumentFile(file);
                break;
            }
    }
    // Only an empty folder goes; one still holding files stays, which is fine.
    if (QDir(target.Folder) != QDir(folder))
        QDir().rmdir(target.Folder);
}

// Every folder below the folder, each level before the levels inside it.
QStringList FoldersBreadthFirst(const QString &folder)
{
    QStringList result;
    QStringList level{folder};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &f : level)
            for (const QFileInfo &info : QDir(f).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
                if (!info.isSymLink())
                    next << info.filePath();
        result << next;
        level = next;
    }
    return result;
}

// Read in place: the content of an entry is most of the package, and the entries are many.
void WriteEntry(const QString &folder, QStringView entry, QString &errors)
{
    const qsizetype first = entry.indexOf(QLatin1Char('|'));
    const qsizetype last = entry.lastIndexOf(QLatin1Char('|'));
    const QString relativePath = (first >= 0 ? entry.left(first) : entry).toString();
    const TDocumentTag tag = ParseTag(first >= 0 && last > first ? entry.mid(first + 1, last - first - 1).toString() : QString());
    const QByteArray content = last >= 0 ? entry.mid(last + 1).toLatin1() : QByteArray();
    QByteArray bytes;
    if (!TryBase64Decode(content, bytes))
        throw Exception(QStringLiteral("The content of \"%1\" is not Base64.").arg(relativePath));
    const TTargetPath target = EntryTarget(folder, relativePath);
    QString path = target.Full();
    try {
        if (IsLink(path))
            throw Exception(QStringLiteral("The file is a symbolic link."));
        if (QFileInfo::exists(path)) {
            if (TagOf(path, KeywordsId) != tag.Keywords)
                path = target.Folder + tag.Prefix + QLatin1Char('_') + target.FileName;
            MakeWritable(path);
        }
        WriteDocumentFile(path, bytes, tag.Id, tag.Keywords);
    } catch (const Exception &e) {
        errors += QStringLiteral("Napaka pri zapisovanju datoteke \"") + path + QStringLiteral("\" :") + e.Message() +
                  QStringLiteral("\r\n");
    }
}

// The files of the folder and its subfolders in the order of the file search (each folder's files by
// name ignoring case, then its subfolders the same way; links are not followed), as encoded paths.
void CollectFiles(const QByteArray &folder, std::vector<QByteArray> &files)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    std::vector<std::pair<QString, QByteArray>> names, folders;
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const QByteArray path = folder + '/' + e->d_name;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            type = ::lstat(path.constData(), &st) != 0 ? DT_UNKNOWN : S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG)
            names.emplace_back(QFile::decodeName(e->d_name), path);
        else if (type == DT_DIR)
            folders.emplace_back(QFile::decodeName(e->d_name), path);
    }
    ::closedir(dir);
    const auto byName = [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; };
    std::sort(names.begin(), names.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    for (auto &n : names)
        files.push_back(std::move(n.second));
    for (const auto &f : folders)
        CollectFiles(f.second, files);
}

} // namespace

QString SummaryPropertiesText(const QString &fileName)
{
    QString text;
    for (const TSummaryProperty &p : ReadSummaryProperties(fileName))
        text += SummaryPropertyName(p.Id) + QLatin1Char(' ') + p.Value + QLatin1Char('\r');
    return text;
}

void WriteSummaryTags(const QString &fileName, const QString &comments, const QString &keywords)
{
    // A file system without user attributes leaves the file untagged; nothing more is lost.
    WriteSummaryProperties(fileName, {{CommentsId, comments}, {KeywordsId, keywords}});
}

QString SummaryTagValue(const QString &propertiesText, const QString &name)
{
    const int at = propertiesText.indexOf(name);
    return at < 0 ? QString() : FirstWord(propertiesText.mid(at + 9));
}

QString CommentsTag(const QString &fileName) { return TagOf(fileName, CommentsId); }

QString FolderCommentIds(const QString &folder)
{
    std::vector<QByteArray> files;
    QByteArray root = QFile::encodeName(folder);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    CollectFiles(root, files);
    QString result;
    QString value;
    for (const QByteArray &file : files) {
        if (!ReadSummaryProperty(file, CommentsId, value))
            continue;
        const QString id = DigitsOnly(FirstWord(value));
        if (id.isEmpty())
            continue;
        if (!result.isEmpty())
            result += QLatin1Char(',');
        result += id;
    }
    return result;
}

QString ForcePathUnder(const QString &base, const QString &path, bool rooted)
{
    QString rest = path;
    QString result;
    if (rooted) {
        if (IsNetworkPath(rest))
            throw Exception(QStringLiteral("Network paths are not available here: \"%1\".").arg(path));
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!rest.startsWith(QLatin1Char('/')))
            rest = QDir::currentPath() + QLatin1Char('/') + rest;
        result = QStringLiteral("/");
        rest = rest.mid(1);
    } else {
        if (IsRootedPath(rest) || HasParentLevel(rest))
            throw Exception(QStringLiteral("The path \"%1\" does not lie under \"%2\".").arg(path, base));
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        result = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    }
    while (!rest.isEmpty()) {
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString level = slash >= 0 ? rest.left(slash + 1) : rest;
        rest = slash >= 0 ? rest.mid(slash + 1) : QString();
        if (level == QLatin1String("/") || level == QLatin1String("./") || level == QLatin1String("."))
            continue;
        if (level == QLatin1String("../") || level == QLatin1String(".."))
            throw Exception(QStringLiteral("The path \"%1\" holds a \"..\" level.").arg(path));
        result += level;
        // Levels under the base come from the server: a link planted there would lead the files elsewhere.
        if (!rooted && IsLink(result.endsWith(QLatin1Char('/')) ? result.chopped(1) : result))
            throw Exception(QStringLiteral("The folder \"%1\" is a symbolic link.").arg(result));
        if (QFileInfo(result).isDir())
            continue;
        if (::mkdir(QFile::encodeName(result).constData(), 0755) != 0 && !(errno == EEXIST && QFileInfo(result).isDir()))
            throw Exception((errno == EEXIST ? QStringLiteral("Not a folder") : SystemError(errno)) + QStringLiteral(": ") + result);
    }
    return result;
}

// The package: an optional delete list, "$", then the write list (no "$": a write list only). Entries
// are separated by "#". A tag is Keywords "§" Prefix "//" Id; a delete entry is Tag "|" RelativePath,
// a write entry RelativePath "|" Tag "|" Base64 content. A file whose local copy has another version
// key is written under the alternative name Prefix "_" FileName beside it.
void SyncDocumentFolder(const QString &package, const QString &folder, QString &errors)
{
    errors.clear();
    const QString root = ForcePathUnder(QString(), folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'), true);
    const qsizetype dollar = package.indexOf(QLatin1Char('$'));
    const QString deleteList = dollar >= 0 ? package.left(dollar) : QString();
    const QStringView writeList = dollar >= 0 ? QStringView(package).mid(dollar + 1) : QStringView(package);
    for (const QString &entry : deleteList.split(QLatin1Char('#'), Qt::SkipEmptyParts))
        DeleteEntry(root, entry);
    for (const QString &sub : FoldersBreadthFirst(root))
        QDir().rmdir(sub);
    for (const QStringView entry : writeList.tokenize(QLatin1Char('#'), Qt::SkipEmptyParts))
        WriteEntry(root, entry, errors);
}

bool DriveSupportsAcls(const QString &folder) { return FolderKeepsSummaryProperties(folder); }

bool IsFolderWritable(const QString &folder)
{
    const QString path = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + QStringLiteral("chk.tmp");
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.constData());
    return true;
}
