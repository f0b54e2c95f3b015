import QtQuick
import Corvantix.App

// A hidden text field with a show/hide eye; the controller keeps whether it shows.
AppTextField {
    id: root

    property bool revealed: false
    property string showText: ""
    property string hideText: ""

    signal toggleRequested()

    icon: "lock"
    echoMode: revealed ? TextInput.Normal : TextInput.Password
    field.rightPadding: 52

    IconButton {
        objectName: root.objectName + "Eye"
        parent: root.field
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        icon: root.revealed ? "eye-off" : "eye"
        tooltip: root.revealed ? root.hideText : root.showText
        onClicked: root.toggleRequested()
    }
}
