import QtQuick
import Corvantix.App

// Placeholder until the dialog is drawn.
DialogFrame {
    objectName: "clearNotificationsDialog"
    title: "Clear notifications"
}
