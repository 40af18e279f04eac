// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "gui/Session.h"
#include "platform/Error.h"
#include "platform/ProgramFolder.h"
#include "support/FaultyFileSystem.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using vestrane::Error;
using vestrane::ProgramFolder;
using vestrane::Session;
using vestrane::test::FaultyFileSystem;
using vestrane::test::FsCall;
using vestrane::test::GuiFixture;

// The session on its own, over a disk that fails on purpose: what it tells
// the windows (signals, the places it could not look at, the errors) is what
// the windows show.
class SessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void detectionNamesWhatItCouldNotLookAtAndStillTicks();
    void anUnreadableListStopsDetectionAndSaysWhere();
};

void SessionTest::detectionNamesWhatItCouldNotLookAtAndStillTicks() {
    GuiFixture fixture;
    FaultyFileSystem disk;
    disk.Lock(QStringLiteral("SYS/bin"));  // every program of the firmware
    Session session(ProgramFolder(fixture.Program()), QStringLiteral(VESTRANE_PROGRAM_DIR), &disk);
    QSignalSpy detected(&session, &Session::applicationsDetected);
    QSignalSpy failed(&session, &Session::detectionFailed);
    QSignalSpy ticks(&session, &Session::selectionChanged);
    session.setFirmwareFolder(fixture.Firmware());

    const QStringList unreadable = session.detectApplications();
    QVERIFY(disk.TotalCalls() > 0);  // detection went through the session's disk
    QCOMPARE(failed.size(), 0);
    QCOMPARE(detected.size(), 1);
    QCOMPARE(ticks.size(), 1);
    // Notes and the Calculator are still found by their other files; what
    // could not be looked at is named with the system's reason, never taken
    // for absent.
    QVERIFY(session.isTicked(QStringLiteral("Notes")));
    QVERIFY(session.isTicked(QStringLiteral("Calc")));
    QVERIFY2(!unreadable.isEmpty(), "nothing reported");
    for (const QString& place : unreadable)
        QVERIFY2(place.contains(QStringLiteral("SYS/bin"), Qt::CaseInsensitive) &&
                     place.contains(QStringLiteral("Permission denied")),
                 qPrintable(place));
}

void SessionTest::anUnreadableListStopsDetectionAndSaysWhere() {
    GuiFixture fixture;
    // A folder where a list file should be: reading it fails.
    QVERIFY(QFile::remove(fixture.tree.Path(QStringLiteral("program/SISDel/Notes.txt"))));
    QVERIFY(QDir().mkpath(fixture.tree.Path(QStringLiteral("program/SISDel/Notes.txt"))));
    FaultyFileSystem disk;
    Session session(ProgramFolder(fixture.Program()), QStringLiteral(VESTRANE_PROGRAM_DIR), &disk);
    QSignalSpy detected(&session, &Session::applicationsDetected);
    QSignalSpy failed(&session, &Session::detectionFailed);
    session.setFirmwareFolder(fixture.Firmware());

    QString message;
    try {
        session.detectApplications();
    } catch (const Error& error) {
        message = error.Message();
    }
    QVERIFY2(message.contains(QStringLiteral("Notes.txt")), qPrintable(message));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(detected.size(), 0);
    // The session is idle again: the next change is taken.
    session.setTicked(QStringLiteral("Calc"), false);
    QVERIFY(!session.isTicked(QStringLiteral("Calc")));
}

QTEST_MAIN(SessionTest)
#include "SessionTest.moc"
