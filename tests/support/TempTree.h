// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vestrane::test {

/// Writes a whole file (failing the test when it cannot).
void WriteBytes(const QString& path, const QByteArray& bytes);
/// A whole file; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

/// A temporary folder tree for a test, removed afterwards. Relative paths
/// take slashes or backslashes.
class TempTree {
public:
    TempTree();

    const QString& Root() const { return root_; }
    QString Path(const QString& relative) const;

    /// Writes a file, creating its folders.
    void Write(const QString& relative, const QByteArray& bytes = "x");
    /// Writes lines as a list file (CR LF after every line).
    void WriteList(const QString& relative, const QStringList& lines);
    void MakeDir(const QString& relative);
    /// Copies every file under the folder `source` to `relative`.
    void CopyIn(const QString& source, const QString& relative);
    QByteArray Read(const QString& relative) const;
    bool IsFile(const QString& relative) const;
    bool Exists(const QString& relative) const;
    /// Every file and link under the tree, relative with slashes, sorted.
    QStringList Files() const;

private:
    QTemporaryDir dir_;
    QString root_;
};

}  // namespace vestrane::test
