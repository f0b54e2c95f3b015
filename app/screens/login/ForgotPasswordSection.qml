import QtQuick
import QtQuick.Layouts
import Corvantix.App

// Asks for the account's e-mail address to send a reset code, or to go on with a
// recovery code.
ColumnLayout {
    id: section

    required property LoginController controller

    spacing: 14

    Text {
        Layout.fillWidth: true
        text: section.controller.texts.forgotIntro
        textFormat: Text.PlainText
        color: Theme.colors.onSurface
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Text {
        Layout.fillWidth: true
        text: section.controller.texts.forgotRecoveryNote
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    AppTextField {
        objectName: "resetEmailField"
        Layout.fillWidth: true
        label: section.controller.texts.emailAddress
        icon: "mail"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        text: section.controller.reset.email
        onTextChanged: section.controller.reset.email = text
        onAccepted: section.controller.sendResetCode()
        Component.onCompleted: forceActiveFocus()
    }
    FilledButton {
        objectName: "sendResetCodeButton"
        Layout.fillWidth: true
        text: section.controller.texts.sendResetCode
        busy: section.controller.loading
        enabled: !section.controller.loading
        onClicked: section.controller.sendResetCode()
    }
    FlatButton {
        objectName: "useRecoveryCodeButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.texts.useRecoveryCodeInstead
        enabled: !section.controller.loading
        onClicked: section.controller.useRecoveryCodeForReset()
    }
    FlatButton {
        objectName: "backButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.texts.backToLogin
        onClicked: section.controller.back()
    }
}
