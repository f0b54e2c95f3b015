import QtQuick
import Corvantix.App

// "Backup password": the new password twice, its strength shown as it is typed.
// Save hands it to the form, which closes the dialog once the new key is made.
// Cancel or Escape closes it unless the key is being made.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "backupPasswordDialog"
    title: form ? form.title : ""
    preferredWidth: 480
    dismissible: form ? !form.busy : true

    function accept() {
        if (dialog.form && !dialog.form.busy)
            dialog.form.submit(passwordField.text, confirmField.text);
    }

    Connections {
        target: dialog.form
        function onCloseRequested() { dialog.finished(true); }
    }

    Text {
        width: parent.width
        text: dialog.form ? dialog.form.intro : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 13
        lineHeight: 1.2
        wrapMode: Text.WordWrap
    }

    AppTextField {
        id: passwordField
        objectName: "backupPasswordField"
        width: parent.width
        focus: true
        label: dialog.form ? dialog.form.passwordLabel : ""
        echoMode: TextInput.Password
        enabled: dialog.form ? !dialog.form.busy : false
        onTextChanged: if (dialog.form) dialog.form.setPasswordText(text)
        onAccepted: confirmField.forceActiveFocus()
    }

    StrengthMeter {
        objectName: "backupStrengthMeter"
        width: parent.width
        visible: passwordField.text !== ""
        value: dialog.form ? dialog.form.strength : 0
        label: dialog.form ? dialog.form.strengthLabel : ""
        tone: dialog.form ? dialog.form.strengthTone : ""
    }

    AppTextField {
        id: confirmField
        objectName: "backupConfirmField"
        width: parent.width
        label: dialog.form ? dialog.form.confirmLabel : ""
        echoMode: TextInput.Password
        enabled: dialog.form ? !dialog.form.busy : false
        onAccepted: dialog.accept()
    }

    Text {
        objectName: "backupPasswordError"
        visible: text !== ""
        width: parent.width
        text: dialog.form ? dialog.form.error : ""
        textFormat: Text.PlainText
        color: Theme.danger
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            enabled: dialog.form ? !dialog.form.busy : true
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "saveButton"
            text: dialog.form ? dialog.form.saveText : ""
            busy: dialog.form ? dialog.form.busy : false
            enabled: dialog.form !== null
            onClicked: dialog.accept()
        }
    ]
}
