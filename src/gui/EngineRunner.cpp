// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/EngineRunner.h"

#include "gui/Texts.h"
#include "platform/Error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace vestrane {
namespace {

// Milliseconds a run waits before its progress dialog shows. It is shared by every EngineRunner
// and changed only through SetShowDelay, so shortening it affects all runners at once.
int g_showDelay = 300;

/// The wait cursor for the length of one run, restored on every way out.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Sets the referenced bool for its own lifetime and clears it in the destructor. This brings
// running_ back to false even when RunOnWorker leaves through a rethrown exception.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent, const QString& title, bool cancellable)
    : QDialog(parent), cancellable_(cancellable) {
    setObjectName(QStringLiteral("ProgressDialog"));
    setWindowTitle(title);
    // Application modality means that once the dialog shows, input reaches only it until
    // RunOnWorker hides it.
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    what_ = new QLabel(title, this);
    what_->setObjectName(QStringLiteral("ProgressText"));
    // A width of about 48 average characters keeps the dialog from jumping in size as step texts
    // change length.
    what_->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    what_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    // A 0..0 range turns the bar into a busy indicator until a step with a known total arrives.
    bar_->setRange(0, 0);
    bar_->setAccessibleName(title);
    layout->addWidget(what_);
    layout->addWidget(bar_);
    if (cancellable_) {
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        cancel_ = buttons->button(QDialogButtonBox::Cancel);
        cancel_->setObjectName(QStringLiteral("ProgressCancel"));
        connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::AskCancel);
        layout->addWidget(buttons);
    }
}

void ProgressDialog::ShowStep(const WorkStep& step) {
    // After a cancel request the label keeps the stopping text rather than being overwritten by
    // later steps from the worker.
    if (!cancelAsked_) what_->setText(step.what);
    if (step.total <= 0) {
        bar_->setRange(0, 0);
        return;
    }
    // The bar counts in thousandths so 64-bit totals fit its int range.
    bar_->setRange(0, 1000);
    // Worked example: done 1500 of total 6000 gives 1500 * 1000 / 6000 = 250 thousandths, a
    // quarter of the bar. qBound clamps a negative done to 0 and a done past the total to 1000.
    bar_->setValue(static_cast<int>(qBound<qint64>(qint64{0}, step.done * 1000 / step.total, qint64{1000})));
}

void ProgressDialog::AskCancel() {
    // Repeated clicks, Escape or close after the first request do nothing. So CancelRequested
    // fires at most once per dialog, and never for a dialog built without Cancel.
    if (!cancellable_ || cancelAsked_) return;
    cancelAsked_ = true;
    if (cancel_ != nullptr) cancel_->setEnabled(false);
    what_->setText(Tr(key::stopping));
    Q_EMIT CancelRequested();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    AskCancel();
    // Ignoring the event keeps the dialog up; it disappears only when RunOnWorker hides it after
    // the worker has finished.
    event->ignore();
}

// QDialog's reject would close the dialog on Escape; here Escape only asks to cancel.
void ProgressDialog::reject() { AskCancel(); }

void EngineRunner::SetShowDelay(int milliseconds) { g_showDelay = milliseconds; }

EngineRunner::EngineRunner(QWidget* owner) : owner_(owner) {}

EngineRunner::~EngineRunner() { StopBackground(); }

void EngineRunner::RunInBackground(QObject* receiver, std::function<std::function<void()>(const Work&)> job) {
    // Entries whose threads have ended are dropped first, so background_ holds only live runs.
    // Each unique_ptr deletes a QThread that has already finished.
    std::erase_if(background_, [](const BackgroundRun& run) { return run.thread->isFinished(); });
    // Shared by the thread body, the queued delivery and the BackgroundRun entry, so the flag
    // lives as long as the last of them.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> thread(QThread::create([receiver, cancel, job = std::move(job)] {
        std::function<void()> deliver;
        try {
            // A default ReportFn: background runs report no progress, but the job can still poll
            // the cancel flag.
            deliver = job(Work(Work::ReportFn(), cancel.get()));
        } catch (...) {
            // A throwing job ends its thread here and nothing is queued to the receiver.
            return;
        }
        // The flag is asked again on the GUI thread, where it is set: a
        // cancel that comes while the result is on its way still holds.
        QMetaObject::invokeMethod(
            receiver,
            [cancel, deliver = std::move(deliver)] {
                if (!cancel->load()) deliver();
            },
            Qt::QueuedConnection);
    }));
    // Low priority lets background work yield to the GUI and to a command's worker.
    thread->start(QThread::LowPriority);
    background_.push_back(BackgroundRun{std::move(thread), std::move(cancel), receiver});
}

void EngineRunner::CancelBackground(const QObject* receiver) {
    for (BackgroundRun& run : background_)
        if (receiver == nullptr || run.receiver == receiver) run.cancel->store(true);
    // Unfinished runs stay listed so StopBackground or the destructor can still wait on them.
    std::erase_if(background_, [](const BackgroundRun& run) { return run.thread->isFinished(); });
}

void EngineRunner::StopBackground(const QObject* receiver) {
    const auto stopped = [receiver](const BackgroundRun& run) {
        return receiver == nullptr || run.receiver == receiver;
    };
    // All chosen flags are raised before any wait, so those runs wind down side by side rather
    // than one after another.
    for (BackgroundRun& run : background_)
        if (stopped(run)) run.cancel->store(true);
    for (BackgroundRun& run : background_)
        if (stopped(run)) run.thread->wait();
    // Each erased QThread has returned from wait() before its unique_ptr deletes it.
    std::erase_if(background_, stopped);
}

void EngineRunner::Queue(Later later) {
    // singleShot with a context runs `then` from that object's event loop. It is dropped if the
    // QPointer is already null, and it also does not run if the context is destroyed before the
    // timer fires.
    if (!later.context.isNull()) QTimer::singleShot(0, later.context.data(), std::move(later.then));
}

void EngineRunner::AfterRun(QObject* context, std::function<void()> then) {
    Later later{context, std::move(then)};
    // While a command runs, requests are held here; RunOnWorker queues them once its worker has
    // ended.
    if (running_)
        afterRun_.push_back(std::move(later));
    else
        Queue(std::move(later));
}

void EngineRunner::RunOnWorker(const QString& title, Stop stop, const std::function<void(const Work&)>& job) {
    // The event loop below lets GUI events run during a command, so a second command could reach
    // this point; it is refused instead.
    if (running_) throw Error(Tr(key::anotherCommand));
    RunningFlag running(running_);
    lastCancelled_ = false;

    // The active modal widget comes first so the dialog stacks above any modal already open.
    // Otherwise the owner is used if it is visible, or else no parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr && owner_ != nullptr && !owner_->isHidden()) parent = owner_;
    ProgressDialog dialog(parent, title, stop == Stop::Allowed);

    std::atomic<bool> cancel{false};
    // Set on the GUI thread and read by the worker, hence atomic.
    QObject::connect(&dialog, &ProgressDialog::CancelRequested, &dialog, [&cancel] { cancel = true; });
    ProgressDialog* target = &dialog;
    // Steps come from the worker; they reach the dialog through its own event
    // queue, which the dialog's destruction empties.
    const Work work(
        [target](const WorkStep& step) {
            QMetaObject::invokeMethod(
                target, [target, step] { target->ShowStep(step); }, Qt::QueuedConnection);
        },
        stop == Stop::Allowed ? &cancel : nullptr);

    std::exception_ptr failure;
    // The [&] capture is valid because worker->wait() below returns before any captured local goes
    // out of scope.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            job(work);
        } catch (...) {
            failure = std::current_exception();
        }
    }));

    // Declared here so the cursor is restored on the rethrow path as well.
    WaitCursor cursor;
    QEventLoop loop;
    bool finished = false;
    QObject::connect(worker.get(), &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // Short runs finish before the dialog would flash up; until it shows,
    // user input waits, so no second command can start.
    QTimer showTimer;
    showTimer.setSingleShot(true);
    // Showing the dialog quits the current exec, so the next pass of the loop admits all events
    // and the Cancel button works.
    QObject::connect(&showTimer, &QTimer::timeout, &loop, [&] {
        dialog.show();
        loop.quit();
    });
    worker->start();
    // If the worker ends first, the timer is destroyed with this frame and the dialog never shows.
    showTimer.start(g_showDelay);
    while (!finished) loop.exec(dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // finished is emitted from the ending thread; waiting ensures the thread has fully returned
    // before failure is read and the QThread is deleted.
    worker->wait();
    dialog.hide();
    // std::exchange empties afterRun_ before queueing. The callbacks run from the event loop only
    // after this call and the caller's handling have returned.
    for (Later& later : std::exchange(afterRun_, {})) Queue(std::move(later));

    // Reflects a cancel request even if the job ran to its end regardless.
    lastCancelled_ = cancel.load();
    // The job's exception resurfaces on the GUI thread; the RunningFlag and WaitCursor destructors
    // still run.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vestrane
