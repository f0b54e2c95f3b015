# The devices screen.
list(APPEND CVX_APP_QML
    screens/devices/DeviceSessionsPage.qml
    screens/devices/AccountPasswordDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/devices)
