/*
 * Redirects the process environment into a temporary folder and undoes that on destruction. The
 * constructor and later callers change variables through SetEnv, which fills the saved map that
 * the destructor replays. The environment belongs to the whole process, so objects with
 * overlapping lives must go in reverse order of creation.
 */
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TestEnvironment::TestEnvironment()
    : dir(QDir::tempPath() + QStringLiteral("/dvtest-XXXXXX"))
{
    // Checked before the first SetEnv: a constructor that throws never runs its destructor, so
    // variables changed earlier would stay changed.
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary test folder");
    for (const char *sub : {"config", "data", "cache", "home", "tmp"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    SetEnv("XDG_CONFIG_HOME", QFile::encodeName(Path(QStringLiteral("config"))));
    SetEnv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("data"))));
    SetEnv("XDG_CACHE_HOME", QFile::encodeName(Path(QStringLiteral("cache"))));
    SetEnv("HOME", QFile::encodeName(Path(QStringLiteral("home"))));
    // Session folders under <temp>/_Sorvel are purged at log-in: tests running side by side each get their own.
    SetEnv("TMPDIR", QFile::encodeName(Path(QStringLiteral("tmp"))));
}

TestEnvironment::~TestEnvironment()
{
    // Runs before the dir member is destroyed, so the variables are restored while the folder
    // still exists. An empty optional marks a variable that was unset, as distinct from one set to
    // an empty value.
    for (const auto &[name, value] : saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TestEnvironment::Root() const { return dir.path(); }

QString TestEnvironment::Path(const QString &relative) const { return dir.filePath(relative); }

QString TestEnvironment::ConfigHome() const { return Path(QStringLiteral("config")); }

QString TestEnvironment::DataHome() const { return Path(QStringLiteral("data")); }

void TestEnvironment::SetEnv(const char *name, const QByteArray &value)
{
    // Only the first call for a name records the old value: with HOME at /a, setting /b and then
    // /c still restores /a.
    if (!saved.count(name))
        saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    qputenv(name, value);
}

QString TestEnvironment::WriteFile(const QString &relative, const QByteArray &content) const
{
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
    return path;
}
