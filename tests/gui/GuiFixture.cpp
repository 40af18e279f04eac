// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "gui/ApplicationBoxes.h"
#include "gui/EngineRunner.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"

#include <QCheckBox>

namespace vestrane::test {

// Copies the built program folder and the sample firmware into the temporary tree. It then clears
// the record of shown messages and turns on unattended answering, so every test starts with no
// boxes recorded and none shown on screen.
GuiFixture::GuiFixture() {
    tree.CopyIn(QStringLiteral(VESTRANE_PROGRAM_DIR "/SISDel"), QStringLiteral("program/SISDel"));
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("firmware"));
    Messages::ClearShown();
    Messages::SetUnattended(true);
    EngineRunner::SetShowDelay(50);
}

// The windows are destroyed before the record is cleared, so boxes raised while they close are
// dropped too and do not reach the next fixture.
GuiFixture::~GuiFixture() {
    m_windows.reset();
    Messages::ClearShown();
}

// Each call builds a new set of windows on the tree's program folder and only then replaces the
// previous set held in the unique pointer. windows() and TickedBoxes() need at least one call
// first.
Windows& GuiFixture::Create(FileSystem* disk) {
    m_windows = std::make_unique<Windows>(ProgramFolder(Program()), QStringLiteral(VESTRANE_PROGRAM_DIR), disk);
    return *m_windows;
}

std::set<int> GuiFixture::TickedBoxes() const {
    std::set<int> ticked;
    for (const ApplicationBox& box : ApplicationBoxes())
        if (m_windows->mainWindow->applicationBox(box.number)->isChecked()) ticked.insert(box.number);
    return ticked;
}

QStringList GuiFixture::Errors() {
    QStringList errors;
    for (const Messages::Shown& shown : Messages::ShownSoFar())
        if (shown.kind == Messages::Kind::Error) errors.append(shown.text);
    return errors;
}

// A set sorts its contents, so the order of the numbers here does not matter.
const std::set<int>& GuiFixture::SampleBoxes() {
    // FileBrowser, ZIP Manager, Quick Office, Adobe Reader, About, Converter,
    // Help, Calculator, Notes, Radio, Search.
    static const std::set<int> boxes{2, 1, 8, 7, 13, 23, 17, 34, 15, 32, 11};
    return boxes;
}

}  // namespace vestrane::test
