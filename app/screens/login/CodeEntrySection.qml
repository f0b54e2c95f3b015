import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The second step of signing in: the e-mailed code or a recovery code.
ColumnLayout {
    id: section

    required property LoginController controller

    spacing: 14

    Text {
        Layout.fillWidth: true
        text: section.controller.codePrompt
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    CodeField {
        objectName: "codeField"
        Layout.fillWidth: true
        label: section.controller.codeLabel
        pattern: section.controller.codePattern
        numeric: !section.controller.useRecoveryCode
        maximumLength: section.controller.codeMaxLength
        text: section.controller.code
        onTextChanged: section.controller.code = text
        onAccepted: section.controller.verify()
        Component.onCompleted: forceActiveFocus()
    }
    FlatButton {
        objectName: "codeSwitchButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.codeSwitchText
        onClicked: section.controller.toggleRecoveryCode()
    }
    FilledButton {
        objectName: "verifyButton"
        Layout.fillWidth: true
        text: section.controller.verifyText
        busy: section.controller.loading
        enabled: !section.controller.loading
        onClicked: section.controller.verify()
    }
    FlatButton {
        objectName: "resendButton"
        visible: !section.controller.useRecoveryCode
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.resendText
        tone: section.controller.resendEnabled ? "primary" : "neutral"
        enabled: section.controller.resendEnabled
        onClicked: section.controller.resendCode()
    }
    FlatButton {
        objectName: "backButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.texts.backFromCodeEntry
        onClicked: section.controller.backFromCodeEntry()
    }
}
