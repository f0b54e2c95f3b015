import QtQuick
import Corvantix.App

// The last question before the app closes for the installer: "OK" answers true,
// "Later" (or Escape) false; a tap outside does nothing.
DialogFrame {
    id: dialog

    function accept() {
        dialog.finished(true);
    }

    objectName: "updateReadyDialog"
    title: args.title !== undefined ? args.title : ""
    titleIcon: "check"
    titleIconColor: Theme.success
    dismissible: false
    preferredWidth: 420

    Keys.onEscapePressed: dialog.finished(false)

    Text {
        objectName: "messageText"
        width: parent.width
        text: dialog.args.message !== undefined ? dialog.args.message : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }

    footer: [
        FlatButton {
            objectName: "laterButton"
            text: dialog.args.laterLabel !== undefined ? dialog.args.laterLabel : ""
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "okButton"
            text: dialog.args.okLabel !== undefined ? dialog.args.okLabel : ""
            onClicked: dialog.accept()
        }
    ]
}
