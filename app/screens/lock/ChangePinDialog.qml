import QtQuick
import Corvantix.App

// Sets or changes the app PIN from the settings; the current PIN is asked for only
// when one exists. The form (args.form) checks, stores and sets the error lines.
// Answers true when a new PIN was stored, false on Cancel.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null
    readonly property bool showCurrent: form ? form.showCurrent : false

    objectName: "changePinDialog"
    title: form ? form.title : ""
    dismissible: false

    function edited() {
        if (dialog.form)
            dialog.form.edited(currentField.text, pinField.text, confirmField.text);
    }

    function accept() {
        if (dialog.form && dialog.form.submit(currentField.text, pinField.text, confirmField.text))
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
        id: currentField
        onTextChanged: dialog.edited()
        objectName: "currentPinField"
        width: parent.width
        visible: dialog.showCurrent
        focus: dialog.showCurrent
        placeholderText: dialog.form ? dialog.form.currentHint : ""
        errorText: dialog.form ? dialog.form.currentError : ""
    }

    PinField {
        id: pinField
        pattern: dialog.form ? dialog.form.newPinPattern : ""
        onTextChanged: dialog.edited()
        objectName: "pinField"
        width: parent.width
        focus: !dialog.showCurrent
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
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "savePinButton"
            text: dialog.form ? dialog.form.acceptText : ""
            onClicked: dialog.accept()
        }
    ]
}
