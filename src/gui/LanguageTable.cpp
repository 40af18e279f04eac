// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LanguageTable.h"

#include "platform/IniFile.h"

#include <array>

namespace vestrane {
namespace {

// Row builders. Each fixes the row's target kind and passes the section, key, fallback text, form
// number and object name through unchanged. A Text row sets the visible text of the object that
// has the given name.
constexpr LanguageRead Text(QStringView section, QStringView key, QStringView defaultText, int form,
                            QStringView object) {
    return {LanguageTarget::Text, section, key, defaultText, form, object};
}
// A Hint row targets the named object's hint rather than its text; the row shape is otherwise
// identical to a Text row.
constexpr LanguageRead Hint(QStringView section, QStringView key, QStringView defaultText, int form,
                            QStringView object) {
    return {LanguageTarget::Hint, section, key, defaultText, form, object};
}
// A Caption row names no object: it titles the window given by its form number, so the object
// field stays empty.
constexpr LanguageRead Caption(QStringView section, QStringView key, QStringView defaultText, int form) {
    return {LanguageTarget::Caption, section, key, defaultText, form, {}};
}

// The main window is window 1; the others follow in start-up order.
constexpr std::array kPassReads{
    Text(u"AppCheck", u"Drawing", u"Drawing", 1, u"applicationCheckBox:Drawing"),
    Text(u"AppCheck", u"FileBrowser", u"FileBrowser", 1, u"applicationCheckBox:filebrowser"),
    Text(u"AppCheck", u"ZIP Manager", u"ZIP Manager", 1, u"applicationCheckBox:zip_manager"),
    Text(u"AppCheck", u"Quick Office", u"Quick Office", 1, u"applicationCheckBox:quickoffice"),
    Text(u"AppCheck", u"Adobe Reader", u"Adobe Reader", 1, u"applicationCheckBox:adobereader"),
    Text(u"AppCheck", u"Welcome", u"Welcome", 1, u"applicationCheckBox:Welcome2"),
    Text(u"AppCheck", u"My Nokia", u"My Nokia", 1, u"applicationCheckBox:My Nokia"),
    Text(u"AppCheck", u"About", u"About", 1, u"applicationCheckBox:about"),
    Text(u"AppCheck", u"Ovi Contacts", u"Ovi Contacts", 1, u"applicationCheckBox:OviContact"),
    Text(u"AppCheck", u"Phone switch", u"Phone switch", 1, u"applicationCheckBox:Switch"),
    Text(u"AppCheck", u"Speed dial", u"Speed dial", 1, u"applicationCheckBox:Speeddial"),
    Text(u"AppCheck", u"Settings wizard", u"Settings wizard", 1, u"applicationCheckBox:settingwizard"),
    Text(u"AppCheck", u"Operator menu", u"Operator menu", 1, u"applicationCheckBox:Operator Menu"),
    Text(u"AppCheck", u"Voice commands", u"Voice commands", 1, u"applicationCheckBox:VOICECOMMANDS"),
    Text(u"AppCheck", u"Message reader", u"Message reader", 1, u"applicationCheckBox:TTS + Message Reader"),
    Text(u"AppCheck", u"Active notes", u"Active notes", 1, u"applicationCheckBox:activenotes"),
    Text(u"AppCheck", u"Notes", u"Notes", 1, u"applicationCheckBox:Notes"),
    Text(u"AppCheck", u"Nokia Browser", u"Nokia Browser", 1, u"applicationCheckBox:browser"),
    Text(u"AppCheck", u"Calculator", u"Calculator", 1, u"applicationCheckBox:Calc"),
    Text(u"AppCheck", u"Accessory setup", u"Accessory setup", 1, u"applicationCheckBox:Accessery"),
    Text(u"AppCheck", u"OVI Maps", u"OVI Maps", 1, u"applicationCheckBox:NokiaMaps"),
    Text(u"AppCheck", u"Ovi Music", u"Ovi Music", 1, u"applicationCheckBox:musicshop"),
    Text(u"AppCheck", u"Ovi Sync", u"Ovi Sync", 1, u"applicationCheckBox:OVI Sync"),
    Text(u"AppCheck", u"Ovi store", u"Ovi store", 1, u"applicationCheckBox:ovi_store"),
    Text(u"AppCheck", u"Share Online", u"Share Online", 1, u"applicationCheckBox:share online_sbaeo"),
    Text(u"AppCheck", u"Image Editor", u"Image Editor", 1, u"applicationCheckBox:ImageEditor"),
    Text(u"AppCheck", u"Voice recorder", u"Voice recorder", 1, u"applicationCheckBox:voicerecorder"),
    Text(u"AppCheck", u"Swipe to Unlock", u"Swipe to Unlock", 1, u"applicationCheckBox:SlideUnlock"),
    Text(u"AppCheck", u"Converter", u"Converter", 1, u"applicationCheckBox:Converter"),
    Text(u"AppCheck", u"Radio", u"Radio", 1, u"applicationCheckBox:Radio"),
    Text(u"AppCheck", u"Dictionary", u"Dictionary", 1, u"applicationCheckBox:dictionary"),
    Text(u"AppCheck", u"Chat", u"Chat", 1, u"applicationCheckBox:Chat"),
    Text(u"AppCheck", u"Search", u"Search", 1, u"applicationCheckBox:search"),
    Text(u"AppCheck", u"Help", u"Help", 1, u"applicationCheckBox:help"),
    Text(u"AppCheck", u"E-Mail", u"E-Mail", 1, u"applicationCheckBox:email"),
    Text(u"AppCheck", u"Podcasting", u"Podcasting", 1, u"applicationCheckBox:podcasting"),
    Text(u"AppCheck", u"Image print", u"Image print", 1, u"applicationCheckBox:ImagePrint"),
    Text(u"AppCheck", u"Video Call", u"Video Call", 1, u"applicationCheckBox:VideoCall"),
    Text(u"AppCheck", u"SW update", u"SW update", 1, u"applicationCheckBox:ApplicationUpdate"),
    Text(u"AppCheck", u"Music Player", u"Music Player", 1, u"applicationCheckBox:MusicPlayer"),
    Text(u"AppCheck", u"File Manager", u"File Manager", 1, u"applicationCheckBox:FileManager"),
    Text(u"AppCheck", u"Here and Now", u"Here and Now", 1, u"applicationCheckBox:Here And Now"),
    Text(u"AppCheck", u"Gallery", u"Gallery", 1, u"applicationCheckBox:Gallery"),
    Text(u"AppCheck", u"Video sharing", u"Video sharing", 1, u"applicationCheckBox:Videosharing"),
    Text(u"AppCheck", u"Internet Phone", u"Internet Phone", 1, u"applicationCheckBox:Internet Phone"),
    Text(u"AppCheck", u"Select All", u"Select All", 1, u"selectAllCheckBox"),
    Text(u"AppCheck", u"Remove empty folders", u"Remove empty folders", 1, u"removeEmptyFoldersCheckBox"),

    Text(u"Btn", u"Calculate", u"Calculate", 1, u"calculateButton"),
    Text(u"Btn", u"Return", u"Return", 1, u"returnButton"),
    Text(u"Btn", u"Backup", u"Backup", 1, u"backupButton"),
    Text(u"Btn", u"My App", u"My App", 1, u"userListsButton"),
    Text(u"Btn", u"Create List", u"Create List", 1, u"createListButton"),
    Text(u"Btn", u"Donate", u"Donate", 1, u"donateButton"),
    Text(u"Btn", u"Show list", u"Show list", 1, u"showListButton"),

    Text(u"Lbl", u"How many free places?", u"How many free places?", 1, u"calculateLabel"),
    Text(u"Lbl", u"Application Backup", u"Application Backup", 1, u"backupLabel"),
    Text(u"Lbl", u"List", u"List", 1, u"listLabel"),
    LanguageRead{LanguageTarget::ListState, {}, {}, {}, 1, u"listStateLabel"},

    Text(u"Lbl", u"Path to the firmware", u"Path to the firmware:", 1, u"firmwareLabel"),
    Text(u"Lbl", u"Will be freed", u"Will be freed:", 1, u"freedLabel"),
    Text(u"Lbl", u"Language", u"Language", 1, u"languageLabel"),
    Text(u"Lbl", u"Will be removed", u"Will be removed", 1, u"removedLabel"),  // no colon on the label

    Hint(u"Hint", u"Clear", u"Clear", 1, u"clearButton"),
    Hint(u"Hint", u"Add", u"Add", 1, u"addButton"),
    Hint(u"Hint", u"Delete", u"Delete", 1, u"deleteButton"),

    Caption(u"Btn", u"My App", u"My App", 3),
    Caption(u"Btn", u"Donate", u"Donate", 4),
    Caption(u"Lbl", u"List of files to delete", u"List of files to delete", 6),

    Text(u"Donate", u"If you liked",
         u"If you liked one of my programs or activities, you can donate any amount of money on these purses:", 4,
         u"appealText"),

    Caption(u"Create List", u"Create a schedule for removing", u"Create a schedule for removing", 5),
    Text(u"Create List", u"Name the new list", u"Name the new list:", 5, u"nameLabel"),
    Text(u"Create List", u"The path to the folder with the files", u"The path to the folder with the files:", 5,
         u"folderLabel"),
    Text(u"Create List", u"Create", u"Create", 5, u"createButton"),
    Text(u"Create List", u"Create a language pack", u"Create a language pack", 5, u"languagePackCheckBox"),
};

// ReadPromptTexts reads these rows by index, so their order matters. The prompt label is row 0 and
// the folder chooser's title is row 1. Reordering or inserting rows here would swap or shift those
// two texts.
constexpr std::array kPromptReads{
    Text(u"Lbl", u"Enter the path to the firmware", u"Enter the path to the firmware", 2, u"promptLabel"),
    LanguageRead{LanguageTarget::ChooserTitle,
                 u"Msg",
                 u"Specify_the_directory",
                 u"Specify the directory with the unpacked firmware",
                 2,
                 {}},
};

// The package window's texts; the object names the PackageTexts member.
constexpr std::array kPackageReads{
    Text(u"Packages", u"From a package", u"From a package...", 3, u"fromPackage"),
    Text(u"Packages", u"Caption", u"Packages of the firmware", 0, u"caption"),
    Text(u"Packages", u"Name", u"Name", 0, u"name"),
    Text(u"Packages", u"UID", u"UID", 0, u"uid"),
    Text(u"Packages", u"Files", u"Files", 0, u"files"),
    Text(u"Packages", u"Present", u"Present", 0, u"present"),
    Text(u"Packages", u"Size", u"MB", 0, u"size"),
    Text(u"Packages", u"List name", u"List name:", 0, u"listName"),
    Text(u"Packages", u"Save", u"Save as user lists", 0, u"save"),
    Text(u"Packages", u"Close", u"Close", 0, u"close"),
    Text(u"Packages", u"Reading", u"Reading the package stubs", 0, u"reading"),
    Text(u"Packages", u"None", u"The firmware holds no package stubs in \\system\\install.", 0, u"none"),
    Text(u"Packages", u"Not read", u"Stubs that could not be read:", 0, u"notRead"),
    Text(u"Packages", u"Saved", u"Saved as user lists:", 0, u"saved"),
};

// All three QStringView fields become QString for the IniFile call. The row's default text is the
// fallback argument, so every row has a text even with an empty or partial language file. The same
// Read serves every table here.
QString Read(const IniFile& file, const LanguageRead& row) {
    return file.ReadString(row.section.toString(), row.key.toString(), row.defaultText.toString());
}

}  // namespace

// The spans view constexpr arrays with static storage, so callers may keep them for the program's
// lifetime.
std::span<const LanguageRead> LanguagePassReads() { return kPassReads; }
std::span<const LanguageRead> PromptReads() { return kPromptReads; }
// Each package row's object field names a PackageTexts member rather than a widget, and most of
// these rows carry form 0.
std::span<const LanguageRead> PackageReads() { return kPackageReads; }

// Reads the held texts into `held`, then walks the pass table in its written order. `apply`
// receives each row together with its text, and decides what that row means for its form and
// object.
void WalkLanguagePass(const IniFile& file, HeldTexts& held,
                      const std::function<void(const LanguageRead&, const QString&)>& apply) {
    // The held texts first: the list state word is one of them.
    held = ReadHeldTexts(file);
    // A ListState row has no section or key, so no read is made for it and `apply` gets an empty
    // string. The word it shows comes from the held texts read just above, which is why those are
    // read before the loop.
    for (const LanguageRead& row : kPassReads)
        apply(row, row.target == LanguageTarget::ListState ? QString() : Read(file, row));
}

// The braces fill PromptTexts in declaration order: index 0, the prompt label's text, goes first
// and index 1, the chooser title, second. This pairing follows the order of kPromptReads.
PromptTexts ReadPromptTexts(const IniFile& file) { return {Read(file, kPromptReads[0]), Read(file, kPromptReads[1])}; }

}  // namespace vestrane
