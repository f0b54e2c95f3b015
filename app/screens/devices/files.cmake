# The devices screen.
list(APPEND CVX_APP_SOURCES
    screens/devices/devicesessionscontroller.h screens/devices/devicesessionscontroller.cpp
    screens/devices/devicesessioncards.h screens/devices/devicesessioncards.cpp
    screens/devices/accountpasswordform.h screens/devices/accountpasswordform.cpp)
list(APPEND CVX_APP_QML
    screens/devices/DeviceSessionsPage.qml
    screens/devices/AccountPasswordDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/devices)
