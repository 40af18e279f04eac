// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"

#include <QAbstractListModel>

#include <vector>

namespace vestrane {

/// The deletion list as a model: the view asks only for the rows it shows,
/// so a list of hundreds of thousands of paths opens at once.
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

private:
    std::vector<ListEntry> entries_;
};

}  // namespace vestrane
