// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "app/EngineRunner.h"
#include "app/Messages.h"
#include "app/TForm1.h"
#include "engine/Catalogue.h"

#include <QCheckBox>

namespace vestrane::test {

// Copies the catalogue lists from the built program folder and the example firmware into the
// fixture's tree. It then empties the record of shown messages, so each test sees only its own.
GuiFixture::GuiFixture() {
    tree.CopyIn(QStringLiteral(VESTRANE_PROGRAM_DIR "/SISDel"), QStringLiteral("program/SISDel"));
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("firmware"));
    Messages::ClearShown();
    Messages::SetUnattended(true);
    EngineRunner::SetShowDelay(50);
}

GuiFixture::~GuiFixture() {
    // The forms go first, so any message they show while closing is cleared with the rest.
    forms_.reset();
    Messages::ClearShown();
}

Forms& GuiFixture::Create() {
    // Uses the portable layout in Program(), so data and config.ini lie beside the program. The
    // reference is valid until the next Create() or the fixture's end.
    forms_ = std::make_unique<Forms>(ProgramFolder(Program()), QStringLiteral(VESTRANE_PROGRAM_DIR));
    return *forms_;
}

std::set<int> GuiFixture::TickedBoxes() const {
    std::set<int> ticked;
    // Create() must have been called first, since forms_ is dereferenced unchecked.
    for (int box : DetectionOrder())
        if (forms_->Form1->AppBox(box)->isChecked()) ticked.insert(box);
    return ticked;
}

QStringList GuiFixture::Errors() {
    QStringList errors;
    // Keeps only the error texts, in the order they were shown.
    for (const Messages::Shown& shown : Messages::ShownSoFar())
        if (shown.kind == Messages::Kind::Error) errors.append(shown.text);
    return errors;
}

const std::set<int>& GuiFixture::SampleBoxes() {
    // FileBrowser, ZIP Manager, Quick Office, Adobe Reader, About, Converter,
    // Help, Calculator, Notes, Radio, Search.
    static const std::set<int> boxes{2, 1, 8, 7, 13, 23, 17, 34, 15, 32, 11};
    return boxes;
}

}  // namespace vestrane::test
