// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveRun.h"

#include "platform/ProgramFolder.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vestrane {

QString ArchiveSetup::Reader() const {
    return reader.isEmpty() ? ProgramFolder::ExecutableFolder() + QStringLiteral("/vestrane-rar") : reader;
}

// Our own archiver is known by its identity on disk: a program of that name
// elsewhere is an outside archiver.
bool ArchiveSetup::ArchiverIsReader() const {
    std::error_code error;
    const bool same = std::filesystem::equivalent(QFile::encodeName(archiver).toStdString(),
                                                  QFile::encodeName(Reader()).toStdString(), error);
    return same && !error;
}

bool ArchiveRunResult::Succeeded() const {
    return end.Completed() && std::all_of(archives.begin(), archives.end(),
                                          [](const ArchiveOutcome& outcome) { return outcome.Succeeded(); });
}

namespace {

// A text meant as one line stays one: line breaks and other control
// characters (a file name may hold them) become blanks.
QString OneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) c = u' ';
    }
    return text;
}

}  // namespace

QString CountedFailures(const QString& what, const QStringList& failures, int shown) {
    QString text = what + u' ' + QString::number(failures.size()) +
                   (failures.size() == 1 ? QStringLiteral(" file: ") : QStringLiteral(" files: "));
    text += failures.mid(0, shown).join(QStringLiteral("; "));
    if (failures.size() > shown) text += QStringLiteral(" and %1 more").arg(failures.size() - shown);
    return OneLine(text);
}

QString ArchiveMessage(const HeldTexts& texts, const ArchiveOutcome& outcome) {
    switch (outcome.status) {
        case ArchiveOutcome::Status::Missing: return outcome.name + QStringLiteral(".rsis - ") + texts.packageNotFound;
        case ArchiveOutcome::Status::ArchiverFailed:
            return OneLine(texts.archiverFailed + u' ' + outcome.name + QStringLiteral(".rsis") +
                           (outcome.detail.isEmpty() ? QString() : QStringLiteral(" (") + outcome.detail + u')'));
        case ArchiveOutcome::Status::Failed: return OneLine(outcome.name + QStringLiteral(".rsis: ") + outcome.detail);
        default: return {};
    }
}

}  // namespace vestrane
