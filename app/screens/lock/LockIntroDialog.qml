import QtQuick
import Corvantix.App

// The one-time explanation of the app lock: a text and a single "Continue"; a tap
// outside or Escape does not close it. The texts come from args. Answers true.
DialogFrame {
    id: dialog

    objectName: "lockIntroDialog"
    title: args.title !== undefined ? args.title : ""
    dismissible: false

    function accept() {
        dialog.finished(true);
    }

    Row {
        width: parent.width
        spacing: 14

        AppIcon {
            id: badge
            name: "shield"
            size: 28
            color: Theme.colors.primaryInk
        }
        Text {
            width: parent.width - badge.width - parent.spacing
            text: dialog.args.text !== undefined ? dialog.args.text : ""
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 15
            lineHeight: 1.25
            wrapMode: Text.WordWrap
        }
    }

    footer: [
        FilledButton {
            objectName: "continueButton"
            text: dialog.args.buttonText !== undefined ? dialog.args.buttonText : ""
            onClicked: dialog.accept()
        }
    ]
}
