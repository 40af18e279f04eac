// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/Removal.h"

#include <QAbstractListModel>

#include <vector>

namespace vestrane {

/// The deletion list as a model: the view asks only for the rows it shows,
/// so a list of hundreds of thousands of paths opens at once. A line that
/// names no file of the firmware, as last looked at, carries a mark in its
/// text, which a screen reader reads with the path, and a warning picture.
class DeletionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<ListEntry>& entries() const { return entries_; }
    /// Appends in order; the same path may be listed more than once.
    void append(std::vector<ListEntry> entries);
    void clear();

    /// What the lines name, for the first looks.size() rows; the rows after
    /// them show no mark until the next look.
    void setLooks(std::vector<LineLook> looks);
    const std::vector<LineLook>& looks() const { return looks_; }
    /// Shows the marks in the current language.
    void retranslate();

    /// The mark of a look in the current language; empty for a file.
    static QString Mark(const LineLook& look);

private:
    std::vector<ListEntry> entries_;
    std::vector<LineLook> looks_;
};

}  // namespace vestrane
