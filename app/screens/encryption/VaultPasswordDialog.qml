import QtQuick
import Corvantix.App

// Asks for the vault password at unlock (args.form). A wrong one leaves its line
// under the field and the dialog open; after too many the line counts the wait down
// and Unlock is off. Closes with true once the password opened the vault, false on
// Cancel or Escape.
DialogFrame {
    id: dialog

    readonly property VaultPasswordForm form: args.form !== undefined ? args.form : null
    readonly property bool blocked: form ? (form.busy || form.waiting) : true

    objectName: "vaultPasswordDialog"
    title: form ? form.title : ""
    dismissible: false

    Keys.onEscapePressed: if (!(dialog.form && dialog.form.busy)) dialog.finished(false)

    function accept() {
        if (dialog.form && !dialog.blocked)
            dialog.form.submit();
    }

    Connections {
        target: dialog.form
        function onCloseRequested() {
            dialog.finished(true);
        }
    }

    Column {
        width: parent.width
        spacing: 12

        Text {
            width: parent.width
            text: dialog.form ? dialog.form.text : ""
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
        PasswordField {
            objectName: "vaultPasswordField"
            width: parent.width
            focus: true
            label: qsTr("Vault password")
            fieldModel: dialog.form.password
            showText: qsTr("Show password")
            hideText: qsTr("Hide password")
            passwordCharacter: "•"
            errorText: dialog.form ? dialog.form.error : ""
            onAccepted: dialog.accept()
        }
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            enabled: !(dialog.form && dialog.form.busy)
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "unlockButton"
            text: dialog.form ? dialog.form.acceptText : ""
            busy: dialog.form ? dialog.form.busy : false
            enabled: !dialog.blocked
            onClicked: dialog.accept()
        }
    ]
}
