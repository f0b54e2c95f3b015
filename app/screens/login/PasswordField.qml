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

    PasswordEye {
        objectName: root.objectName + "Eye"
        target: root
        revealed: root.fieldModel.revealed
        showText: root.showText
        hideText: root.hideText
        onClicked: root.fieldModel.toggleRevealed()
    }
}
