import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The strength of a new password: a bar filled to the score in the label's colour,
// the label beside it.
RowLayout {
    id: meter

    property real value: 0
    property string label: ""
    property string tone: ""   // "weak", "medium", "strong" or "" (grey)
    property real barHeight: 6

    readonly property color ink: tone === "strong" ? Theme.success
                               : tone === "medium" ? Theme.warning
                               : tone === "weak" ? Theme.danger
                               : Theme.colors.outline

    spacing: 12

    Rectangle {
        objectName: meter.objectName + "Bar"
        Layout.fillWidth: true
        implicitHeight: meter.barHeight
        radius: meter.barHeight / 2
        color: Qt.rgba(meter.ink.r, meter.ink.g, meter.ink.b, 0.15)
        Accessible.role: Accessible.ProgressBar
        Accessible.name: meter.label

        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, meter.value))
            height: parent.height
            radius: parent.radius
            color: meter.ink
            Behavior on width { NumberAnimation { duration: 150 } }
        }
    }
    Text {
        text: meter.label
        color: meter.ink
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
}
