// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ArchiveRun.h"
#include "engine/Work.h"
#include "platform/Error.h"
#include "platform/Process.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <utility>
#include <vector>

// How Backup and Return work on their archives, two at once: the jobs, the
// pipeline that runs them, and what both do with the archiver and the
// names of its entries. Only those two include it.
namespace vestrane {

// An archive entry name as a path below the extraction folder ("/"
// separators, no "." parts); empty when it would leave it or names nothing.
QString CleanEntryName(const QString& name);

// Whether CleanEntryName would give the name back as it is, as it does for
// nearly every name an archiver stores; tells without making a copy.
bool IsCleanEntryName(const QString& name);

// The folder holding `path`, "/" for one at the top.
QString ParentOf(const QString& path);

// Runs the archiver in the program folder; a cancel of `work` stops it.
ProcessResult RunArchiver(const ArchiveSetup& setup, const QStringList& arguments, const Work& work, Output output);

// The outcome the archiver's run gives: `success`, or why not.
ArchiveOutcome OutcomeOf(const ArchiveSetup& setup, const QString& name, const ProcessResult& run,
                         ArchiveOutcome::Status success);

// Ends a run from inside the assembler's step; never leaves this file.
struct StopRun {};

// One archive on its way. Prepared and finished on the caller's thread,
// which alone touches the file system and the lookup; in between, Run
// works on a thread of its own and only runs processes, so two archives
// are worked on at once, one per core.
class ArchiveJob {
public:
    virtual ~ArchiveJob() = default;
    /// The processes: the archiver, and the read-back when it does not read back itself.
    virtual void Run(const Work& work) = 0;
    /// Checks what the processes did and puts files where they belong.
    virtual ArchiveOutcome Finish() = 0;
};

// Jobs in flight, finished in the order they were started.
class Pipeline {
public:
    /// Reports each archive as it is finished, done of `total`.
    Pipeline(std::vector<ArchiveOutcome>& outcomes, const Work& work, qint64 total = 0)
        : outcomes_(outcomes), work_(work), total_(total) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() {
        // Reached through an exception: the processes still end and are waited for.
        for (InFlight& job : flight_)
            if (job.running.valid()) job.running.wait();
    }

    /// An outcome known before any process runs.
    void Add(ArchiveOutcome outcome) {
        if (flight_.empty())
            outcomes_.push_back(std::move(outcome));
        else
            flight_.push_back({nullptr, {}, std::move(outcome)});
    }

    /// Makes room (one job waits while another runs), then starts `job`;
    /// `beside` runs here meanwhile.
    template <typename Beside>
    void Start(std::unique_ptr<ArchiveJob> job, Beside&& beside) {
        while (Running() >= kAtOnce) FinishOldest();
        ArchiveJob* raw = job.get();
        const Work& work = work_;
        flight_.push_back({std::move(job), std::async(std::launch::async, [raw, &work] { raw->Run(work); }), {}});
        beside();
    }

    void FinishAll() {
        while (!flight_.empty()) FinishOldest();
    }

    /// Some finished archive was stopped on request.
    bool Stopped() const {
        return std::any_of(outcomes_.begin(), outcomes_.end(), [](const ArchiveOutcome& outcome) {
            return outcome.status == ArchiveOutcome::Status::Stopped;
        });
    }

private:
    static constexpr int kAtOnce = 2;

    struct InFlight {
        std::unique_ptr<ArchiveJob> job;
        std::future<void> running;
        ArchiveOutcome known;  // when there is no job
    };

    int Running() const {
        return static_cast<int>(
            std::count_if(flight_.begin(), flight_.end(), [](const InFlight& job) { return job.job != nullptr; }));
    }

    void FinishOldest() {
        InFlight& oldest = flight_.front();
        if (oldest.job) {
            oldest.running.get();
            outcomes_.push_back(oldest.job->Finish());
        } else {
            outcomes_.push_back(std::move(oldest.known));
        }
        flight_.pop_front();
        if (total_ > 0) work_.Report(outcomes_.back().name, static_cast<qint64>(outcomes_.size()), total_);
    }

    std::vector<ArchiveOutcome>& outcomes_;
    const Work& work_;
    qint64 total_;
    std::deque<InFlight> flight_;
};

template <typename Body>
void RunGuarded(ArchiveRunResult& result, Body&& body) {
    try {
        body();
    } catch (const StopRun&) {
        result.end.cancelled = true;
    } catch (const Error& error) {
        result.end.error = error.Message();
    } catch (const std::exception& error) {
        result.end.error = QString::fromLocal8Bit(error.what());
    }
}

/// Ends a run: a cancel heard at any time, or the run reported complete.
void FinishRun(ArchiveRunResult& result, const Work& work, qint64 total);

}  // namespace vestrane
