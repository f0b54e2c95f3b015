import QtQuick
import Corvantix.App

// A determinate bar: primary on a 12 % primary track; red when `alert`.
Item {
    id: bar

    property real value: 0          // 0..1
    property bool alert: false

    readonly property color ink: alert ? Theme.danger : Theme.colors.progressColor

    implicitWidth: 200
    implicitHeight: 4
    Accessible.role: Accessible.ProgressBar

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: bar.alert ? Qt.rgba(bar.ink.r, bar.ink.g, bar.ink.b, 0.12) : Theme.colors.progressTrackColor
    }
    Rectangle {
        height: parent.height
        width: parent.width * Math.max(0, Math.min(1, bar.value))
        radius: height / 2
        color: bar.ink
        Behavior on color { ColorAnimation { duration: 200 } }
    }
}
