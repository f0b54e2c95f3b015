import QtQuick
import Corvantix.App

// Placeholder until the page is drawn.
Item {
    required property QtObject controller
    objectName: "deviceSessionsPage"
}
