#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One running copy of the instance messaging (tools/InstanceCopy.cpp), started from a path.
class TCopy
{
public:
    explicit TCopy(const QString &program)
    {
        process.setProgram(program);
        process.start();
        started = process.waitForStarted(20000) && ReadLine() == "ready";
    }
    ~TCopy()
    {
        process.write("quit\n");
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    TCopy(const TCopy &) = delete;
    TCopy &operator=(const TCopy &) = delete;

    bool Started() const { return started; }

    // Whether the copy counted another one, and in how many milliseconds.
    std::pair<bool, int> Count()
    {
        process.write("count\n");
        const QList<QByteArray> parts = ReadLine().split(' ');
        if (parts.size() != 2)
            return {false, -1};
        return {parts[0] == "1", parts[1].toInt()};
    }

private:
    QByteArray ReadLine()
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(20000))
                return QByteArray();
        return process.readLine().trimmed();
    }

    QProcess process;
    bool started = false;
};

// The answer comes within the copy's own 100 ms; the bound here only keeps a loaded machine from failing.
constexpr int kGenerousMs = 2000;

TEST(MultipleInstances, CopiesOfOnePathCountEachOtherAndNoOthers)
{
    TestEnvironment env;
    const QString program = QStringLiteral(DV_INSTANCE_COPY_EXE);

    TCopy first(program);
    ASSERT_TRUE(first.Started());
    auto [alone, aloneMs] = first.Count();
    EXPECT_FALSE(alone) << "a lone copy does not count itself, nor this test, started from another path";
    EXPECT_GE(aloneMs, 0);
    EXPECT_LT(aloneMs, kGenerousMs);

    TCopy second(program);
    ASSERT_TRUE(second.Started());
    for (TCopy *copy : {&first, &second}) {
        auto [others, ms] = copy->Count();
        EXPECT_TRUE(others);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, kGenerousMs);
    }

    // The same program installed elsewhere is another program.
    const QString elsewhere = env.Path(QStringLiteral("other/dv_instance_copy"));
    QDir().mkpath(env.Path(QStringLiteral("other")));
    ASSERT_TRUE(QFile::copy(program, elsewhere));
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TCopy other(elsewhere);
    ASSERT_TRUE(other.Started());
    auto [counted, otherMs] = other.Count();
    EXPECT_FALSE(counted);
    EXPECT_LT(otherMs, kGenerousMs);
}

} // namespace
