// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DeletionListModel.h"

#include "gui/Texts.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <iterator>

namespace vestrane {

int DeletionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant DeletionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= entries_.size()) return {};
    const auto row = static_cast<size_t>(index.row());
    const QString mark = row < looks_.size() ? Mark(looks_[row]) : QString();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        // A list line's backslashes separate folders: shown as this
        // system's separator, so that one path does not mix two. The
        // firmware folder's name is shown as it is (a backslash there is
        // part of a name).
        const ListEntry& entry = entries_[row];
        QString text = entry.firmware + QString(entry.line).replace(u'\\', u'/');
        // The mark is part of the text, so that it is read out with the path.
        if (!mark.isEmpty()) text += QStringLiteral("  \u2014 ") + mark;
        return text;
    }
    if (role == Qt::DecorationRole && !mark.isEmpty()) {
        const QStyle::StandardPixmap picture =
            looks_[row].state == LineLook::State::Failed ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning;
        return QApplication::style()->standardIcon(picture);
    }
    return {};
}

QString DeletionListModel::Mark(const LineLook& look) {
    switch (look.state) {
        case LineLook::State::File: return {};
        case LineLook::State::Missing: return Tr(key::notInTheFirmware);
        case LineLook::State::Folder: return Tr(key::notAFile);
        case LineLook::State::Outside: return Tr(key::outsideTheFirmware);
        case LineLook::State::Failed: return Tr(key::notLookedAt).arg(look.reason);
    }
    return {};
}

void DeletionListModel::setLooks(std::vector<LineLook> looks) {
    if (looks.size() > entries_.size()) looks.resize(entries_.size());
    looks_ = std::move(looks);
    if (!entries_.empty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(entries_.size()) - 1));
}

void DeletionListModel::retranslate() {
    if (!looks_.empty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(looks_.size()) - 1));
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
    looks_.clear();
    endResetModel();
}

}  // namespace vestrane
