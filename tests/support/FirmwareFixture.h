// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace vestrane::test {

/// A program folder "prog" and a firmware folder "fw" in a temporary tree,
/// on the real disk; each test writes the lists and files it needs.
class FirmwareFixture : public ::testing::Test {
protected:
    FirmwareFixture() : program(tree.Path(QStringLiteral("prog"))), firmware(tree.Path(QStringLiteral("fw"))) {}

    /// The applications `applications` (list base names) and the user lists
    /// `userLists` ticked.
    static Selection Ticked(std::initializer_list<QStringView> applications, QStringList userLists = {}) {
        Selection selection;
        for (QStringView base : applications) selection.ticks.Set(base, true);
        selection.userLists = std::move(userLists);
        return selection;
    }

    TempTree tree;
    ProgramFolder program;
    RealFileSystem disk;
    QString firmware;
};

}  // namespace vestrane::test
