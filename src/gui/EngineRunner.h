// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Work.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vestrane {

/// The modal window long commands run behind: what is being done, one bar
/// over the whole command, and Cancel where stopping is safe. Closing it or
/// pressing Escape asks to cancel; it never closes by itself mid-command.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(QWidget* parent, const QString& title, bool cancellable);

    void ShowStep(const WorkStep& step);
    bool CancelAsked() const { return cancelAsked_; }

Q_SIGNALS:
    void CancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void AskCancel();

    QLabel* what_;
    QProgressBar* bar_;
    QPushButton* cancel_ = nullptr;
    bool cancellable_;
    bool cancelAsked_ = false;
};

/// Runs engine work off the GUI thread, one command at a time: the job gets a
/// Work whose progress reaches a modal ProgressDialog and whose cancel flag
/// the dialog's Cancel sets. While it runs the windows keep painting, user
/// input goes nowhere but the dialog, and the wait cursor shows; the cursor
/// is restored however the job ends. An exception thrown by the job is
/// thrown again here, on the GUI thread, once the worker has finished.
class EngineRunner {
public:
    enum class Stop { Allowed, NotAllowed };

    explicit EngineRunner(QWidget* owner) : owner_(owner) {}
    /// The window whose progress dialogs the runs show over.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    template <typename Job>
    auto Run(const QString& title, Stop stop, Job&& job) {
        using Result = std::invoke_result_t<Job&, const Work&>;
        if constexpr (std::is_void_v<Result>) {
            RunOnWorker(title, stop, [&](const Work& work) { job(work); });
        } else {
            std::optional<Result> result;
            RunOnWorker(title, stop, [&](const Work& work) { result.emplace(job(work)); });
            return std::move(*result);
        }
    }

    /// Whether the last run was asked to stop.
    bool LastCancelled() const { return lastCancelled_; }
    bool Running() const { return running_; }

    /// How long a run may take before its dialog shows (tests shorten it).
    static void SetShowDelay(int milliseconds);

private:
    void RunOnWorker(const QString& title, Stop stop, const std::function<void(const Work&)>& job);

    QWidget* owner_;  // the window that owns the runner, so it outlives it
    bool running_ = false;
    bool lastCancelled_ = false;
};

}  // namespace vestrane
