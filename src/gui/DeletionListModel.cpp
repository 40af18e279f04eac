// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DeletionListModel.h"

#include <QDir>

#include <iterator>

namespace vestrane {

int DeletionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant DeletionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= entries_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        // A list line's backslashes separate folders: shown as this
        // system's separator, so that one path does not mix two. The
        // firmware folder's name is shown as it is (a backslash there is
        // part of a name).
        const ListEntry& entry = entries_[static_cast<size_t>(index.row())];
        return entry.firmware + QString(entry.line).replace(u'\\', u'/');
    }
    return {};
}

void DeletionListModel::append(std::vector<ListEntry> entries) {
    if (entries.empty()) return;
    const int first = static_cast<int>(entries_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(entries.size()) - 1);
    entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    endInsertRows();
}

void DeletionListModel::clear() {
    beginResetModel();
    entries_.clear();
    endResetModel();
}

}  // namespace vestrane
