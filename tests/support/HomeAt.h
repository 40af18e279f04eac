// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <cstdlib>
#include <optional>
#include <string>

namespace vestrane::test {

/// Sets $HOME for the life of the object.
class HomeAt {
public:
    explicit HomeAt(const QString& folder) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        ::setenv("HOME", QFile::encodeName(folder).constData(), 1);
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
