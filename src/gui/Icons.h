// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace vestrane {

/// The pictures of the picture buttons, drawn by the program itself so they
/// look the same on every desktop and in light and dark themes.
enum class Picture { Add, Delete, Clear, MyApplications, CreateList, ShowList, Donate };

QIcon PictureIcon(Picture picture);

}  // namespace vestrane
