// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vestrane::test {

// Gives tests whole-file writing and reading, and a temporary folder tree that lives as long as
// its TempTree. Every relative path passes through Path, so Write, Read, IsFile, Exists and the
// rest all address the same files under one cleaned root. Write creates missing parent folders
// before writing, and write failures are recorded with ADD_FAILURE, so the test goes on running.
// Files lists the tree back in sorted order, relative to the root.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// dir_ is declared before root_, so the folder already exists when its path is taken; cleanPath
// drops any trailing slash, so Path and Files can add or cut exactly one slash.
TempTree::TempTree() : root_(QDir::cleanPath(dir_.path())) {
    if (!dir_.isValid()) ADD_FAILURE() << "cannot make a temporary folder";
}

QString TempTree::Path(const QString& relative) const {
    QString native = relative;
    // Example: "\\a\\b.txt" becomes "/a/b.txt", then "a/b.txt", then root + "/a/b.txt"; an empty
    // or all-slash path gives the root itself.
    native.replace(u'\\', u'/');
    while (native.startsWith(u'/')) native.remove(0, 1);
    return native.isEmpty() ? root_ : root_ + u'/' + native;
}

void TempTree::Write(const QString& relative, const QByteArray& bytes) {
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).path());
    WriteBytes(path, bytes);
}

void TempTree::WriteList(const QString& relative, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
    Write(relative, bytes);
}

void TempTree::MakeDir(const QString& relative) { QDir().mkpath(Path(relative)); }

void TempTree::CopyIn(const QString& source, const QString& relative) {
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << file.toStdString();
        // The part of each found path after `source` and its slash becomes the file's name under
        // `relative`.
        Write(relative + u'/' + file.mid(source.size() + 1), input.readAll());
    }
}

QByteArray TempTree::Read(const QString& relative) const { return ReadBytes(Path(relative)); }

bool TempTree::IsFile(const QString& relative) const {
    const QFileInfo info(Path(relative));
    // isFile follows links, so a link to a file is excluded here explicitly.
    return info.isFile() && !info.isSymLink();
}

bool TempTree::Exists(const QString& relative) const {
    // exists follows links and is false for a link whose target is gone, so isSymLink catches that
    // case.
    return QFileInfo::exists(Path(relative)) || QFileInfo(Path(relative)).isSymLink();
}

QStringList TempTree::Files() const {
    QStringList files;
    // QDir::System makes the iterator also list links whose target is gone.
    QDirIterator it(root_, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next().mid(root_.size() + 1));
    // Sorted so tests can compare listings independent of directory order.
    files.sort();
    return files;
}

}  // namespace vestrane::test
