// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace vestrane {

/// Every message box of the windows goes through here, so tests can answer
/// the next box without a modal loop and read back what was shown.
class Messages {
public:
    enum class Kind {
        Error,         ///< critical, OK
        Information,   ///< OK
        Confirmation,  ///< question, OK and Cancel
        Risky,         ///< question, Yes and No, No the default (answered Ok for Yes)
    };
    enum class Answer { Ok, Cancel };

    struct Shown {
        Kind kind;
        QString text;
    };

    /// Shows a modal box over `parent` and returns the answer; an error or
    /// information box always answers Ok.
    static Answer Show(QWidget* parent, Kind kind, const QString& text);

    static void Error(QWidget* parent, const QString& text) { Show(parent, Kind::Error, text); }
    static void Information(QWidget* parent, const QString& text) { Show(parent, Kind::Information, text); }
    static bool Confirm(QWidget* parent, const QString& text) {
        return Show(parent, Kind::Confirmation, text) == Answer::Ok;
    }
    /// Yes or No to something that may do harm: No unless Yes is chosen.
    static bool AskRisky(QWidget* parent, const QString& text) { return Show(parent, Kind::Risky, text) == Answer::Ok; }

    /// Tests: the next box is answered with `answer` instead of being shown.
    /// Answers queue up, one per box.
    static void SetNextAnswer(Answer answer);
    /// Tests: boxes without a queued answer are answered Ok instead of
    /// being shown; a risky question, with its default, No.
    static void SetUnattended(bool unattended);
    /// Every box asked for since the last ClearShown, in order.
    static const std::vector<Shown>& ShownSoFar();
    static void ClearShown();
};

}  // namespace vestrane
