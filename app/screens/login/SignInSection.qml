import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The login and registration forms: the registration adds the e-mail, the strength
// meter with tips, the suggestion and the confirmation.
ColumnLayout {
    id: section

    required property LoginController controller
    readonly property SignInForm form: controller.signIn
    readonly property bool registering: form.registering

    // The page stack hands the keyboard here when the page opens, and each switch
    // between login and registration starts on it again.
    readonly property Item initialFocusItem: usernameField

    spacing: 14

    Connections {
        target: section.form
        function onRegisteringChanged() {
            usernameField.forceActiveFocus(Qt.OtherFocusReason);
        }
    }

    AppTextField {
        id: usernameField
        objectName: "usernameField"
        Layout.fillWidth: true
        label: section.controller.texts.username
        icon: "person"
        text: section.form.username
        onTextChanged: section.form.username = text
        onAccepted: section.controller.submit()
        Component.onCompleted: forceActiveFocus()
    }
    AppTextField {
        objectName: "emailField"
        visible: section.registering
        Layout.fillWidth: true
        label: section.controller.texts.email
        icon: "mail"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        text: section.form.email
        onTextChanged: section.form.email = text
        onAccepted: section.controller.submit()
    }
    PasswordField {
        objectName: "passwordField"
        Layout.fillWidth: true
        label: section.controller.texts.password
        fieldModel: section.form.password
        showText: section.controller.texts.showPassword
        hideText: section.controller.texts.hidePassword
        onAccepted: section.controller.submit()
    }

    StrengthMeter {
        objectName: "strengthMeter"
        visible: section.form.showStrength
        Layout.fillWidth: true
        value: section.form.password.strength
        label: section.form.password.strengthLabel
        tone: section.form.password.strengthTone
    }
    Rectangle {
        objectName: "passwordTips"
        visible: section.form.showStrength && section.form.password.tips.length > 0
        Layout.fillWidth: true
        implicitHeight: tipsColumn.implicitHeight + 24
        radius: 12
        color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
        border.width: 1
        border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.45)

        Column {
            id: tipsColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            spacing: 4
            Text {
                text: section.controller.texts.tipsHeading
                textFormat: Text.PlainText
                color: Theme.colors.onSurface
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Repeater {
                model: section.form.password.tips
                Text {
                    required property string modelData
                    width: tipsColumn.width
                    text: "• " + modelData
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
            }
        }
    }

    LengthSlider {
        objectName: "passwordLength"
        visible: section.registering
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
        objectName: "confirmPasswordField"
        visible: section.registering
        Layout.fillWidth: true
        label: section.controller.texts.confirmPassword
        fieldModel: section.form.confirm
        showText: section.controller.texts.showPassword
        hideText: section.controller.texts.hidePassword
        onAccepted: section.controller.submit()
    }

    FilledButton {
        objectName: "mainButton"
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: section.form.submitText
        busy: section.controller.loading
        enabled: !section.controller.loading
        onClicked: section.controller.submit()
    }

    Text {
        visible: !section.registering
        Layout.fillWidth: true
        text: section.controller.texts.offlineNote
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    OutlinedButton {
        objectName: "continueOfflineButton"
        visible: !section.registering
        Layout.fillWidth: true
        text: section.controller.texts.continueOffline
        icon: "cloud-off"
        enabled: !section.controller.loading
        onClicked: section.controller.continueOffline()
    }
    FlatButton {
        objectName: "forgotPasswordButton"
        visible: !section.registering
        Layout.alignment: Qt.AlignHCenter
        text: section.controller.texts.forgotPassword
        onClicked: section.controller.openForgotPassword()
    }
    FlatButton {
        objectName: "modeButton"
        Layout.alignment: Qt.AlignHCenter
        text: section.form.modeLinkText
        onClicked: section.controller.toggleMode()
    }
}
