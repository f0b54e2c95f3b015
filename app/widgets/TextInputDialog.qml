import QtQuick
import Corvantix.App

// A one-line text question; the texts come from the request. Answers the text, or
// nothing when cancelled or dismissed.
DialogFrame {
    id: dialog

    objectName: "textInputDialog"
    title: args.title !== undefined ? args.title : ""

    function accept() {
        dialog.finished(input.text);
    }

    AppTextField {
        id: input
        objectName: "textInput"
        width: parent.width
        focus: true
        label: dialog.args.label !== undefined ? dialog.args.label : ""
        placeholderText: dialog.args.hint !== undefined ? dialog.args.hint : ""
        text: dialog.args.initialText !== undefined ? dialog.args.initialText : ""
        inputMethodHints: dialog.args.capitalizeWords ? Qt.ImhPreferUppercase : Qt.ImhNone
        Component.onCompleted: input.field.selectAll()
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.args.cancelLabel !== undefined ? dialog.args.cancelLabel : ""
            tone: "neutral"
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "confirmButton"
            text: dialog.args.confirmLabel !== undefined ? dialog.args.confirmLabel : ""
            onClicked: dialog.accept()
        }
    ]
}
