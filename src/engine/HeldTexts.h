// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vestrane {

/// The message texts the commands show, with their English defaults. The
/// windows fill them from the chosen language file (section/key noted on
/// each); the command line uses the defaults.
struct HeldTexts {
    QString doNotEnterThePath =
        QStringLiteral("Do not enter the path to the firmware!");  // Msg/Msg_Do_not_enter_the_path
    QString packageNotFound =
        QStringLiteral("Package for the recovery can not be found!");  // Msg/Msg_Package_not_found
    QString done = QStringLiteral("Done!");                            // Msg/Msg_Done
    QString listEmpty = QStringLiteral("List to remove empty!");       // Msg/Msg_List_empty
    QString deleteSettingsWizard = QStringLiteral(
        "When you delete a \"Settings wizard\" will not tune e-mail. Still add to the list?");  // Msg/Msg_delete_Set_wiz
    QString deleteBrowser = QStringLiteral(
        "When you delete a \"Nokia Browser\" will not work \"OVI Maps\" and \"E-Mail\". Still add to the "
        "list?");  // Msg/Msg_delete_Nokia_Browser
    QString deleteApplicationUpdate = QStringLiteral(
        "When you delete a \"Application Update\" will not tune e-mail. Still add to the list?");  // Msg/Msg_delete_App_upd
    QString willBeFreed = QStringLiteral("Will be freed:");                   // Lbl/Will be freed (second read)
    QString willBeRemoved = QStringLiteral("Will be removed:");               // Lbl/Will be removed (second read)
    QString files = QStringLiteral("files");                                  // Msg/Files
    QString decimalPoint = QStringLiteral(".");                               // Msg/Decimal_point
    QString listReady = QStringLiteral("ready");                              // Lbl/ready
    QString listEmptyWord = QStringLiteral("empty");                          // Lbl/empty
    QString notDeleted = QStringLiteral("Some files could not be deleted:");  // Msg/Msg_Not_deleted
    QString archiverFailed = QStringLiteral("The archiver failed:");          // Msg/Msg_Archiver_failed
    QString notRead = QStringLiteral(
        "Some places of the firmware could not be read; what lies there was left out:");  // Msg/Msg_Not_read
    QString stopped = QStringLiteral("Stopped. What was finished before stays done:");    // Msg/Msg_Stopped
    QString unverifiedList = QStringLiteral(
        "This list is not checked against a real firmware: see Show list before Delete");  // Hint/Unverified list
    QString noNameForTheList = QStringLiteral("No name for the list!");  // Create List/Msg_No_name_for_the_list
    QString noPathToYourFiles =
        QStringLiteral("Do not enter the path to your files!");  // Create List/Msg_Do_not_enter_the_path_to_your_files
    QString newListIsReady = QStringLiteral(
        "The new list is ready and is available in \"My App\"!");  // Create List/Msg_The_new_list_is_ready
    QString badNameForTheList =
        QStringLiteral("The list name can not be used as a file name!");  // Create List/Msg_Bad_name_for_the_list
};

}  // namespace vestrane
