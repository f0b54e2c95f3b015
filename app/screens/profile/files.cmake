# The profile screen.
list(APPEND CVX_APP_SOURCES
    screens/profile/profilecontroller.h screens/profile/profilecontroller.cpp)
list(APPEND CVX_APP_QML
    screens/profile/ProfilePage.qml
    screens/profile/EditBioDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/profile)
