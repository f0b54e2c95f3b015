# The settings screen.
list(APPEND CVX_APP_SOURCES
    screens/settings/settingspages.h)
list(APPEND CVX_APP_QML
    screens/settings/SettingsPage.qml
    screens/settings/AccentPickerSheet.qml
    screens/settings/BackupCodesSavedDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings)
