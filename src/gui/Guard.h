// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/Messages.h"
#include "gui/Texts.h"
#include "platform/Error.h"

#include <QString>

#include <exception>
#include <new>

class QWidget;

namespace vestrane {

/// Runs a handler's body so that nothing it throws leaves the slot: a
/// failure reaches the user as the error box with its text, and the program
/// goes on.
template <typename Body>
void Guarded(QWidget* parent, Body&& body) noexcept {
    try {
        body();
    } catch (const Error& error) {
        Messages::Error(parent, error.Message());
    } catch (const std::bad_alloc&) {
        // Not from the language file: reading it needs the memory that is lacking.
        Messages::Error(parent, QStringLiteral("Out of memory."));
    } catch (const std::exception& error) {
        Messages::Error(parent, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Messages::Error(parent, Tr(key::unexpectedFailure));
    }
}

}  // namespace vestrane
