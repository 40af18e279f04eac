// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/Windows.h"
#include "support/TempTree.h"

#include <QStringList>

#include <memory>
#include <set>

namespace vestrane::test {

/// A program folder with the shipped lists and a copy of the sample firmware
/// in a temporary tree, and the six windows started on it. Message boxes are
/// answered without showing (Ok unless a test queues answers) and recorded.
class GuiFixture {
public:
    GuiFixture();
    ~GuiFixture();

    /// Creates the windows (the start-up's creation steps), not yet shown,
    /// on `disk` (the real one when null; it must outlive the fixture).
    Windows& Create(FileSystem* disk = nullptr);
    Windows& windows() { return *m_windows; }

    QString Program() const { return tree.Path(QStringLiteral("program")); }
    QString Firmware() const { return tree.Path(QStringLiteral("firmware")); }

    /// The boxes ticked on the main window.
    std::set<int> TickedBoxes() const;
    /// The texts of the error boxes shown so far.
    static QStringList Errors();

    /// The boxes detection ticks on the sample firmware.
    static const std::set<int>& SampleBoxes();

    TempTree tree;

private:
    std::unique_ptr<Windows> m_windows;
};

}  // namespace vestrane::test
