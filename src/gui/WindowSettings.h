// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QSize;

namespace vestrane {

class Windows;
struct Settings;

/// The smallest width of the main window's command panel, whatever is stored.
inline constexpr int kCommandPanelMinimumWidth = 184;

/// The stored sizes made to fit a screen of `available` size: no width or
/// height below zero or beyond the screen's.
Settings FitToScreen(Settings settings, const QSize& available);

/// The second start-up pass, once every window exists: the main window's
/// width first, then My applications' size, the panel widths, the two
/// options and the deletion list viewer's height, from `stored` (what the
/// start-up read from config.ini), each size fitted to the main window's
/// screen (FitToScreen). Returns what it applied.
Settings RestoreWindowSettings(Windows& windows, Settings stored);

/// The main window's width and then the panel widths again, once the
/// language pass has set the texts: a window never gets narrower than its
/// texts need, and the design texts need other widths than the chosen ones.
void FitMainWindowSizes(Windows& windows, const Settings& settings);

/// A window whose texts (a language file's, say) need more than its screen's
/// width has its widest texts cut with an ellipsis until it fits; a cut
/// text's whole wording stays its tooltip and what a screen reader says.
/// Texts that fit are never touched.
void FitTextsToScreen(Windows& windows);

/// What the windows hold now, as the close writes it.
Settings CurrentSettings(const Windows& windows);

/// Writes config.ini at close. When the file cannot be written the error box
/// says so and names it; the close goes on either way. False on failure.
bool SaveSettings(Windows& windows);

}  // namespace vestrane
