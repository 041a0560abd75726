#include "Platform/rtl/AnsiText.h"

#include <gtest/gtest.h>

TEST(AnsiText, SlovenianLettersAndRoundTrip)
{
    EXPECT_EQ(ToAnsi(QStringLiteral("čšžČŠŽ€")), QByteArray("\xE8\x9A\x9E\xC8\x8A\x8E\x80"));
    EXPECT_EQ(FromAnsi(QByteArray("\xE8\x9A\x9E\xC8\x8A\x8E\x80")), QStringLiteral("čšžČŠŽ€"));
    EXPECT_EQ(ToAnsi(QStringLiteral("a漢b")), QByteArray("a?b"));
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}
