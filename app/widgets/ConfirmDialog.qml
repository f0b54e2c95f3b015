import QtQuick
import Corvantix.App

// A yes/no question; the texts come from the request. Answers true or false, or
// nothing when dismissed.
DialogFrame {
    id: dialog

    objectName: "confirmDialog"
    title: args.title !== undefined ? args.title : ""
    dismissible: args.dismissible !== false
    cornerRadius: args.cornerRadius !== undefined ? args.cornerRadius : 20

    function accept() {
        dialog.finished(true);
    }

    Text {
        objectName: "confirmText"
        width: parent.width
        visible: text !== ""
        text: dialog.args.text !== undefined ? dialog.args.text : ""
        // The question may quote an account's or a device's name: never markup.
        textFormat: Text.PlainText
        // Plain text is not in Qt 6.4's accessibility tree: the question must be.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 15
        lineHeight: 1.25
        wrapMode: Text.WordWrap
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.args.cancelLabel !== undefined ? dialog.args.cancelLabel : ""
            // A notice without a way back shows its one button only.
            visible: text.length > 0
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "confirmButton"
            text: dialog.args.confirmLabel !== undefined ? dialog.args.confirmLabel : ""
            tone: dialog.args.confirmTone !== undefined ? dialog.args.confirmTone : "primary"
            onClicked: dialog.accept()
        }
    ]
}
