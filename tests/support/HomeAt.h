// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <cstdlib>
#include <optional>
#include <string>

namespace vestrane::test {

/// Sets $HOME for the life of the object; std::nullopt unsets it.
class HomeAt {
public:
    explicit HomeAt(const std::optional<QString>& folder) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        if (folder)
            ::setenv("HOME", QFile::encodeName(*folder).constData(), 1);
        else
            ::unsetenv("HOME");
    }
    ~HomeAt() {
        if (old_)
            ::setenv("HOME", old_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace vestrane::test
