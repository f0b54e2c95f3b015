# The password change dialog of the settings screen.
list(APPEND CVX_APP_SOURCES
    screens/password/passwordchange.h screens/password/passwordchange.cpp
    screens/password/passwordchangeform.h screens/password/passwordchangeform.cpp)
list(APPEND CVX_APP_QML
    screens/password/ChangePasswordDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/password)
