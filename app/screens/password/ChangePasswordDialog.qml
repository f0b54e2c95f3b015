import QtQuick
import Corvantix.App

// Changes the account password in two stages (args.form): the current, new and
// confirm passwords with the new one rated, then the e-mailed code. A click
// outside does nothing; Cancel or Escape close it from either stage. The form
// checks, calls the service and words the messages; it asks to close once the
// change was tried.
DialogFrame {
    id: dialog

    readonly property PasswordChangeForm form: args.form !== undefined ? args.form : null

    objectName: "changePasswordDialog"
    title: form ? form.title : ""
    preferredWidth: 350
    dismissible: false

    Keys.onEscapePressed: dialog.finished(undefined)

    function accept() {
        if (!dialog.form)
            return;
        if (dialog.form.codeStage)
            dialog.form.verifyAndChange();
        else
            dialog.form.sendCode();
    }

    Connections {
        target: dialog.form
        function onCloseRequested() {
            dialog.finished(true);
        }
        function onStageChanged() {
            if (dialog.form.codeStage)
                codeField.forceActiveFocus();
        }
    }

    // Passwords stage.
    Column {
        width: parent.width
        spacing: 12
        visible: dialog.form && !dialog.form.codeStage

        PasswordField {
            id: currentField
            objectName: "currentPasswordField"
            width: parent.width
            focus: true
            label: qsTr("Current Password")
            fieldModel: dialog.form.currentPassword
            showText: qsTr("Show password")
            hideText: qsTr("Hide password")
            passwordCharacter: "•"
            onAccepted: dialog.accept()
        }
        PasswordField {
            objectName: "newPasswordField"
            width: parent.width
            label: qsTr("New Password")
            fieldModel: dialog.form.newPassword
            showText: qsTr("Show password")
            hideText: qsTr("Hide password")
            passwordCharacter: "•"
            onAccepted: dialog.accept()
        }
        StrengthMeter {
            objectName: "strengthMeter"
            width: parent.width
            visible: dialog.form.showStrength
            value: dialog.form.newPassword.strength
            label: dialog.form.newPassword.strengthLabel
            tone: dialog.form.newPassword.strengthTone
            barHeight: 4
        }
        LengthSlider {
            objectName: "passwordLength"
            width: parent.width
            lengthText: dialog.form.newPassword.lengthText
            value: dialog.form.newPassword.length
            from: dialog.form.newPassword.minLength
            to: dialog.form.newPassword.maxLength
            suggestText: qsTr("Suggest strong password")
            suggestAsText: true
            busy: dialog.form.busy
            onMoved: length => dialog.form.newPassword.length = length
            onSuggestRequested: dialog.form.newPassword.suggest()
        }
        PasswordField {
            objectName: "confirmPasswordField"
            width: parent.width
            label: qsTr("Confirm New Password")
            fieldModel: dialog.form.confirm
            showText: qsTr("Show password")
            hideText: qsTr("Hide password")
            passwordCharacter: "•"
            onAccepted: dialog.accept()
        }
    }

    // Code stage.
    Column {
        width: parent.width
        spacing: 14
        visible: dialog.form && dialog.form.codeStage

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "mail"
            size: 44
            color: Theme.colors.primaryInk
        }
        Text {
            width: parent.width
            text: qsTr("A verification code has been sent to your email")
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        CodeField {
            id: codeField
            objectName: "codeField"
            width: parent.width
            placeholderText: qsTr("Enter 6-digit code")
            pattern: ".{0," + dialog.form.codeLength + "}"
            maximumLength: dialog.form.codeLength
            text: dialog.form.code
            onTextChanged: dialog.form.code = text
            onAccepted: dialog.accept()
        }
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            tone: "neutral"
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "submitButton"
            text: dialog.form && dialog.form.codeStage ? qsTr("Verify & Change") : qsTr("Send Code")
            busy: dialog.form ? dialog.form.busy : false
            onClicked: dialog.accept()
        }
    ]
}
