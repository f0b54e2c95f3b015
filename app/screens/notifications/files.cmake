# The notifications screen.
list(APPEND CVX_APP_QML
    screens/notifications/NotificationsPage.qml
    screens/notifications/NotificationDetailPage.qml
    screens/notifications/ClearNotificationsDialog.qml
)
list(APPEND CVX_APP_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/screens/notifications)
