import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// A check box in the theme's colours: filled with the accent's ink when checked, and
// ringed in it while it has the keyboard (the Basic style's own ring is a fixed blue).
CheckBox {
    id: control

    font.pixelSize: 15
    spacing: 10
    opacity: enabled ? 1 : 0.45

    indicator: Rectangle {
        objectName: "checkIndicator"
        implicitWidth: 22
        implicitHeight: 22
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 6
        color: control.checked ? Theme.colors.primaryInk : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: Theme.colors.onSurfaceVariant

        AppIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "check"
            size: 16
            color: Theme.colors.cardColor
        }

        // Keyboard focus ring.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            border.width: 2
            border.color: Theme.colors.primaryInk
            visible: control.activeFocus
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: Theme.colors.onSurface
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }
}
