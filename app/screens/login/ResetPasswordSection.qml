import QtQuick
import QtQuick.Layouts
import Corvantix.App

// A new password with the e-mailed reset code or a recovery code.
ColumnLayout {
    id: section

    required property LoginController controller

    spacing: 14

    Text {
        Layout.fillWidth: true
        text: section.controller.resetCodePrompt
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    CodeField {
        objectName: "resetCodeField"
        Layout.fillWidth: true
        label: section.controller.resetCodeLabel
        pattern: section.controller.resetCodePattern
        numeric: !section.controller.useResetRecoveryCode
        maximumLength: section.controller.resetCodeMaxLength
        text: section.controller.resetCode
        onTextChanged: section.controller.resetCode = text
        Component.onCompleted: forceActiveFocus()
    }
    FlatButton {
        objectName: "resetCodeSwitchButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.resetCodeSwitchText
        onClicked: section.controller.toggleResetRecoveryCode()
    }
    PasswordField {
        objectName: "newPasswordField"
        Layout.fillWidth: true
        label: section.controller.texts.newPassword
        revealed: section.controller.newPasswordVisible
        showText: section.controller.texts.showPassword
        hideText: section.controller.texts.hidePassword
        text: section.controller.newPassword
        onTextChanged: section.controller.newPassword = text
        onToggleRequested: section.controller.toggleNewPasswordVisible()
        onAccepted: section.controller.resetPassword()
    }
    StrengthMeter {
        objectName: "resetStrengthMeter"
        visible: section.controller.showResetPasswordStrength
        Layout.fillWidth: true
        value: section.controller.resetPasswordStrength
        label: section.controller.resetPasswordStrengthLabel
        tone: section.controller.resetPasswordStrengthTone
    }
    LengthSlider {
        objectName: "resetPasswordLength"
        Layout.fillWidth: true
        lengthText: section.controller.resetPasswordLengthText
        value: section.controller.resetPasswordLength
        from: section.controller.minPasswordLength
        to: section.controller.maxPasswordLength
        suggestText: section.controller.texts.suggestPassword
        onMoved: length => section.controller.resetPasswordLength = length
        onSuggestRequested: section.controller.suggestResetPassword()
    }
    PasswordField {
        objectName: "confirmNewPasswordField"
        Layout.fillWidth: true
        label: section.controller.texts.confirmNewPassword
        revealed: section.controller.confirmNewPasswordVisible
        showText: section.controller.texts.showPassword
        hideText: section.controller.texts.hidePassword
        text: section.controller.confirmNewPassword
        onTextChanged: section.controller.confirmNewPassword = text
        onToggleRequested: section.controller.toggleConfirmNewPasswordVisible()
        onAccepted: section.controller.resetPassword()
    }
    FilledButton {
        objectName: "resetButton"
        Layout.fillWidth: true
        text: section.controller.resetButtonText
        busy: section.controller.loading
        enabled: !section.controller.loading
        onClicked: section.controller.resetPassword()
    }
    FlatButton {
        objectName: "resetResendButton"
        visible: !section.controller.useResetRecoveryCode
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.resetResendText
        tone: section.controller.resetResendEnabled ? "primary" : "neutral"
        enabled: section.controller.resetResendEnabled
        onClicked: section.controller.resendResetCode()
    }
    FlatButton {
        objectName: "backButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.texts.backToLogin
        onClicked: section.controller.backFromReset()
    }
}
