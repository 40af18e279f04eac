// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProgramFolder.h"

#include <QString>

#include <chrono>

namespace vestrane {

/// How long a command waits for another one working in the same program
/// folder before it gives up.
inline constexpr std::chrono::milliseconds kLockWait{5000};

/// An advisory lock on the program folder, held by every command that writes
/// there (Backup, Return, list creation), so that two commands never work in
/// "temp" and "back" at once. The lock goes with the process: a killed command
/// leaves none behind. Once it holds the lock, the constructor removes what a
/// command that died left there: its run folders in "temp" and the
/// archiver's half-written archives in "back".
class ProgramFolderLock {
public:
    /// Waits up to `wait`, then throws Error naming the folder. Also throws
    /// when the folder does not exist or cannot be opened.
    explicit ProgramFolderLock(const ProgramFolder& program, std::chrono::milliseconds wait = kLockWait);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

private:
    int fd_ = -1;
};

/// A folder of one run under the program folder's "temp", made fresh with a
/// short name of fixed length and removed with everything in it when the
/// object goes. "temp" itself is made when missing; a link in its place is
/// removed first (nothing is ever made or removed through it).
class RunFolder {
public:
    /// Throws Error naming the path when the folder cannot be made.
    explicit RunFolder(const ProgramFolder& program);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const QString& Path() const { return path_; }

private:
    QString path_;
};

/// The start of every run folder's name; what begins so in "temp" is a
/// run folder.
inline constexpr char kRunFolderPrefix[] = "vestrane-run-";

/// Removes the program folder's "temp" when it is a real folder, as the
/// window does when it closes; a link there is removed, never followed.
void RemoveTempFolder(const ProgramFolder& program);

/// Throws Error naming the folder when its name holds a line break: no
/// firmware folder may (config.ini keeps it as one line).
void RequireFirmwareNameOnOneLine(const QString& firmware);

/// Throws Error when the firmware folder (as the user gave it, links
/// followed) lies inside the program folder's "temp" or "back", whose
/// contents the program removes and replaces, or when its name holds a line
/// break or a character that stands for bytes not valid in the user's locale
/// (it would name another folder).
void RequireUsableFirmware(const ProgramFolder& program, const QString& firmware);

/// RequireUsableFirmware, and for the commands that change the firmware
/// folder (Delete, Backup, Return) also throws Error naming the folder when
/// it is the root of a file system (a mount point included), the user's
/// home folder, or a folder that holds the program folder, its data or its
/// settings folder: Delete's pass over empty folders would sweep the whole
/// of it. Detection and Calculate may still read such a folder.
void RequireChangeableFirmware(const ProgramFolder& program, const QString& firmware);

}  // namespace vestrane
