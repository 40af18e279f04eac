// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/EngineRunner.h"
#include "platform/Error.h"

#include <QObject>
#include <QThread>
#include <QtTest>

#include <atomic>

using vestrane::EngineRunner;
using vestrane::Work;

class EngineRunnerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backgroundRunsCallBackOnTheGuiThreadUnlessCancelledOrFailed();
};

void EngineRunnerTest::backgroundRunsCallBackOnTheGuiThreadUnlessCancelledOrFailed() {
    EngineRunner runner(nullptr);
    QObject receiver;
    int value = 0;
    QThread* calledOn = nullptr;
    runner.RunThenCallback(
        &receiver, [](const Work&) { return 42; },
        [&](int result) {
            value = result;
            calledOn = QThread::currentThread();
        });
    QTRY_COMPARE(value, 42);
    QCOMPARE(calledOn, QThread::currentThread());

    // A result that comes after the cancel is dropped.
    std::atomic<bool> release{false};
    runner.RunThenCallback(
        &receiver,
        [&release](const Work&) {
            while (!release) QThread::msleep(1);
            return 7;
        },
        [&](int result) { value = result; });
    runner.CancelBackground();
    release = true;
    runner.StopBackground();
    QTest::qWait(50);
    QCOMPARE(value, 42);

    // The cancel reaches the job, so stopping does not wait for it to finish on its own.
    runner.RunThenCallback(
        &receiver,
        [](const Work& work) {
            while (!work.CancelRequested()) QThread::msleep(1);
            return 1;
        },
        [&](int result) { value = result; });
    runner.StopBackground();

    // A job that throws calls nothing back.
    runner.RunThenCallback(
        &receiver, [](const Work&) -> int { throw vestrane::Error(QStringLiteral("unreadable")); },
        [&](int result) { value = result; });
    runner.StopBackground();
    QTest::qWait(50);
    QCOMPARE(value, 42);
}

QTEST_MAIN(EngineRunnerTest)
#include "EngineRunnerTest.moc"
