// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <utility>

namespace vestrane {

/// How far a long operation is: a phrase a window or a terminal line can
/// show as it stands ("Backup: Calc", "Resource/Apps/Calcsoft.r01"), and
/// done of total over the whole operation (every pass it makes included, so
/// the bar reaches its end only when the operation does).
struct WorkStep {
    QString what;
    qint64 done = 0;
    qint64 total = 0;
};

/// Handed to every long operation (Detection, Calculate, Delete, Backup,
/// Return, Create): where its progress goes and whether it has been asked to
/// stop. Cheap to copy; a default Work reports nowhere and is never
/// cancelled. Report may be called from a worker thread: the receiver hands
/// the step on to its own thread. Operations report between items, not per
/// byte, so a receiver need not throttle.
class Work {
public:
    using ReportFn = std::function<void(const WorkStep&)>;

    Work() = default;
    /// `cancel` is owned by the caller and outlives the operation; null
    /// means the operation cannot be stopped from outside.
    explicit Work(ReportFn report, const std::atomic<bool>* cancel = nullptr)
        : report_(std::move(report)), cancel_(cancel) {}

    void Report(const QString& what, qint64 done, qint64 total) const {
        if (report_) report_(WorkStep{what, done, total});
    }
    bool Reports() const { return static_cast<bool>(report_); }

    /// Asked between items. Operations that must run to the end once started
    /// (Delete, Create) never ask.
    bool CancelRequested() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

private:
    ReportFn report_;
    const std::atomic<bool>* cancel_ = nullptr;
};

/// How a long operation ended; every result carries one beside what was
/// done so far. Failures come back here, never as an exception across the
/// operation's boundary.
struct WorkEnd {
    QString error;           ///< one line naming the path and the reason; empty when none
    bool cancelled = false;  ///< stopped on request; what was done stays done

    bool Completed() const { return error.isEmpty() && !cancelled; }
};

}  // namespace vestrane
