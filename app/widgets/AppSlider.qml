import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// A slider in the theme's colours: the part up to the handle and the handle in the
// accent's ink, ringed in it while it has the keyboard (the Basic style's own ring
// is a fixed blue).
Slider {
    id: control

    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: control.availableWidth
        height: implicitHeight
        radius: 2
        color: Theme.colors.progressTrackColor

        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.colors.primaryInk
        }
    }

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: 10
        color: Theme.colors.primaryInk

        // Keyboard focus ring.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.colors.primaryInk
            visible: control.activeFocus
        }
    }
}
