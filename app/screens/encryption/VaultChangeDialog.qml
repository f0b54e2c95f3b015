import QtQuick
import Corvantix.App

// One change of the vault's protection (args.form): what it does, the current
// password where one protects the vault, a new one twice with its strength where
// one will, then the conversion's progress and, on a failure, why. Cancel or Escape
// close it unless the conversion runs; it closes by itself once the change is made.
DialogFrame {
    id: dialog

    readonly property VaultChangeForm form: args.form !== undefined ? args.form : null
    readonly property bool busy: form ? form.busy : false

    objectName: "vaultChangeDialog"
    title: form ? form.title : ""
    dismissible: false

    Keys.onEscapePressed: if (!dialog.busy) dialog.finished(false)

    function accept() {
        if (dialog.form && !dialog.busy)
            dialog.form.submit();
    }

    // Made before the dialog came (a change that needed nothing typed): it goes once
    // its layer listens.
    Component.onCompleted: if (dialog.form && dialog.form.done) Qt.callLater(() => dialog.finished(true))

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
            objectName: "vaultChangeText"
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
            objectName: "currentVaultPasswordField"
            width: parent.width
            visible: dialog.form && dialog.form.asksCurrent
            focus: visible
            enabled: !dialog.busy
            label: qsTr("Current vault password")
            fieldModel: dialog.form.current
            showText: qsTr("Show password")
            hideText: qsTr("Hide password")
            passwordCharacter: "•"
            errorText: dialog.form ? dialog.form.currentError : ""
            onAccepted: dialog.accept()
        }
        PasswordField {
            objectName: "newVaultPasswordField"
            width: parent.width
            visible: dialog.form && dialog.form.asksNew
            focus: visible && !(dialog.form && dialog.form.asksCurrent)
            enabled: !dialog.busy
            label: qsTr("New vault password")
            fieldModel: dialog.form.newPassword
            showText: qsTr("Show password")
            hideText: qsTr("Hide password")
            passwordCharacter: "•"
            errorText: dialog.form ? dialog.form.newError : ""
            onAccepted: dialog.accept()
        }
        StrengthMeter {
            objectName: "vaultStrengthMeter"
            width: parent.width
            visible: dialog.form && dialog.form.asksNew && dialog.form.showStrength
            value: dialog.form.newPassword.strength
            label: dialog.form.newPassword.strengthLabel
            tone: dialog.form.newPassword.strengthTone
            barHeight: 4
        }
        PasswordField {
            objectName: "confirmVaultPasswordField"
            width: parent.width
            visible: dialog.form && dialog.form.asksNew
            enabled: !dialog.busy
            label: qsTr("Confirm vault password")
            fieldModel: dialog.form.confirm
            showText: qsTr("Show password")
            hideText: qsTr("Hide password")
            passwordCharacter: "•"
            errorText: dialog.form ? dialog.form.confirmError : ""
            onAccepted: dialog.accept()
        }
        Row {
            objectName: "vaultChangeProgress"
            width: parent.width
            spacing: 10
            visible: dialog.busy

            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28
                text: dialog.form ? dialog.form.progressText : ""
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.colors.onSurface
                font.pixelSize: 14
                wrapMode: Text.WordWrap
            }
        }
        Text {
            objectName: "vaultChangeFailure"
            width: parent.width
            visible: text !== ""
            text: dialog.form ? dialog.form.failure : ""
            // The keyring's and the store's own words: never markup.
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.danger
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            enabled: !dialog.busy
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "vaultChangeButton"
            text: dialog.form ? dialog.form.acceptText : ""
            tone: dialog.form ? dialog.form.acceptTone : "primary"
            busy: dialog.busy
            enabled: !dialog.busy
            onClicked: dialog.accept()
        }
    ]
}
