import QtQuick
import Corvantix.App

// "Export Accounts": pick a format; an encrypted backup asks for its password
// twice, the unencrypted forms show a warning. Export asks where to save and the
// form closes the dialog once the file is written. Cancel or Escape closes it
// unless the file is being made.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "exportAccountsDialog"
    title: form ? form.title : ""
    preferredWidth: 520
    dismissible: form ? form.canCancel : true

    function accept() {
        if (dialog.form && !dialog.form.busy)
            dialog.form.submit(passwordField.text, confirmField.text);
    }

    Keys.onEscapePressed: {
        if (!dialog.form || dialog.form.canCancel)
            dialog.finished(undefined);
    }

    Connections {
        target: dialog.form
        function onCloseRequested() { dialog.finished(true); }
    }

    Column {
        width: parent.width
        spacing: 6

        Repeater {
            model: dialog.form ? dialog.form.formatNames : []

            delegate: Rectangle {
                id: option
                required property int index
                required property string modelData
                readonly property bool chosen: dialog.form ? dialog.form.format === index : false

                objectName: "exportFormat" + index
                width: parent.width
                implicitHeight: 44
                radius: 10
                color: chosen ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
                              : Theme.colors.surfaceVariant
                border.color: chosen ? Theme.colors.primary : "transparent"
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checked: chosen
                Accessible.onPressAction: if (dialog.form && !dialog.form.busy) dialog.form.format = option.index

                Rectangle {
                    id: dot
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 9
                    color: "transparent"
                    border.width: 2
                    border.color: option.chosen ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                    Rectangle {
                        anchors.centerIn: parent
                        visible: option.chosen
                        width: 8
                        height: 8
                        radius: 4
                        color: Theme.colors.primary
                    }
                }
                Text {
                    anchors.left: dot.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: option.modelData
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 14
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: dialog.form ? !dialog.form.busy : false
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.form.format = option.index
                }
            }
        }
    }

    AppTextField {
        id: passwordField
        objectName: "exportPasswordField"
        visible: dialog.form ? dialog.form.encrypted : false
        width: parent.width
        focus: true
        label: dialog.form ? dialog.form.passwordLabel : ""
        echoMode: TextInput.Password
        enabled: dialog.form ? !dialog.form.busy : false
        onAccepted: confirmField.forceActiveFocus()
    }

    AppTextField {
        id: confirmField
        objectName: "exportConfirmField"
        visible: dialog.form ? dialog.form.encrypted : false
        width: parent.width
        label: dialog.form ? dialog.form.confirmLabel : ""
        echoMode: TextInput.Password
        enabled: dialog.form ? !dialog.form.busy : false
        onAccepted: dialog.accept()
    }

    Rectangle {
        objectName: "exportWarning"
        visible: dialog.form ? !dialog.form.encrypted : false
        width: parent.width
        implicitHeight: warningText.implicitHeight + 20
        radius: 10
        color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
        border.color: Theme.warning

        Text {
            id: warningText
            x: 12
            y: 10
            width: parent.width - 24
            text: dialog.form ? dialog.form.warningText : ""
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 13
            lineHeight: 1.2
            wrapMode: Text.WordWrap
        }
    }

    Text {
        objectName: "exportError"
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
            enabled: dialog.form ? dialog.form.canCancel : true
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "exportButton"
            text: dialog.form ? dialog.form.exportText : ""
            busy: dialog.form ? dialog.form.busy : false
            enabled: dialog.form !== null
            onClicked: dialog.accept()
        }
    ]
}
