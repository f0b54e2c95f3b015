import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The last question before an account is deleted from every device and the cloud:
// the user types DELETE (any case) to enable "Delete Forever". Answers true or false;
// a click outside does not close it.
DialogFrame {
    id: dialog

    readonly property bool confirmed: input.text.toUpperCase() === "DELETE"

    objectName: "permanentDeleteDialog"
    dismissible: false

    function accept() {
        if (dialog.confirmed)
            dialog.finished(true);
    }

    RowLayout {
        width: parent.width
        spacing: 10
        Accessible.role: Accessible.Heading
        Accessible.name: headingText.text

        AppIcon {
            name: "warning"
            size: 26
            color: Theme.danger
        }
        Text {
            id: headingText
            Layout.fillWidth: true
            text: dialog.args.title !== undefined ? dialog.args.title : ""
            textFormat: Text.PlainText
            color: Theme.danger
            font.pixelSize: 20
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
    }

    Text {
        width: parent.width
        text: dialog.args.text !== undefined ? dialog.args.text : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurface
        font.pixelSize: 15
        wrapMode: Text.WordWrap
    }

    Rectangle {
        width: parent.width
        implicitHeight: boxRow.implicitHeight + 20
        radius: 12
        color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.10)
        border.width: 1
        border.color: Theme.danger

        RowLayout {
            id: boxRow
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 10
            AppIcon {
                name: "warning"
                size: 20
                color: Theme.danger
            }
            Text {
                Layout.fillWidth: true
                text: dialog.args.boxText !== undefined ? dialog.args.boxText : ""
                textFormat: Text.PlainText
                color: Theme.danger
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
        }
    }

    Text {
        width: parent.width
        text: dialog.args.prompt !== undefined ? dialog.args.prompt : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }

    AppTextField {
        id: input
        objectName: "deleteConfirmField"
        width: parent.width
        focus: true
        placeholderText: dialog.args.hint !== undefined ? dialog.args.hint : ""
        field.horizontalAlignment: TextInput.AlignHCenter
        field.color: dialog.confirmed ? Theme.danger : Theme.colors.onSurface
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.args.cancelLabel !== undefined ? dialog.args.cancelLabel : ""
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "deleteForeverButton"
            text: dialog.args.confirmLabel !== undefined ? dialog.args.confirmLabel : ""
            tone: "danger"
            enabled: dialog.confirmed
            onClicked: dialog.accept()
        }
    ]
}
