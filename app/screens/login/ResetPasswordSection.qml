import QtQuick
import QtQuick.Layouts
import Corvantix.App

// A new password with the e-mailed reset code or a recovery code.
ColumnLayout {
    id: section

    required property LoginController controller
    readonly property ResetForm form: controller.reset
    readonly property CodeEntryForm code: form.code

    spacing: 14

    Text {
        Layout.fillWidth: true
        text: section.code.prompt
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    CodeField {
        objectName: "resetCodeField"
        Layout.fillWidth: true
        label: section.code.label
        pattern: section.code.pattern
        numeric: !section.code.useRecoveryCode
        maximumLength: section.code.maxLength
        text: section.code.code
        onTextChanged: section.code.code = text
        Component.onCompleted: forceActiveFocus()
    }
    FlatButton {
        objectName: "resetCodeSwitchButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.code.switchText
        onClicked: section.code.toggleRecoveryCode()
    }
    PasswordField {
        objectName: "newPasswordField"
        Layout.fillWidth: true
        label: section.controller.texts.newPassword
        fieldModel: section.form.password
        showText: section.controller.texts.showPassword
        hideText: section.controller.texts.hidePassword
        onAccepted: section.controller.resetPassword()
    }
    StrengthMeter {
        objectName: "resetStrengthMeter"
        visible: section.form.showStrength
        Layout.fillWidth: true
        value: section.form.password.strength
        label: section.form.password.strengthLabel
        tone: section.form.password.strengthTone
    }
    LengthSlider {
        objectName: "resetPasswordLength"
        Layout.fillWidth: true
        lengthText: section.form.password.lengthText
        value: section.form.password.length
        from: section.form.password.minLength
        to: section.form.password.maxLength
        suggestText: section.controller.texts.suggestPassword
        onMoved: length => section.form.password.length = length
        onSuggestRequested: section.form.password.suggest()
    }
    PasswordField {
        objectName: "confirmNewPasswordField"
        Layout.fillWidth: true
        label: section.controller.texts.confirmNewPassword
        fieldModel: section.form.confirm
        showText: section.controller.texts.showPassword
        hideText: section.controller.texts.hidePassword
        onAccepted: section.controller.resetPassword()
    }
    FilledButton {
        objectName: "resetButton"
        Layout.fillWidth: true
        text: section.code.submitText
        busy: section.controller.loading
        enabled: !section.controller.loading
        onClicked: section.controller.resetPassword()
    }
    FlatButton {
        objectName: "resetResendButton"
        visible: !section.code.useRecoveryCode
        Layout.alignment: Qt.AlignHCenter
        text: section.code.resendText
        tone: section.code.resendEnabled ? "primary" : "neutral"
        enabled: section.code.resendEnabled
        onClicked: section.controller.resendResetCode()
    }
    FlatButton {
        objectName: "backButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.texts.backToLogin
        onClicked: section.controller.back()
    }
}
