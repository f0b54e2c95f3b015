# Vault encryption in the app: the keyring's screen at start, the password at
# unlock, and the dialogs that turn it on, off and move the key.
list(APPEND CVX_APP_SOURCES
    screens/encryption/keyringwaitcontroller.h screens/encryption/keyringwaitcontroller.cpp
    screens/encryption/vaultpasswordthrottle.h screens/encryption/vaultpasswordthrottle.cpp
    screens/encryption/vaultpasswordform.h screens/encryption/vaultpasswordform.cpp
    screens/encryption/vaultpasswordgate.h screens/encryption/vaultpasswordgate.cpp
    screens/encryption/vaultchangeform.h screens/encryption/vaultchangeform.cpp
    screens/encryption/vaultencryptionflows.h screens/encryption/vaultencryptionflows.cpp)
list(APPEND CVX_APP_QML
    screens/encryption/KeyringUnavailableScreen.qml
    screens/encryption/VaultPasswordDialog.qml
    screens/encryption/VaultChangeDialog.qml)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/encryption)
