// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vestrane {

class Windows;
struct Settings;

/// The smallest width of the main window's command panel, whatever is stored.
inline constexpr int kCommandPanelMinimumWidth = 184;

/// The second start-up pass, once every window exists: the main window's
/// width first, then My applications' size, the panel widths, the two
/// options and the deletion list viewer's height, from config.ini. Returns
/// what it read.
Settings RestoreWindowSettings(Windows& windows);

/// The main window's width and then the panel widths again, once the
/// language pass has set the texts: a window never gets narrower than its
/// texts need, and the design texts need other widths than the chosen ones.
void FitMainWindowSizes(Windows& windows, const Settings& settings);

/// What the windows hold now, as the close writes it.
Settings CurrentSettings(const Windows& windows);

/// Writes config.ini at close. When the file cannot be written the error box
/// says so and names it; the close goes on either way. False on failure.
bool SaveSettings(Windows& windows);

}  // namespace vestrane
