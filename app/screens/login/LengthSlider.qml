import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The length of a suggested password (whole numbers) and the button that suggests
// one: full width and outlined, or a text button at the right (`suggestAsText`).
ColumnLayout {
    id: root

    property string lengthText: ""
    property int value: 16
    property int from: 8
    property int to: 20
    property string suggestText: ""
    property bool busy: false
    property bool suggestAsText: false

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
        AppSlider {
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
    Loader {
        Layout.fillWidth: !root.suggestAsText
        Layout.alignment: Qt.AlignRight
        sourceComponent: root.suggestAsText ? textSuggest : outlinedSuggest
    }
    Component {
        id: outlinedSuggest
        OutlinedButton {
            objectName: root.objectName + "Suggest"
            text: root.suggestText
            enabled: !root.busy
            onClicked: root.suggestRequested()
        }
    }
    Component {
        id: textSuggest
        FlatButton {
            objectName: root.objectName + "Suggest"
            text: root.suggestText
            enabled: !root.busy
            onClicked: root.suggestRequested()
        }
    }
}
