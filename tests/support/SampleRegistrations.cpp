// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SampleRegistrations.h"

#include "support/ResourceWriter.h"

namespace vestrane::test {

namespace {

// These values go into the hidden and embeddability bytes of the viewer and search registrations.
// Every other application keeps the struct's 0.
constexpr quint8 kHidden = 1;
constexpr quint8 kEmbeddable = 1;

// One sample application: where its registration lies, what the registration holds, and the
// captions and icon for its localisable files.
struct SampleApp {
    QString registration;  ///< under the firmware folder
    RegistrationInfo info;
    QString localisable;    ///< under the firmware folder, without suffix; empty: none in the sample
    bool languages = true;  ///< ".r01" and ".r16"; else ".rsc" alone
    QString english;
    QString russian;
    QString icon;
};

// Only the UID, the executable and the localisable path are filled in. Every other field keeps
// RegistrationInfo's default, so Apps sets flags on the returned copy where an application needs
// them.
RegistrationInfo Info(quint32 uid, const QString& appFile, const QString& localisable) {
    RegistrationInfo info;
    info.uid = uid;
    info.appFile = appFile;
    info.localisableFile = localisable;
    return info;
}

// The older ROM folder holds the applications built into the sample's
// platform, the import folder the others, as the list files name them.
std::vector<SampleApp> Apps() {
    // rom, import and apps are places under the firmware folder, written with forward slashes. dir
    // is the backslashed path stored inside the files, as the localisable path and icon file, and
    // is never a place in the tree.
    const QString rom = QStringLiteral("Private/10003A3F/APPS/");
    const QString import = QStringLiteral("Private/10003A3F/Import/apps/");
    const QString apps = QStringLiteral("Resource/Apps/");
    const QString dir = QStringLiteral("\\resource\\apps\\");
    std::vector<SampleApp> list;
    const auto add = [&](const QString& folder, const QString& name, RegistrationInfo info, const QString& localisable,
                         const QString& english, const QString& russian, const QString& icon) {
        // A bare localisable name becomes a path under Resource/Apps/, and a bare icon name
        // becomes a path under dir. An empty name stays empty, so that application gets only its
        // registration. Every entry starts with languages true.
        list.push_back({folder + name, std::move(info), localisable.isEmpty() ? QString() : apps + localisable, true,
                        english, russian, icon.isEmpty() ? QString() : dir + icon});
    };
    add(rom, QStringLiteral("ABOUT_reg.rsc"), Info(0x10005A22, QStringLiteral("About"), dir + QStringLiteral("About")),
        QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("Об устройстве"),
        QStringLiteral("About_aif.mif"));
    add(rom, QStringLiteral("CalcSoft_reg.rsc"),
        Info(0x10005902, QStringLiteral("Calcsoft"), dir + QStringLiteral("Calcsoft")), QStringLiteral("Calcsoft"),
        QStringLiteral("Calculator"), QStringLiteral("Калькулятор"), QStringLiteral("Calcsoft_aif.mif"));
    // The file is spelled "notepad" in the tree, while the registration names "Notepad". The two
    // spellings differ only in case, as in the sample.
    add(rom, QStringLiteral("Notepad_reg.rsc"),
        Info(0x10005907, QStringLiteral("Notepad"), dir + QStringLiteral("Notepad")), QStringLiteral("notepad"),
        QStringLiteral("Notes"), QStringLiteral("Заметки"), QStringLiteral("Notepad_aif.mif"));
    RegistrationInfo viewer = Info(0x1000599D, QStringLiteral("NpdViewer"), dir + QStringLiteral("NpdViewer"));
    viewer.hidden = kHidden;
    viewer.embeddability = kEmbeddable;
    viewer.dataTypes = {QStringLiteral("text/plain")};
    add(rom, QStringLiteral("NpdViewer_reg.rsc"), viewer, QStringLiteral("NpdViewer"), QStringLiteral("Notes viewer"),
        QStringLiteral("Просмотр заметок"), QStringLiteral("NpdViewer_aif.mif"));
    // The sample holds neither the executable nor the localisable file:
    // a registration left behind.
    add(rom, QStringLiteral("Phonebook2_reg.rsc"),
        Info(0x101F4CCE, QStringLiteral("Phonebook2"), dir + QStringLiteral("Phonebook2")), {}, {}, {}, {});
    add(rom, QStringLiteral("converter_reg.rsc"),
        Info(0x101F4668, QStringLiteral("converter"), dir + QStringLiteral("converter")), QStringLiteral("Converter"),
        QStringLiteral("Converter"), QStringLiteral("Конвертер"), QStringLiteral("converter_aif.mif"));
    add(rom, QStringLiteral("cshelp_reg.rsc"),
        Info(0x10005234, QStringLiteral("Cshelp"), dir + QStringLiteral("Cshelp")), QStringLiteral("cshelp"),
        QStringLiteral("Help"), QStringLiteral("Справка"), QStringLiteral("cshelp_aif.mif"));
    // Here the localisable name differs from the executable's, and the icon has no "_aif" suffix.
    RegistrationInfo search = Info(0x10282411, QStringLiteral("SrchUiApp"), dir + QStringLiteral("srchuiapp_loc"));
    search.embeddability = kEmbeddable;
    add(rom, QStringLiteral("srchuiapp_reg.rsc"), search, QStringLiteral("srchuiapp_loc"), QStringLiteral("Search"),
        QStringLiteral("Поиск"), QStringLiteral("srchuiapp.mif"));

    add(import, QStringLiteral("AdobeReader_reg.rsc"),
        Info(0x20001BB9, QStringLiteral("AdobeReader"), dir + QStringLiteral("AdobeReader")),
        QStringLiteral("AdobeReader"), QStringLiteral("Adobe Reader"), QStringLiteral("Adobe Reader"),
        QStringLiteral("AdobeReader_aif.mif"));
    // FileBrowser is the only entry with a group name, and its Russian caption is left empty.
    RegistrationInfo browser = Info(0x102828D6, QStringLiteral("FileBrowser"), dir + QStringLiteral("FileBrowser"));
    browser.groupName = QStringLiteral("RnD Tools");
    add(import, QStringLiteral("FileBrowser_reg.rsc"), browser, QStringLiteral("FileBrowser"),
        QStringLiteral("FileBrowser"), {}, QStringLiteral("filebrowser_aif.mif"));
    // back() is the entry just pushed, so only FileBrowser gets a single ".rsc" file, and its
    // empty Russian caption is never written.
    list.back().languages = false;
    add(import, QStringLiteral("QO_FileManager_reg.rsc"),
        Info(0x200002C0, QStringLiteral("QO_FileManager"), dir + QStringLiteral("QO_FileManager")),
        QStringLiteral("QO_FileManager"), QStringLiteral("Quickoffice"), QStringLiteral("Quickoffice"),
        QStringLiteral("QO_FileManager_aif.mif"));
    add(import, QStringLiteral("QuickPoint_reg.rsc"),
        Info(0x200002C3, QStringLiteral("QuickPoint"), dir + QStringLiteral("QuickPoint")),
        QStringLiteral("QuickPoint"), QStringLiteral("Quickpoint"), QStringLiteral("Quickpoint"),
        QStringLiteral("QuickPoint_aif.mif"));
    add(import, QStringLiteral("QuickSheet_reg.rsc"),
        Info(0x200002C2, QStringLiteral("QuickSheet"), dir + QStringLiteral("QuickSheet")),
        QStringLiteral("QuickSheet"), QStringLiteral("Quicksheet"), QStringLiteral("Quicksheet"),
        QStringLiteral("QuickSheet_aif.mif"));
    add(import, QStringLiteral("QuickWord_reg.rsc"),
        Info(0x200002C1, QStringLiteral("QuickWord"), dir + QStringLiteral("QuickWord")), QStringLiteral("QuickWord"),
        QStringLiteral("Quickword"), QStringLiteral("Quickword"), QStringLiteral("QuickWord_aif.mif"));
    add(import, QStringLiteral("ZipManager_reg.rsc"),
        Info(0x2000023D, QStringLiteral("ZipManager"), dir + QStringLiteral("ZipManager")),
        QStringLiteral("ZipManager"), QStringLiteral("Zip manager"), QStringLiteral("Zip-менеджер"),
        QStringLiteral("ZipManager_aif.mif"));
    add(import, QStringLiteral("fmradio_reg.rsc"),
        Info(0x10207A89, QStringLiteral("fmradio"), dir + QStringLiteral("fmradio")), QStringLiteral("fmradio"),
        QStringLiteral("Radio"), QStringLiteral("Радио"), QStringLiteral("fmradio_aif.mif"));
    return list;
}

// The caption serves as both the short and the long caption. The icon count is 1 when an icon file
// is named and 0 otherwise, and the path is stored as given.
QByteArray Localisable(const QString& caption, const QString& icon) {
    return LocalisableFile({caption, caption, static_cast<quint16>(icon.isEmpty() ? 0 : 1), icon});
}

}  // namespace

// Files follow the order of Apps: first the registration, then no localisable file, one ".rsc", or
// ".r01" (English) and ".r16" (Russian). So About gives three files, FileBrowser two and
// Phonebook2 one.
std::vector<SampleFile> SampleRegistrationFiles() {
    std::vector<SampleFile> files;
    for (const SampleApp& app : Apps()) {
        files.push_back({app.registration, RegistrationFile(app.info)});
        if (app.localisable.isEmpty()) continue;
        if (!app.languages) {
            files.push_back({app.localisable + QStringLiteral(".rsc"), Localisable(app.english, app.icon)});
            continue;
        }
        files.push_back({app.localisable + QStringLiteral(".r01"), Localisable(app.english, app.icon)});
        files.push_back({app.localisable + QStringLiteral(".r16"), Localisable(app.russian, app.icon)});
    }
    return files;
}

}  // namespace vestrane::test
