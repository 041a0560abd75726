/*
 * Keeps document properties such as title and comments in a file's user extended attributes.
 * SummaryPropertyName and SummaryPropertyId translate between ids and attribute names and must
 * stay in step, because listing and replacing decide by them which attributes belong to the set.
 * Reads use system calls that do not follow a final link, and writes go through one descriptor.
 * The simulateNone switch is shared by the calls that touch files; the name translation ignores
 * it.
 */
#include "Platform/os/SummaryProperties.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::atomic<bool> simulateNone{false};

// The position decides the id: "Title" at index 0 is id 2, "Security" at index 17 is id 19.
// Reordering or inserting would give attributes already stored on files another id.
const char *const Names[] = {"Title", "Subject", "Author", "Keywords", "Comments", "Template", "Last Saved By",
                             "Revision Number", "Total Editing Time", "Last Printed", "Create Time/Date",
                             "Last Saved Time/Date", "Number of Pages", "Number of Words",
                             "Number of Characters", "Thumbnail", "Creating Application", "Security"};
constexpr int FirstNamedId = 2;
constexpr int NamedCount = int(sizeof Names / sizeof Names[0]);

QByteArray AttributeName(int id) { return "user." + SummaryPropertyName(id).toUtf8(); }

// The attribute names of the file, as the file system lists them.
std::vector<QByteArray> ListAttributes(const QByteArray &path)
{
    std::vector<QByteArray> names;
    // A null buffer only asks for the length. If the list grows before the second call, that call
    // fails and the result is empty; if it shrinks, left(size) cuts the unused end.
    ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
    if (size <= 0)
        return names;
    QByteArray buffer(size, '\0');
    size = ::llistxattr(path.constData(), buffer.data(), size_t(buffer.size()));
    if (size <= 0)
        return names;
    for (const QByteArray &name : buffer.left(size).split('\0'))
        if (!name.isEmpty())
            names.push_back(name);
    return names;
}

bool ReadAttribute(const QByteArray &path, const QByteArray &name, QString &value)
{
    // Values up to 512 bytes take one system call and no allocation. ERANGE means a longer value;
    // any other error, such as a missing attribute, ends the read. A zero-length attribute counts
    // as found, with an empty value.
    char small[512];
    ssize_t size = ::lgetxattr(path.constData(), name.constData(), small, sizeof small);
    if (size >= 0) {
        value = QString::fromUtf8(small, int(size));
        return true;
    }
    if (errno != ERANGE)
        return false;
    size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
    if (size < 0)
        return false;
    QByteArray buffer(size, '\0');
    size = ::lgetxattr(path.constData(), name.constData(), buffer.data(), size_t(buffer.size()));
    if (size < 0)
        return false;
    value = QString::fromUtf8(buffer.constData(), int(size));
    return true;
}

// The property id of an attribute name, or -1 for an attribute that is no summary property.
int IdOfAttribute(const QByteArray &name)
{
    if (!name.startsWith("user."))
        return -1;
    return SummaryPropertyId(QString::fromUtf8(name.mid(5)));
}

} // namespace

QString SummaryPropertyName(int id)
{
    if (id >= FirstNamedId && id < FirstNamedId + NamedCount)
        return QString::fromLatin1(Names[id - FirstNamedId]);
    // Id 20, the first past the table, becomes "$00000014".
    return QLatin1Char('$') + QStringLiteral("%1").arg(quint32(id), 8, 16, QLatin1Char('0')).toUpper();
}

int SummaryPropertyId(const QString &name)
{
    for (int i = 0; i < NamedCount; ++i)
        if (name == QLatin1String(Names[i]))
            return FirstNamedId + i;
    if (name.size() == 9 && name.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const QString hex = name.mid(1);
        const uint id = hex.toUInt(&ok, 16);
        // Accepts just the spelling SummaryPropertyName produces: "$00000002" is refused because
        // id 2 is "Title", and lower-case digits are refused too. Otherwise two attributes could
        // claim one id.
        if (ok && hex == hex.toUpper() && SummaryPropertyName(int(id)) == name)
            return int(id);
    }
    return -1;
}

std::vector<TSummaryProperty> ReadSummaryProperties(const QString &fileName)
{
    std::vector<TSummaryProperty> result;
    if (simulateNone)
        return result;
    const QByteArray path = QFile::encodeName(fileName);
    for (const QByteArray &name : ListAttributes(path)) {
        const int id = IdOfAttribute(name);
        TSummaryProperty p;
        if (id >= 0 && ReadAttribute(path, name, p.Value)) {
            p.Id = id;
            result.push_back(p);
        }
    }
    std::sort(result.begin(), result.end(), [](const auto &a, const auto &b) { return uint(a.Id) < uint(b.Id); });
    return result;
}

bool ReadSummaryProperty(const QString &fileName, int id, QString &value)
{
    return ReadSummaryProperty(QFile::encodeName(fileName), id, value);
}

bool ReadSummaryProperty(const QByteArray &encodedPath, int id, QString &value)
{
    if (simulateNone)
        return false;
    return ReadAttribute(encodedPath, AttributeName(id), value);
}

bool WriteSummaryProperties(const QString &fileName, const std::vector<TSummaryProperty> &properties)
{
    if (simulateNone)
        return false;
    const QByteArray path = QFile::encodeName(fileName);
    // A link is never tagged: the attributes would land on the link or, for some calls, on its target.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    // Old properties go first; attributes whose names are no property stay. After a failed removal
    // the others are still tried but nothing is set, and what was removed is not put back.
    for (const QByteArray &name : ListAttributes(path))
        if (IdOfAttribute(name) >= 0 && ::fremovexattr(fd, name.constData()) != 0)
            ok = false;
    for (const TSummaryProperty &p : properties) {
        const QByteArray value = p.Value.toUtf8();
        // Flag 0 creates or replaces, so of several entries with the same id the last one wins.
        if (ok && ::fsetxattr(fd, AttributeName(p.Id).constData(), value.constData(), size_t(value.size()), 0) != 0)
            ok = false;
    }
    ::close(fd);
    return ok;
}

bool FolderKeepsSummaryProperties(const QString &folder)
{
    if (simulateNone)
        return false;
    QByteArray pattern = QFile::encodeName(folder);
    if (!pattern.endsWith('/'))
        pattern += '/';
    pattern += ".dv-probe-XXXXXX";
    // mkstemp writes the chosen name into pattern, which unlink needs afterwards. A folder where
    // no file can be created also answers false.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    const bool ok = ::fsetxattr(fd, "user.Comments", "1", 1, 0) == 0;
    ::close(fd);
    ::unlink(pattern.constData());
    return ok;
}

void SimulateNoSummaryProperties(bool on) { simulateNone = on; }
