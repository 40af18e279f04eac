// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Work.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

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

    explicit EngineRunner(QWidget* owner);
    ~EngineRunner();
    EngineRunner(const EngineRunner&) = delete;
    EngineRunner& operator=(const EngineRunner&) = delete;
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

    /// Runs `job` in the background, on a low-priority thread of its own and
    /// without a dialog, for work nobody waits on; several may run at once,
    /// beside a command. Its result goes to `done` on the GUI thread, through
    /// `receiver`'s event queue, unless the run was cancelled first. A job
    /// that throws calls nothing back: background work is a convenience.
    template <typename Job, typename Done>
    void RunThenCallback(QObject* receiver, Job job, Done done) {
        RunInBackground(receiver, [job = std::move(job), done = std::move(done)](const Work& work) {
            auto result = std::make_shared<std::invoke_result_t<Job&, const Work&>>(job(work));
            return std::function<void()>([done, result] { done(*result); });
        });
    }
    /// Cancels the background runs that report to `receiver`, or every one
    /// when it is null; none of them calls back any more.
    void CancelBackground(const QObject* receiver = nullptr);
    /// Cancels the background runs that report to `receiver` (every one when
    /// it is null) and waits until each has ended: for a receiver about to go.
    void StopBackground(const QObject* receiver = nullptr);

    /// Runs `then` on the GUI thread once the command running now has ended
    /// (queued, after the command's own handling), or soon when none runs,
    /// unless `context` is gone by then: a request that comes while a
    /// command runs is answered after it.
    void AfterRun(QObject* context, std::function<void()> then);

    /// Whether the last run was asked to stop.
    bool LastCancelled() const { return lastCancelled_; }
    bool Running() const { return running_; }

    /// How long a run may take before its dialog shows (tests shorten it).
    static void SetShowDelay(int milliseconds);

private:
    struct Later {
        QPointer<QObject> context;
        std::function<void()> then;
    };
    /// Runs `later` from the event loop of the GUI thread.
    static void Queue(Later later);
    void RunOnWorker(const QString& title, Stop stop, const std::function<void(const Work&)>& job);
    /// `job` returns what is to run on the GUI thread.
    void RunInBackground(QObject* receiver, std::function<std::function<void()>(const Work&)> job);

    struct BackgroundRun {
        std::unique_ptr<QThread> thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        const QObject* receiver;
    };
    std::vector<BackgroundRun> background_;
    std::vector<Later> afterRun_;

    QWidget* owner_;  // the window that owns the runner, so it outlives it
    bool running_ = false;
    bool lastCancelled_ = false;
};

}  // namespace vestrane
