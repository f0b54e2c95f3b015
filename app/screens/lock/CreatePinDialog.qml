import QtQuick
import Corvantix.App

// The PIN the user must create where the system offers no verification: no Cancel,
// no dismissing; only a valid PIN closes it. The form (args.form) validates, stores
// the PIN and sets the error lines. Answers true.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "createPinDialog"
    title: form ? form.title : ""
    dismissible: false

    function edited() {
        if (dialog.form)
            dialog.form.edited(pinField.text, confirmField.text);
    }

    function accept() {
        if (dialog.form && dialog.form.submit(pinField.text, confirmField.text))
            dialog.finished(true);
    }

    Text {
        width: parent.width
        text: dialog.form ? dialog.form.text : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 15
        lineHeight: 1.25
        wrapMode: Text.WordWrap
    }

    PinField {
        id: pinField
        pattern: dialog.form ? dialog.form.newPinPattern : ""
        onTextChanged: dialog.edited()
        objectName: "pinField"
        width: parent.width
        focus: true
        placeholderText: dialog.form ? dialog.form.pinHint : ""
        errorText: dialog.form ? dialog.form.pinError : ""
    }

    PinField {
        id: confirmField
        pattern: dialog.form ? dialog.form.newPinPattern : ""
        onTextChanged: dialog.edited()
        objectName: "confirmField"
        width: parent.width
        placeholderText: dialog.form ? dialog.form.confirmHint : ""
        errorText: dialog.form ? dialog.form.confirmError : ""
    }

    // The PIN could not be stored: the dialog stays open for another try.
    Text {
        objectName: "saveErrorText"
        width: parent.width
        visible: text !== ""
        text: dialog.form ? dialog.form.saveError : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: Theme.danger
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }

    footer: [
        FilledButton {
            objectName: "savePinButton"
            text: dialog.form ? dialog.form.acceptText : ""
            onClicked: dialog.accept()
        }
    ]
}
