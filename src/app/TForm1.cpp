// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TForm1.h"

#include "app/FolderChooser.h"
#include "app/Forms.h"
#include "app/Guard.h"
#include "app/Icons.h"
#include "app/Look.h"
#include "app/Messages.h"
#include "app/Translation.h"
#include "app/WindowSettings.h"
#include "dialogs/TForm2.h"
#include "dialogs/TForm4.h"
#include "dialogs/TForm6.h"
#include "engine/Catalogue.h"
#include "engine/Detection.h"
#include "engine/Language.h"
#include "engine/Sizes.h"
#include "lists/TForm3.h"
#include "lists/TForm5.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/RunFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace vestrane {
namespace {

// The window's least height: the constructor opens it at the greater of this and the layout's own
// hint.
constexpr int kDesignHeight = 360;
constexpr int kDefaultWidth = 700;
// Flat buttons are this plus 4 on each side, so 39 by 39, with a 28-pixel picture inside.
constexpr int kPictureSide = 35;

// A sunken panel parented to the splitter; the constructor then adds it to the splitter in display
// order.
QFrame* MakePanel(const QString& name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

// StrongFocus lets the keyboard reach these flat buttons as well as the mouse.
QToolButton* MakeFlatButton(const QString& name, Picture picture, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(PictureIcon(picture));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(kPictureSide + 4, kPictureSide + 4);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Widens with its panel but keeps a fixed height of at least 39 pixels.
QPushButton* MakePictureButton(const QString& name, Picture picture, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(PictureIcon(picture));
    button->setIconSize(QSize(22, 22));
    button->setMinimumHeight(39);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

/// A flat button's hint is also what a screen reader says for it.
void SetHint(QToolButton* button, const QString& hint) {
    button->setToolTip(hint);
    button->setAccessibleName(hint);
}

}  // namespace

// The order matters: widgets are built, texts and colours set, then minimum widths measured from
// the filled content, and only then are signals connected.
TForm1::TForm1(Forms& forms) : forms_(forms), runner_(this) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Look::Caption());
    Look::SetDesignFont(this, 11, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    PanelSplitter = new QSplitter(Qt::Horizontal, this);
    PanelSplitter->setObjectName(QStringLiteral("PanelSplitter"));
    PanelSplitter->setChildrenCollapsible(false);
    PanelSplitter->setHandleWidth(3);
    Panel2 = MakePanel(QStringLiteral("Panel2"), PanelSplitter);
    Panel3 = MakePanel(QStringLiteral("Panel3"), PanelSplitter);
    Panel4 = MakePanel(QStringLiteral("Panel4"), PanelSplitter);
    Panel5 = MakePanel(QStringLiteral("Panel5"), PanelSplitter);
    Panel7 = MakePanel(QStringLiteral("Panel7"), PanelSplitter);
    Panel8 = MakePanel(QStringLiteral("Panel8"), PanelSplitter);
    for (QFrame* panel : {Panel2, Panel3, Panel4, Panel5, Panel7, Panel8}) PanelSplitter->addWidget(panel);
    const char* const handleNames[] = {"Splitter1", "Splitter2", "Splitter3", "Splitter6", "Splitter5"};
    // A splitter keeps a handle before each widget and never shows the first, so the five visible
    // handles between six panels are handle(1) to handle(5).
    for (int i = 0; i < 5; ++i) PanelSplitter->handle(i + 1)->setObjectName(QString::fromLatin1(handleNames[i]));
    for (int i = 0; i < 5; ++i) PanelSplitter->setStretchFactor(i, 0);
    // Only Panel8, the sixth panel, takes the extra width when the window grows; the other five
    // keep theirs.
    PanelSplitter->setStretchFactor(5, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    BuildCatalogueColumns();
    BuildPanel7();
    BuildPanel8();
    BuildBottomBar();
    root->addWidget(PanelSplitter, 1);
    root->addWidget(Panel1, 0);

    // Texts go in before the minimum widths below are measured, because those widths come from the
    // content's size hints.
    SetDesignTexts();
    ApplyColours();

    // Panels never get narrower than their content, so nothing is clipped;
    // the design's minimum widths still hold where the content is smaller.
    Panel7->setMinimumWidth(std::max(184, Panel7->minimumSizeHint().width()));
    Panel8->setMinimumWidth(std::max(99, Panel8->minimumSizeHint().width()));
    // Starting widths in the order the panels were added, Panel2 through Panel8.
    PanelSplitter->setSizes({100, 100, 100, 100, 184, 100});
    // For example, a layout hint of 420 opens the window at 700 by 420; a hint of 300 still gives
    // 360.
    resize(kDefaultWidth, std::max(kDesignHeight, sizeHint().height()));

    // Connected only now, so the texts set above, the combo's edit text among them, raise no
    // handler.
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    // Sizes measured in one folder say nothing about another.
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::ForgetSizeHints);
    // Every change of the box's text, picked or typed.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm1::ComboBox1Change);
    // Toggled rather than clicked: assistive technology toggles the box
    // without a click, and select-all must follow it just the same.
    connect(CheckBox29, &QCheckBox::toggled, this, &TForm1::CheckBox29Click);
    // The four picture buttons of the right-hand panels: donation, My applications, list creation
    // and the list viewer.
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
}

TForm1::~TForm1() {
    // The measurements post their results to this window: none may outlive it.
    for (SizeWorker& worker : sizeWorkers_) worker.cancel->store(true);
    // Every worker is told to stop before any is waited for, so they wind down together rather
    // than one after another.
    for (SizeWorker& worker : sizeWorkers_) worker.thread->wait();
}

// Combined catalogue entries get no box; each other entry gets one in its column, and appBoxes_ is
// indexed by the entry's box number.
void TForm1::BuildCatalogueColumns() {
    QFrame* const panels[] = {Panel2, Panel3, Panel4, Panel5};
    // One row list per column; entry.column indexes it directly, so catalogue columns run from 0
    // to 3.
    std::vector<const CatalogueEntry*> rows[4];
    for (const CatalogueEntry& entry : Catalogue())
        if (!entry.IsCombined()) rows[entry.column].push_back(&entry);
    for (int column = 0; column < 4; ++column) {
        // Sorted by the row field, so the on-screen order follows the catalogue's row numbers, not
        // its listing order.
        std::sort(rows[column].begin(), rows[column].end(),
                  [](const CatalogueEntry* a, const CatalogueEntry* b) { return a->row < b->row; });
        auto* layout = new QVBoxLayout(panels[column]);
        layout->setContentsMargins(column == 0 ? 10 : 6, 7, 4, 4);
        layout->setSpacing(4);
        for (const CatalogueEntry* entry : rows[column]) {
            auto* box = new QCheckBox(panels[column]);
            box->setObjectName(QStringLiteral("CheckBox%1").arg(entry->box));
            box->setText(entry->formCaption.toString());
            // An entry without a hint gets no tooltip here; StopSizeHints later restores this same
            // plain hint.
            if (!entry->hint.isEmpty()) box->setToolTip(entry->hint.toString());
            appBoxes_[static_cast<size_t>(entry->box)] = box;
            layout->addWidget(box);
        }
        layout->addStretch(1);
    }
}

void TForm1::BuildPanel7() {
    auto* layout = new QVBoxLayout(Panel7);
    layout->setContentsMargins(6, 7, 6, 6);
    layout->setSpacing(4);

    CheckBox29 = new QCheckBox(Panel7);
    CheckBox29->setObjectName(QStringLiteral("CheckBox29"));
    Look::SetDesignFont(CheckBox29, 13, true);
    layout->addWidget(CheckBox29);
    layout->addWidget(Look::Separator(QStringLiteral("Bevel8"), Panel7));

    Label6 = Look::Heading(QStringLiteral("Label6"), Panel7);
    layout->addWidget(Label6);
    Button2 = new QPushButton(Panel7);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(Button2);
    Label4 = new QLabel(Panel7);
    Label4->setObjectName(QStringLiteral("Label4"));
    Look::SetDesignFont(Label4, 11, true);
    Label9 = new QLabel(Panel7);
    Label9->setObjectName(QStringLiteral("Label9"));
    Look::SetDesignFont(Label9, 11, true);
    layout->addWidget(Label4);
    layout->addWidget(Label9);
    layout->addWidget(Look::Separator(QStringLiteral("Bevel7"), Panel7));

    Label7 = Look::Heading(QStringLiteral("Label7"), Panel7);
    layout->addWidget(Label7);
    auto* backupRow = new QHBoxLayout;
    Button4 = new QPushButton(Panel7);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button1 = new QPushButton(Panel7);
    Button1->setObjectName(QStringLiteral("Button1"));
    backupRow->addWidget(Button4);
    backupRow->addWidget(Button1);
    layout->addLayout(backupRow);
    layout->addWidget(Look::Separator(QStringLiteral("Bevel10"), Panel7));

    CheckBox10 = new QCheckBox(Panel7);
    CheckBox10->setObjectName(QStringLiteral("CheckBox10"));
    Look::SetDesignFont(CheckBox10, 11, true);
    layout->addWidget(CheckBox10);
    layout->addWidget(Look::Separator(QStringLiteral("Bevel1"), Panel7));

    Label8 = Look::Heading(QStringLiteral("Label8"), Panel7);
    layout->addWidget(Label8);
    ComboBox1 = new QComboBox(Panel7);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Editable but with NoInsert: typed text never becomes a new item, yet every keystroke still
    // changes the current text and so runs ComboBox1Change.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // Sized for twelve characters plus an icon rather than for the longest language name.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setMinimumContentsLength(12);
    ComboBox1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Label8->setBuddy(ComboBox1);
    layout->addWidget(ComboBox1);
    layout->addStretch(1);
}

void TForm1::BuildPanel8() {
    auto* layout = new QVBoxLayout(Panel8);
    layout->setContentsMargins(6, 7, 6, 6);
    layout->setSpacing(6);

    BitBtn2 = MakePictureButton(QStringLiteral("BitBtn2"), Picture::MyApplications, Panel8);
    BitBtn3 = MakePictureButton(QStringLiteral("BitBtn3"), Picture::CreateList, Panel8);
    layout->addWidget(BitBtn2);
    layout->addWidget(BitBtn3);
    layout->addWidget(Look::Separator(QStringLiteral("Bevel2"), Panel8));

    // The two list-state words stack on the left and the clear button sits on the right, centred
    // between them.
    auto* stateRow = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    Label3 = new QLabel(Panel8);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label2 = new QLabel(Panel8);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* word : {Label3, Label2}) {
        Look::SetDesignFont(word, 15, true);
        words->addWidget(word);
    }
    SpeedButton3 = MakeFlatButton(QStringLiteral("SpeedButton3"), Picture::Clear, Panel8);
    stateRow->addLayout(words);
    stateRow->addStretch(1);
    stateRow->addWidget(SpeedButton3, 0, Qt::AlignVCenter);
    layout->addLayout(stateRow);

    BitBtn4 = MakePictureButton(QStringLiteral("BitBtn4"), Picture::ShowList, Panel8);
    layout->addWidget(BitBtn4);
    layout->addWidget(Look::Separator(QStringLiteral("Bevel3"), Panel8));
    BitBtn1 = MakePictureButton(QStringLiteral("BitBtn1"), Picture::Donate, Panel8);
    Look::SetDesignFont(BitBtn1, 12, false);
    layout->addWidget(BitBtn1);
    layout->addStretch(1);
}

void TForm1::BuildBottomBar() {
    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);

    SpeedButton5 = MakeFlatButton(QStringLiteral("SpeedButton5"), Picture::Add, Panel1);
    layout->addWidget(SpeedButton5, 0, Qt::AlignBottom);

    auto* pathBox = new QGridLayout;
    pathBox->setHorizontalSpacing(4);
    pathBox->setVerticalSpacing(2);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Look::SetDesignFont(Label1, 12, true);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(160);
    Label1->setBuddy(Edit1);
    Button3 = new QPushButton(Panel1);
    Button3->setObjectName(QStringLiteral("Button3"));
    // The visible text is only three dots, so the screen reader is given a word instead.
    Button3->setAccessibleName(QStringLiteral("Browse"));
    // At least 28 pixels: the width of the three dots plus 16, for example 9 + 16 = 25, which is
    // raised to 28.
    Button3->setFixedWidth(std::max(28, Button3->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16));
    pathBox->addWidget(Label1, 0, 0, 1, 2);
    pathBox->addWidget(Edit1, 1, 0);
    pathBox->addWidget(Button3, 1, 1);
    pathBox->setColumnStretch(0, 1);
    // The path box gets three shares of spare width against the single share of the stretch after
    // the delete button.
    layout->addLayout(pathBox, 3);

    SpeedButton4 = MakeFlatButton(QStringLiteral("SpeedButton4"), Picture::Delete, Panel1);
    layout->addWidget(SpeedButton4, 0, Qt::AlignBottom);
    layout->addStretch(1);

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Look::SetDesignFont(Label5, 11, true);
    layout->addWidget(Label5, 0, Qt::AlignRight | Qt::AlignBottom);
}

// Fixed texts the window carries from construction.
void TForm1::SetDesignTexts() {
    SetHint(SpeedButton5, QStringLiteral("Добавить"));
    Label1->setText(QStringLiteral("Путь к прошивке:"));
    Button3->setText(QStringLiteral("..."));
    SetHint(SpeedButton4, QStringLiteral("Удалить"));
    Label5->setText(QStringLiteral("Author: Dorvik"));

    CheckBox29->setText(QStringLiteral("Выбрать все"));
    Label6->setText(QStringLiteral("Сколько освободится места?"));
    Button2->setText(QStringLiteral("Посчитать"));
    Label4->setText(QStringLiteral("Освободится:"));
    Label9->setText(QStringLiteral("Будет удалено:"));
    Label7->setText(QStringLiteral("Резервные копии"));
    Button4->setText(QStringLiteral("Backup"));
    Button1->setText(QStringLiteral("Вернуть"));
    CheckBox10->setText(QStringLiteral("Удалять пустые папки"));
    Label8->setText(QStringLiteral("Язык интерфейса"));
    // A prompt in the edit field, not an item; set before the text-change signal is connected, so
    // it runs no Lang.
    ComboBox1->setEditText(QStringLiteral("Выберете язык"));

    BitBtn2->setText(QStringLiteral("Мои приложения"));
    BitBtn3->setText(QStringLiteral("Создать список"));
    Label3->setText(QStringLiteral("Список"));
    Label2->setText(QStringLiteral("пуст"));
    SetHint(SpeedButton3, QStringLiteral("Очистить"));
    BitBtn4->setText(QStringLiteral("Показать список"));
    BitBtn1->setText(QStringLiteral("Поддержать"));
}

// Ends with ShowListState, so the list-state words take their green or red along with the other
// colours.
void TForm1::ApplyColours() {
    Look::SetTextColour(Label1, Look::kNavy);
    Look::SetTextColour(Label5, Look::kDarkBlue);
    Look::SetTextColour(CheckBox29, Look::kMaroon);
    for (QLabel* heading : {Label6, Label7, Label8}) Look::SetTextColour(heading, Look::kNavy);
    Look::SetTextColour(Button1, Look::kMaroon);
    ShowListState();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The Label1 test keeps ApplyColours from running before the widgets it colours have been
    // built.
    if (event->type() == QEvent::PaletteChange && Label1 != nullptr) {
        // The design colours follow a switch between light and dark.
        static bool applying = false;
        // Shared by every instance; stops a re-entry if colouring raises another palette change
        // while it runs.
        if (applying) return;
        applying = true;
        ApplyColours();
        applying = false;
    }
}

// Null for box 0, for a number past the table, and for any slot that got no box, such as a
// combined entry's.
QCheckBox* TForm1::AppBox(int box) const {
    if (box <= 0 || box >= static_cast<int>(appBoxes_.size())) return nullptr;
    return appBoxes_[static_cast<size_t>(box)];
}

// Reads every box in DetectionOrder without a null test, so each of them must have a box built.
Selection TForm1::CurrentSelection() const {
    Selection selection;
    for (int box : DetectionOrder()) selection.ticks.Set(box, AppBox(box)->isChecked());
    // The ticked user lists come from the My applications window.
    selection.userLists = forms_.Form3->CheckedLists();
    return selection;
}

// The list counts as ready only when the viewer holds at least one entry; during construction the
// viewer does not exist yet, so the words are red and Label2 keeps its design text.
void TForm1::ShowListState() {
    const bool ready = forms_.Form6 != nullptr && !forms_.Form6->Entries().empty();
    for (QLabel* word : {Label3, Label2}) Look::SetTextColour(word, ready ? Look::kGreen : Look::kRed);
    if (forms_.Form6 != nullptr) Label2->setText(ListStateWord(texts, ready ? 1 : 0));
}

// Strips one trailing backslash, then one trailing slash: "x/\" loses both, while "x\/" loses only
// the slash.
QString TForm1::FirmwareFromArgument(QString argument) {
    if (argument.endsWith(u'\\')) argument.chop(1);
    if (argument.endsWith(u'/')) argument.chop(1);
    return argument;
}

void TForm1::FormShow(const QStringList& arguments) {
    Guarded(this, [&] {
        // The entry at index 2, empty when the list is shorter; only then is the folder prompt
        // shown, modally.
        const QString argument = arguments.value(2);
        if (!argument.isEmpty()) {
            Edit1->setText(FirmwareFromArgument(argument));
            CheckApps();
        } else {
            forms_.Form2->exec();
        }
    });
}

// Runs detection through the runner without a stop button; the lookup is built inside the work, so
// it lives only for that run.
void TForm1::CheckApps() {
    const QString firmware = Edit1->text();
    const ProgramFolder& program = forms_.program;
    const DetectionResult result = runner_.Run(QStringLiteral("Looking for the applications of the firmware"),
                                               EngineRunner::Stop::NotAllowed, [&](const Work& work) {
                                                   RealFileSystem fs;
                                                   FirmwareLookup lookup(fs);
                                                   return vestrane::CheckApps(program, firmware, lookup, work);
                                               });
    // Only probed boxes change; a box detection did not look at keeps its tick.
    for (const auto& [box, present] : result.probed)
        if (QCheckBox* check = AppBox(box)) check->setChecked(present);
    // The probed ticks are already set when an error ends the run; stopping the hints first puts
    // back the plain tooltips before the throw.
    if (!result.end.error.isEmpty()) {
        StopSizeHints();
        throw Error(result.end.error);
    }
    StartSizeHints(result.PresentBoxes());
    // A box left unticked there may stand for an application that is present.
    if (!result.unreadable.isEmpty()) Messages::Error(this, UnreadableMessage(result.unreadable));
}

// StopSizeHints raises the generation first, so a result still on its way from an earlier worker
// is ignored on arrival.
void TForm1::StartSizeHints(const std::vector<int>& present) {
    StopSizeHints();
    // Kept even when nothing is measured below, for an empty list or an empty firmware path.
    measuredBoxes_ = present;
    const QString firmware = Edit1->text();
    if (present.empty() || firmware.isEmpty()) return;
    Selection selection;
    for (int box : present) selection.ticks.Set(box, true);
    const quint64 generation = sizesGeneration_;
    // Program, firmware and selection are copied into the worker, which touches no widget; its
    // result comes back through a queued call on the window's thread.
    const ProgramFolder program = forms_.program;
    auto cancel = std::make_unique<std::atomic<bool>>(false);
    // The flag is owned by the worker's entry in sizeWorkers_, which is kept until its thread has
    // finished, so this pointer stays valid while the thread runs.
    const std::atomic<bool>* stop = cancel.get();
    // `this` may be captured because the destructor cancels and waits for every worker before the
    // window goes.
    std::unique_ptr<QThread> thread(QThread::create([this, program, firmware, selection, generation, stop] {
        try {
            RealFileSystem fs;
            FirmwareLookup lookup(fs);
            const ApplicationSizes sizes =
                MeasureApplications(program, lookup, firmware, selection, Work(Work::ReportFn(), stop));
            QMetaObject::invokeMethod(
                this, [this, generation, sizes] { ShowSizeHints(generation, sizes); }, Qt::QueuedConnection);
        } catch (...) {
            // The hints are a convenience: without them the boxes keep their
            // plain hints, and every command still measures for itself.
        }
    }));
    // Low priority, so the measuring competes less with the window's own thread.
    thread->start(QThread::LowPriority);
    sizeWorkers_.push_back(SizeWorker{std::move(thread), std::move(cancel)});
}

// Runs on every edit of the path: measurements of one folder say nothing about another.
void TForm1::ForgetSizeHints() {
    measuredBoxes_.clear();
    StopSizeHints();
}

void TForm1::StopSizeHints() {
    // Raising the generation makes ShowSizeHints drop any result already queued by a worker
    // started before.
    ++sizesGeneration_;
    for (SizeWorker& worker : sizeWorkers_) worker.cancel->store(true);
    // Only finished workers are removed; running ones keep their entry, and with it their thread
    // and stop flag, until a later call or the destructor.
    std::erase_if(sizeWorkers_, [](const SizeWorker& worker) { return worker.thread->isFinished(); });
    for (const CatalogueEntry& entry : Catalogue())
        if (QCheckBox* box = AppBox(entry.box)) box->setToolTip(entry.hint.toString());
}

// Example: a worker started at generation 4 finishes after the path was edited, which made it 5;
// its result is dropped at the first test.
void TForm1::ShowSizeHints(quint64 generation, const ApplicationSizes& sizes) {
    if (generation != sizesGeneration_) return;  // measured for an earlier detection
    const QString decimalPoint = QLocale().decimalPoint();
    for (const ApplicationSize& application : sizes.applications) {
        // User-list sizes have no box of their own to carry a hint.
        if (application.userList) continue;
        for (const CatalogueEntry& entry : Catalogue()) {
            // Matched on the entry's base name, so every non-combined entry with that base gets
            // the same size.
            if (entry.IsCombined() || entry.base != application.name) continue;
            QCheckBox* box = AppBox(entry.box);
            if (box == nullptr) continue;
            QString hint = entry.hint.toString();
            // The plain hint, if any, stays first, with the size on its own line after it, written
            // with the locale's decimal point.
            if (!hint.isEmpty()) hint += u'\n';
            box->setToolTip(hint + SizeHint(texts, application.size, decimalPoint));
        }
    }
}

// Both take the whole set of windows, since language texts and files reach beyond this one.
void TForm1::LoadLangInFolder() { vestrane::LoadLangInFolder(forms_); }

void TForm1::Lang() { vestrane::Lang(forms_); }

// Runs for each change of the box's text, typed or picked, and reports any failure through
// Guarded.
void TForm1::ComboBox1Change() {
    Guarded(this, [&] { Lang(); });
}

QString TForm1::OpenFolderDlg() { return FolderChooser::Choose(this, folderChooserTitle); }

// Only boxes in DetectionOrder are set; each must exist, as the result is used without a null
// test.
void TForm1::SetAllAppChecks(bool ticked) {
    for (int box : DetectionOrder()) AppBox(box)->setChecked(ticked);
}

void TForm1::Button3Click() {
    Guarded(this, [&] {
        // A new path raises textChanged, which forgets the old size hints before detection starts.
        Edit1->setText(OpenFolderDlg());
        CheckApps();
    });
}

// Runs on the toggle, including one made by code, and ticks or clears every detected box to match.
void TForm1::CheckBox29Click() {
    Guarded(this, [&] { SetAllAppChecks(CheckBox29->isChecked()); });
}

void TForm1::BitBtn2Click() {
    Guarded(this, [&] {
        // Shown without blocking, brought forward and focused; the list creation and donation
        // windows below run modally instead.
        forms_.Form3->show();
        forms_.Form3->raise();
        forms_.Form3->activateWindow();
    });
}

void TForm1::BitBtn3Click() {
    Guarded(this, [&] { forms_.Form5->exec(); });
}

void TForm1::BitBtn4Click() {
    Guarded(this, [&] {
        forms_.Form6->show();
        forms_.Form6->raise();
        forms_.Form6->activateWindow();
    });
}

void TForm1::BitBtn1Click() {
    Guarded(this, [&] { forms_.Form4->exec(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close is refused while the runner's work is going, so the window cannot go from under it.
    if (runner_.Running()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Settings first, then the "temp" folder is removed only when the program folder can be locked at
// once and the firmware path passes the check.
void TForm1::FormClose() {
    // A settings file that cannot be written is reported; the close goes on.
    SaveSettings(forms_);
    Guarded(this, [&] {
        std::optional<ProgramFolderLock> lock;
        try {
            // A zero wait: one try, and if another program holds the lock the folder is left as it
            // is.
            lock.emplace(forms_.program, std::chrono::milliseconds(0));
        } catch (const Error&) {
            return;  // another program is working there: its "temp" stays
        }
        // A firmware folder the user keeps inside "temp" must not go with
        // it (the commands refuse to work on one there).
        try {
            RequireUsableFirmware(forms_.program, Edit1->text());
        } catch (const Error&) {
            return;
        }
        // Its result is not examined: a missing folder is nothing to report.
        DeleteSilently(forms_.program.File(QStringLiteral("temp")));
    });
    // The other windows are hidden before quitting, so none stays on screen while the program
    // ends.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this) window->hide();
    QApplication::quit();
}

}  // namespace vestrane
