# The settings screen.
list(APPEND CVX_APP_SOURCES
    screens/settings/settingspages.h
    screens/settings/settingsrequests.h
    screens/settings/settingscontroller.h screens/settings/settingscontroller.cpp screens/settings/settingsflows.cpp
    screens/settings/settingsprofilecard.h screens/settings/settingsprofilecard.cpp
    screens/settings/settingsrecoverystatus.h screens/settings/settingsrecoverystatus.cpp
    screens/settings/settingsappearance.h screens/settings/settingsappearance.cpp
    screens/settings/settingschoice.h screens/settings/settingschoice.cpp
    screens/settings/settingsautolock.h screens/settings/settingsautolock.cpp
    screens/settings/settingssecurity.h screens/settings/settingssecurity.cpp
    screens/settings/settingsclipboard.h screens/settings/settingsclipboard.cpp
    screens/settings/settingsupdates.h screens/settings/settingsupdates.cpp
    screens/settings/settingsdatatools.h screens/settings/settingsdatatools.cpp
    screens/settings/deletecodeform.h screens/settings/deletecodeform.cpp
    screens/settings/importdialogform.h screens/settings/importdialogform.cpp
    screens/settings/importaccountsform.h screens/settings/importaccountsform.cpp
    screens/settings/importfromappform.h screens/settings/importfromappform.cpp
    screens/settings/importpreviewrows.h screens/settings/importpreviewrows.cpp
    screens/settings/exportaccountsform.h screens/settings/exportaccountsform.cpp
    screens/settings/settingsexport.h screens/settings/settingsexport.cpp
    screens/settings/offthread.h
    screens/settings/settingsbackups.h screens/settings/settingsbackups.cpp
    screens/settings/backuppasswordform.h screens/settings/backuppasswordform.cpp
    screens/settings/settingsrating.h screens/settings/settingsrating.cpp)
list(APPEND CVX_APP_QML
    screens/settings/SettingsPage.qml
    screens/settings/SettingsRow.qml
    screens/settings/SettingsSection.qml
    screens/settings/ThemeModeRow.qml
    screens/settings/ChoiceRow.qml
    screens/settings/AccentPickerSheet.qml
    screens/settings/BackupCodesSavedDialog.qml
    screens/settings/UpdateOfferDialog.qml
    screens/settings/UpdateProgressDialog.qml
    screens/settings/UpdateReadyDialog.qml
    screens/settings/UpdateInstallingDialog.qml
    screens/settings/ReleaseNotesDialog.qml
    screens/settings/DeleteAllCodeDialog.qml
    screens/settings/ImportFileDialog.qml
    screens/settings/ImportAccountsDialog.qml
    screens/settings/ImportFromAppDialog.qml
    screens/settings/ExportAccountsDialog.qml
    screens/settings/RateAppDialog.qml
    screens/settings/BackupsSection.qml
    screens/settings/BackupPasswordDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings)
