# The required-update screen: a view only; the root owns its state and actions.
list(APPEND CVX_APP_QML screens/update/RequiredUpdateScreen.qml)
