import QtQuick
import Corvantix.App

// "Confirm Deletion": the e-mailed 6-digit code before every account is deleted
// everywhere. "Delete Everything" or Enter hands the typed code to the form, which
// checks it with the service and answers; a short code leaves the dialog open.
// Cancel or Escape answers false; a tap outside does not close it.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "deleteAllCodeDialog"
    title: form ? form.title : ""
    dismissible: false

    function accept() {
        if (dialog.form && !dialog.form.verifying)
            dialog.form.submit(codeField.text);
    }

    Keys.onEscapePressed: dialog.finished(false)

    Connections {
        target: dialog.form
        function onAnswered(verified) { dialog.finished(verified); }
    }

    AppIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "mail"
        size: 40
        color: Theme.danger
    }

    Text {
        width: parent.width
        text: dialog.form ? dialog.form.text : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 15
        lineHeight: 1.25
        wrapMode: Text.WordWrap
    }

    AppTextField {
        id: codeField
        objectName: "deleteCodeField"
        width: parent.width
        focus: true
        placeholderText: dialog.form ? dialog.form.hint : ""
        maximumLength: 6
        inputMethodHints: Qt.ImhDigitsOnly
        field.horizontalAlignment: TextInput.AlignHCenter
        onAccepted: dialog.accept()
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "confirmButton"
            text: dialog.form ? dialog.form.acceptText : ""
            tone: "danger"
            busy: dialog.form ? dialog.form.verifying : false
            onClicked: dialog.accept()
        }
    ]
}
