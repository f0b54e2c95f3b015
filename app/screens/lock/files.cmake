list(APPEND CVX_APP_QML
    screens/lock/PinField.qml
    screens/lock/EnterPinDialog.qml
    screens/lock/CreatePinDialog.qml
    screens/lock/ChangePinDialog.qml
    screens/lock/LockIntroDialog.qml)
# The lock screen's controller; the screen itself sits with the shell in main/.
list(APPEND CVX_APP_SOURCES
    screens/lock/lockgate.h
    screens/lock/lockscreencontroller.h screens/lock/lockscreencontroller.cpp)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/lock)
