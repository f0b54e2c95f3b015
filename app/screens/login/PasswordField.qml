import QtQuick
import Corvantix.App

// A hidden text field with a show/hide eye, drawn from its PasswordFieldModel.
AppTextField {
    id: root

    required property PasswordFieldModel fieldModel
    property string showText: ""
    property string hideText: ""

    icon: "lock"
    echoMode: root.fieldModel.revealed ? TextInput.Normal : TextInput.Password
    field.rightPadding: 52
    text: root.fieldModel.value
    onTextChanged: root.fieldModel.value = text

    IconButton {
        objectName: root.objectName + "Eye"
        parent: root.field
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        icon: root.fieldModel.revealed ? "eye-off" : "eye"
        tooltip: root.fieldModel.revealed ? root.hideText : root.showText
        onClicked: root.fieldModel.toggleRevealed()
    }
}
