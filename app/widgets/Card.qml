import QtQuick
import Corvantix.App

// A themed surface: rounded, bordered, with a soft shadow where the theme raises
// cards. `alert` turns the border red.
Rectangle {
    id: card

    property bool alert: false

    color: Theme.colors.cardColor
    radius: Theme.colors.cardRadius
    border.width: alert ? Math.max(1.5, Theme.colors.cardBorderWidth) : Theme.colors.cardBorderWidth
    border.color: alert ? Theme.danger : Theme.colors.cardBorderColor

    // The theme fades through Theme itself; the alert border switches at once, as an
    // animated border repaints the whole card for every step twice a period.

    // Elevation without shaders: two faint offset layers under the card.
    Rectangle {
        z: -1
        visible: Theme.colors.cardElevation > 0
        x: 0
        y: Theme.colors.cardElevation * 0.75
        width: card.width
        height: card.height
        radius: card.radius
        color: Qt.rgba(0.06, 0.09, 0.16, 0.06)
    }
    Rectangle {
        z: -2
        visible: Theme.colors.cardElevation > 0
        x: -1
        y: Theme.colors.cardElevation * 1.5
        width: card.width + 2
        height: card.height
        radius: card.radius + 1
        color: Qt.rgba(0.06, 0.09, 0.16, 0.035)
    }
}
