// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace vestrane {

/// A failure that ends the command in progress and reaches the user as one
/// line of text (an error box in the windows, stderr on the command line).
/// The message already names what failed and where.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& Message() const noexcept { return message_; }

private:
    QString message_;
};

}  // namespace vestrane
