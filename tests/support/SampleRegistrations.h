// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vestrane::test {

/// A file of the sample firmware (examples/firmware): its path under the
/// folder, with slashes and the spelling the sample has, and its bytes.
struct SampleFile {
    QString path;
    QByteArray bytes;
};

/// The registration and localisable files of the sample's applications,
/// made from each application's registration source: its UID, executable,
/// localisable file and flags; English captions in ".r01" (or ".rsc"),
/// Russian in ".r16".
std::vector<SampleFile> SampleRegistrationFiles();

}  // namespace vestrane::test
