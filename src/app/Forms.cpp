// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Forms.h"

#include "app/TForm1.h"
#include "dialogs/TForm2.h"
#include "dialogs/TForm4.h"
#include "dialogs/TForm6.h"
#include "lists/TForm3.h"
#include "lists/TForm5.h"

namespace vestrane {

// An empty executables argument falls back to the program path, so vestrane-rar is looked for
// beside the data folders.
Forms::Forms(const ProgramFolder& programFolder, const QString& executableFolder)
    : program(programFolder), executables(executableFolder.isEmpty() ? programFolder.ProgramPath() : executableFolder) {
    // Form1 is built while the other five pointers are still null; its constructor reaches
    // ShowListState, which tests Form6 for that reason.
    Form1 = std::make_unique<TForm1>(*this);
    Form2 = std::make_unique<TForm2>(*this);
    Form2->FormCreate();
    Form3 = std::make_unique<TForm3>(*this);
    Form3->FormCreate();
    Form4 = std::make_unique<TForm4>(*this);
    Form4->FormCreate();
    Form5 = std::make_unique<TForm5>(*this);
    Form6 = std::make_unique<TForm6>(*this);
    Form6->FormCreate();
}

// Defined here, where the six form types are complete, so the unique_ptr members can delete them.
Forms::~Forms() = default;

void Forms::Start(const QStringList& arguments) {
    Form1->FormShow(arguments);
    Form1->show();
}

}  // namespace vestrane
