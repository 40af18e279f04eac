// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCheckBox;

namespace vestrane {

class Session;

/// Makes `box` a view of one of the session's options: it shows the option,
/// and a toggle (a click, a key, an accessibility action) changes it. A
/// refused change (a command runs) is told over the box's window, and the
/// box shows the option again.
void ShowOption(QCheckBox* box, Session& session, bool (Session::*get)() const, void (Session::*set)(bool));

}  // namespace vestrane
