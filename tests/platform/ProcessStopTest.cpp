// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"
#include "support/TempTree.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace vestrane {
namespace {

using test::TempTree;
using namespace std::chrono_literals;

// The test runs twice. In the first run the shell removes "partial" and exits with 3 on TERM. In
// the second it ignores TERM, so only a forced kill can end it, and "partial" stays behind.
TEST(ProcessStopTest, AStopEndsTheProgramPolitelyThenByForce) {
    for (bool ignoresTerm : {false, true}) {
        TempTree tree;
        std::atomic<bool> stop{false};
        QElapsedTimer clock;
        clock.start();
        const ProcessResult result = RunAndWait(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             ignoresTerm
                 ? QStringLiteral("trap '' TERM; : > partial; while :; do sleep 0.05; done")
                 : QStringLiteral("trap 'rm -f partial; exit 3' TERM; : > partial; while :; do sleep 0.05; done")},
            tree.Root(),
            [&] {
                // Stop once the program has begun its work.
                if (tree.Exists(QStringLiteral("partial"))) stop = true;
                // The predicate is polled while the program runs. It turns true only after the
                // shell has created "partial", so the stop never arrives before the trap is in
                // place.
                return stop.load();
            },
            500ms);
        EXPECT_TRUE(result.started);
        EXPECT_TRUE(result.stopped) << ignoresTerm;
        EXPECT_FALSE(result.Succeeded());
        // The shell loops forever, so ending well under 10 s shows the stop took effect in both
        // runs, including the one where TERM is ignored.
        EXPECT_LT(clock.elapsed(), 10000) << "the program runs forever unless stopped";
        // Asked politely, it removes what it was writing; killed, it cannot.
        EXPECT_EQ(tree.Exists(QStringLiteral("partial")), ignoresTerm);
    }
}

// The predicate counts its calls and always returns false. The program then ends by itself, which
// leaves stopped false and the result successful.
TEST(ProcessStopTest, AProgramThatEndsOnItsOwnIsNotStopped) {
    TempTree tree;
    int asked = 0;
    const ProcessResult result =
        RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.3")}, tree.Root(),
                   [&] { return ++asked, false; });
    EXPECT_TRUE(result.Succeeded());
    EXPECT_FALSE(result.stopped);
    // The 0.3 s sleep gives RunAndWait time to poll the predicate at least once while waiting.
    EXPECT_GE(asked, 1) << "asked while it ran";
}

}  // namespace
}  // namespace vestrane
