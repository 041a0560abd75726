#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

// A private temporary folder for one test, with the XDG configuration, data and cache folders and HOME
// moved into it; everything is restored and removed when the object goes.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    QString Root() const;                      // the private folder
    QString Path(const QString &relative) const; // a path inside it
    QString ConfigHome() const;
    QString DataHome() const;

    // Sets an environment variable for the life of this object.
    void SetEnv(const char *name, const QByteArray &value);

    // Writes a file inside the folder (creating folders) and returns its path.
    QString WriteFile(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir dir;
    std::map<QByteArray, std::optional<QByteArray>> saved;
};

// A fixture that gives each test its own TestEnvironment.
class TempEnvTest : public ::testing::Test
{
protected:
    TestEnvironment env;
};
