list(APPEND CVX_APP_QML
    screens/lock/PinField.qml
    screens/lock/EnterPinDialog.qml
    screens/lock/CreatePinDialog.qml
    screens/lock/ChangePinDialog.qml
    screens/lock/LockIntroDialog.qml)
