/*
 * Checks the two-way mapping between property numbers and names, and the storing of properties
 * with a real file. The storage tests write a set, read it back through the reading functions and
 * compare order, count and values. Raw setxattr and getxattr calls play the part of another
 * attribute on the same file, so the temporary folder must lie on a file system that takes user
 * extended attributes.
 */
#include "Platform/os/SummaryProperties.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

TEST(SummaryPropertyNames, TableAndHexNames)
{
    const std::pair<int, const char *> cases[] = {{2, "Title"}, {5, "Keywords"}, {6, "Comments"}, {12, "Create Time/Date"},
                                                  {19, "Security"}, {1, "$00000001"}, {20, "$00000014"}, {-1, "$FFFFFFFF"}};
    for (const auto &[id, name] : cases) {
        EXPECT_EQ(SummaryPropertyName(id), QString::fromLatin1(name));
        EXPECT_EQ(SummaryPropertyId(QString::fromLatin1(name)), id);
    }
    EXPECT_EQ(SummaryPropertyId(QStringLiteral("$0000000a")), -1); // not as this system writes it
    EXPECT_EQ(SummaryPropertyId(QStringLiteral("mime_type")), -1);
}

TEST(SummaryPropertySet, ReplacedWholeInIdOrderOtherAttributesKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f"));
    QFile(file).open(QIODevice::WriteOnly);
    const QByteArray path = QFile::encodeName(file);
    ASSERT_EQ(::setxattr(path.constData(), "user.mime_type", "x", 1, 0), 0);
    // Given as 6 then 2 and read back as 2 then 6: the order comes from the ids, not from the
    // caller's list.
    ASSERT_TRUE(WriteSummaryProperties(file, {{6, QStringLiteral("čć")}, {2, QStringLiteral("T")}}));
    auto props = ReadSummaryProperties(file);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].Id, 2);
    EXPECT_EQ(props[1].Value, QStringLiteral("čć"));
    ASSERT_TRUE(WriteSummaryProperties(file, {{5, QStringLiteral("k")}}));
    props = ReadSummaryProperties(file);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].Id, 5);
    char value[8];
    // getxattr returns the length of the value, here the single byte set before both writes.
    EXPECT_EQ(::getxattr(path.constData(), "user.mime_type", value, sizeof value), 1);
    QString one;
    // Writing 5 alone dropped 2 and 6, since a write replaces the whole set.
    EXPECT_FALSE(ReadSummaryProperty(file, 6, one));
    EXPECT_TRUE(ReadSummaryProperty(file, 5, one));
    EXPECT_EQ(one, "k");
    const QString longValue(3000, QLatin1Char('x'));
    ASSERT_TRUE(WriteSummaryProperties(file, {{6, longValue}}));
    EXPECT_TRUE(ReadSummaryProperty(file, 6, one));
    EXPECT_EQ(one, longValue);
}

TEST(SummaryPropertySet, LinksAreNeverTagged)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t"));
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = dir.filePath(QStringLiteral("l"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // The write must fail on the link itself and must not pass through to the target, which still
    // reads as empty.
    EXPECT_FALSE(WriteSummaryProperties(link, {{6, QStringLiteral("1")}}));
    EXPECT_TRUE(ReadSummaryProperties(target).empty());
    EXPECT_TRUE(FolderKeepsSummaryProperties(dir.path()));
    EXPECT_FALSE(FolderKeepsSummaryProperties(dir.filePath(QStringLiteral("missing"))));
}

} // namespace
