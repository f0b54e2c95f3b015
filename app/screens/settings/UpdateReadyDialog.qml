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
    dismissible: false
    preferredWidth: 420

    Keys.onEscapePressed: dialog.finished(false)

    Row {
        width: parent.width
        spacing: 10
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 24
            color: Theme.success
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.args.title !== undefined ? dialog.args.title : ""
            color: Theme.colors.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Text {
        objectName: "messageText"
        width: parent.width
        text: dialog.args.message !== undefined ? dialog.args.message : ""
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
