import QtQuick
import Corvantix.App

// A determinate bar: primary on a 12 % primary track; red when `alert`.
Item {
    id: bar

    property real value: 0          // 0..1
    property bool alert: false
    // What the bar measures, for screen readers ("Download"); the percentage follows.
    property string label: ""
    // While the total is unknown there is no percentage to tell.
    property bool indeterminate: false

    readonly property color ink: alert ? Theme.danger : Theme.colors.progressColor

    implicitWidth: 200
    implicitHeight: 4
    // A plain item offers no value to assistive technology: the name carries it.
    Accessible.role: Accessible.ProgressBar
    Accessible.name: indeterminate ? label
        : (label !== "" ? label + " " : "") + Math.round(Math.max(0, Math.min(1, value)) * 100) + " %"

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
    }
}
