// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Messages.h"

#include "gui/FocusReturn.h"
#include "gui/Look.h"

#include <QMessageBox>

#include <deque>

namespace vestrane {
namespace {

// The state the test hooks share: answers queued one per box, the unattended switch, and every box
// asked for in order, kept until ClearShown empties it.
struct MessageState {
    std::deque<Messages::Answer> nextAnswers;
    bool unattended = false;
    std::vector<Messages::Shown> shown;
};

// A function-local static, made on the first call, so there is one state for every Show and every
// test hook.
MessageState& State() {
    static MessageState state;
    return state;
}

}  // namespace

// The box is recorded before anything else, so ShownSoFar also lists the boxes that a queued
// answer or unattended mode answered.
Messages::Answer Messages::Show(QWidget* parent, Kind kind, const QString& text) {
    MessageState& state = State();
    state.shown.push_back({kind, text});
    // Any kind of box takes a queued answer, so the queue must follow every box in order. For
    // example, with Cancel queued, an Error box takes it and still returns Ok, and the next
    // Confirm gets the following entry or is shown.
    if (!state.nextAnswers.empty()) {
        const Answer answer = state.nextAnswers.front();
        state.nextAnswers.pop_front();
        return kind == Kind::Confirmation || kind == Kind::Risky ? answer : Answer::Ok;
    }
    // In unattended mode a Confirmation is answered Ok, while a Risky question gets Cancel, which
    // is its No.
    if (state.unattended) return kind == Kind::Risky ? Answer::Cancel : Answer::Ok;

    const FocusReturn focus(parent);
    QMessageBox box(parent);
    box.setWindowTitle(Look::Caption());
    // Names of files and archive entries, and a language file's texts, are
    // shown as they are: never read as markup that could hide the message.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (kind) {
        case Kind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Kind::Information:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Kind::Confirmation:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case Kind::Risky:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // No is both the default and the escape button, so Enter and Esc both decline the
            // risky action.
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    const int chosen = box.exec();
    // Yes counts as Ok, so callers of both question kinds compare with Answer::Ok; any other
    // result, including closing the box, is Cancel.
    return chosen == QMessageBox::Ok || chosen == QMessageBox::Yes ? Answer::Ok : Answer::Cancel;
}

void Messages::SetNextAnswer(Answer answer) { State().nextAnswers.push_back(answer); }
void Messages::SetUnattended(bool unattended) { State().unattended = unattended; }
const std::vector<Messages::Shown>& Messages::ShownSoFar() { return State().shown; }
// Unused queued answers are dropped too, so answers left over from one test cannot answer the next
// test's boxes.
void Messages::ClearShown() {
    State().shown.clear();
    State().nextAnswers.clear();
}

}  // namespace vestrane
