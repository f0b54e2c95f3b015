# The notifications list and detail screens.
list(APPEND CVX_APP_SOURCES
    screens/notifications/notificationscontroller.h screens/notifications/notificationscontroller.cpp
    screens/notifications/notificationdetailcontroller.h screens/notifications/notificationdetailcontroller.cpp
    screens/notifications/notificationformat.h screens/notifications/notificationformat.cpp
    screens/notifications/clearnotificationsrequest.h screens/notifications/clearnotificationsrequest.cpp)
list(APPEND CVX_APP_QML
    screens/notifications/NotificationsPage.qml
    screens/notifications/NotificationDetailPage.qml
    screens/notifications/ClearNotificationsDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/notifications)
