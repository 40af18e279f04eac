// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/OptionBox.h"

#include "gui/Guard.h"
#include "gui/Session.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace vestrane {

void ShowOption(QCheckBox* box, Session& session, bool (Session::*get)() const, void (Session::*set)(bool)) {
    // The box's signals are blocked while show sets it, so setting the box does not fire toggled
    // and call set again.
    const auto show = [box, &session, get] {
        const QSignalBlocker blocker(box);
        box->setChecked((session.*get)());
    };
    show();
    // After each toggle the box is set from the session again, so a refused set, reported by
    // Guarded, leaves the box showing the option's real value.
    QObject::connect(box, &QCheckBox::toggled, box, [box, &session, set, show](bool on) {
        Guarded(box->window(), [&] { (session.*set)(on); });
        show();
    });
    QObject::connect(&session, &Session::optionsChanged, box, show);
}

}  // namespace vestrane
