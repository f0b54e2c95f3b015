import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The length of a suggested password (whole numbers) and the button that suggests one.
ColumnLayout {
    id: root

    property string lengthText: ""
    property int value: 16
    property int from: 8
    property int to: 20
    property string suggestText: ""
    property bool busy: false

    signal moved(int length)
    signal suggestRequested()

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Text {
            text: root.lengthText
            color: Theme.colors.onSurface
            font.pixelSize: 14
        }
        Slider {
            id: slider
            objectName: root.objectName + "Slider"
            Layout.fillWidth: true
            from: root.from
            to: root.to
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: root.value
            onMoved: root.moved(Math.round(value))
            Accessible.name: root.lengthText
        }
    }
    OutlinedButton {
        objectName: root.objectName + "Suggest"
        Layout.fillWidth: true
        text: root.suggestText
        enabled: !root.busy
        onClicked: root.suggestRequested()
    }
}
