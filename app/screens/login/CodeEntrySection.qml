import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The second step of signing in: the e-mailed code or a recovery code.
ColumnLayout {
    id: section

    required property LoginController controller
    readonly property CodeEntryForm form: controller.codeEntry

    spacing: 14

    Text {
        Layout.fillWidth: true
        text: section.form.prompt
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    CodeField {
        objectName: "codeField"
        Layout.fillWidth: true
        label: section.form.label
        pattern: section.form.pattern
        numeric: !section.form.useRecoveryCode
        maximumLength: section.form.maxLength
        text: section.form.code
        onTextChanged: section.form.code = text
        onAccepted: section.controller.verify()
        Component.onCompleted: forceActiveFocus()
    }
    FlatButton {
        objectName: "codeSwitchButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.form.switchText
        onClicked: section.form.toggleRecoveryCode()
    }
    FilledButton {
        objectName: "verifyButton"
        Layout.fillWidth: true
        text: section.form.submitText
        busy: section.controller.loading
        enabled: !section.controller.loading
        onClicked: section.controller.verify()
    }
    FlatButton {
        objectName: "resendButton"
        visible: !section.form.useRecoveryCode
        Layout.alignment: Qt.AlignHCenter
        text: section.form.resendText
        tone: section.form.resendEnabled ? "primary" : "neutral"
        enabled: section.form.resendEnabled
        onClicked: section.controller.resendCode()
    }
    FlatButton {
        objectName: "backButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.texts.backFromCodeEntry
        onClicked: section.controller.back()
    }
}
