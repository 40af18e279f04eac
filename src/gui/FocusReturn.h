// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace vestrane {

/// Gives the keyboard focus back, when it goes out of scope, to the widget
/// that had it when it was made (else to `fallback`): closing a message box
/// or a dialog leaves the window under it active, its focus where it was.
class FocusReturn {
public:
    explicit FocusReturn(QWidget* fallback = nullptr)
        : m_widget(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : fallback) {}
    ~FocusReturn() {
        QWidget* const widget = m_widget.data();
        if (widget == nullptr || !widget->isVisible()) return;
        widget->window()->activateWindow();
        widget->setFocus(Qt::OtherFocusReason);
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_widget;
};

}  // namespace vestrane
