# The required-update gate: its controller and screen.
list(APPEND CVX_APP_SOURCES
    screens/update/updategate.h screens/update/updatereadyrequest.h
    screens/update/requiredupdatecontroller.h screens/update/requiredupdatecontroller.cpp)
list(APPEND CVX_APP_QML screens/update/RequiredUpdateScreen.qml)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/update)
