import QtQuick
import Corvantix.App

// "Confirm Primary Device": the account password in a hidden field with a show/hide
// eye. Confirm or Enter answers the typed text; an empty field leaves "Password is
// required." under it and the dialog open. Cancel answers nothing; a tap outside
// does not close it.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "accountPasswordDialog"
    title: form ? form.title : ""
    dismissible: false

    function accept() {
        if (dialog.form && dialog.form.submit(passwordField.text))
            dialog.finished(passwordField.text);
    }

    Keys.onEscapePressed: dialog.finished(undefined)

    Text {
        width: parent.width
        text: dialog.form ? dialog.form.text : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 15
        lineHeight: 1.25
        wrapMode: Text.WordWrap
    }

    AppTextField {
        id: passwordField
        objectName: "passwordField"
        width: parent.width
        focus: true
        icon: "lock"
        label: dialog.form ? dialog.form.fieldLabel : ""
        echoMode: dialog.form && dialog.form.revealed ? TextInput.Normal : TextInput.Password
        errorText: dialog.form ? dialog.form.passwordError : ""
        field.rightPadding: 52
        onAccepted: dialog.accept()

        PasswordEye {
            objectName: "passwordFieldEye"
            target: passwordField
            revealed: dialog.form ? dialog.form.revealed : false
            showText: dialog.form ? dialog.form.showText : ""
            hideText: dialog.form ? dialog.form.hideText : ""
            onClicked: dialog.form.toggleRevealed()
        }
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "confirmButton"
            text: dialog.form ? dialog.form.acceptText : ""
            onClicked: dialog.accept()
        }
    ]
}
