import QtQuick
import Corvantix.App

// Asks for the app PIN. The form (args.form) checks it; a wrong PIN leaves "Invalid
// PIN" under the field and the dialog open. After too many wrong PINs the line
// counts down the wait and Unlock is off until it ends. Answers true for the right
// PIN, false on Cancel; a tap outside or Escape does nothing.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null
    readonly property bool waiting: form ? form.waiting : false

    objectName: "enterPinDialog"
    title: form ? form.title : ""
    dismissible: false

    function accept() {
        if (dialog.form && !dialog.waiting && dialog.form.submit(pinField.text))
            dialog.finished(true);
    }

    PinField {
        id: pinField
        objectName: "pinField"
        width: parent.width
        focus: true
        placeholderText: dialog.form ? dialog.form.pinHint : ""
        errorText: dialog.form ? dialog.form.pinError : ""
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "unlockButton"
            text: dialog.form ? dialog.form.acceptText : ""
            enabled: !dialog.waiting
            onClicked: dialog.accept()
        }
    ]
}
