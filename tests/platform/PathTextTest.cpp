// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathText.h"

#include <gtest/gtest.h>

namespace vestrane {
namespace {

// JoinListLine glues the folder and the list line together as they are, so the list's backslashes
// survive the join. Only ToNativePath turns them into slashes, and an empty line leaves the folder
// unchanged.
TEST(PathTextTest, JoinsByConcatenationAndConvertsSeparatorsAtTheDisk) {
    EXPECT_EQ(JoinListLine(QStringLiteral("/fw"), QStringLiteral("\\sys\\bin\\a.exe")),
              QStringLiteral("/fw\\sys\\bin\\a.exe"));
    EXPECT_EQ(JoinListLine(QStringLiteral("/fw"), QString()), QStringLiteral("/fw"));
    EXPECT_EQ(ToNativePath(QStringLiteral("/fw\\sys\\bin\\a.exe")), QStringLiteral("/fw/sys/bin/a.exe"));
    EXPECT_EQ(DirectoryPart(QStringLiteral("\\sys\\bin\\a.exe")), QStringLiteral("\\sys\\bin"));
    // A file directly under the root keeps the lone backslash as its directory part rather than an
    // empty string.
    EXPECT_EQ(DirectoryPart(QStringLiteral("\\a.exe")), QStringLiteral("\\"));
}

}  // namespace
}  // namespace vestrane
