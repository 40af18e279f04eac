// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProgramFolder.h"

#include <QStringList>

#include <memory>

namespace vestrane {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;

/// The six windows of the program, one each, created in the start-up order
/// (main window, prompt, My applications, donation, list creation, viewer),
/// each running its creation step, and kept until the program ends. Every
/// window reaches the others through here.
class Forms {
public:
    /// `program`: where the data folders lie; `executables`: where
    /// vestrane-rar lies (the same folder outside tests).
    explicit Forms(const ProgramFolder& program, const QString& executables = QString());
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    /// The main window's first show: takes the firmware folder from the
    /// second argument (or asks for it), then shows the main window.
    void Start(const QStringList& arguments);

    const ProgramFolder program;
    const QString executables;

    // Declared in creation order; destroyed in reverse, children first.
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm4> Form4;
    std::unique_ptr<TForm5> Form5;
    std::unique_ptr<TForm6> Form6;
};

}  // namespace vestrane
