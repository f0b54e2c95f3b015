import QtQuick
import Corvantix.App

// The notice while the app closes for the installer: no buttons and no way out; the
// flow closes it only when the installer could not start.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "updateInstallingDialog"
    title: qsTr("Installing Update")
    titleIcon: "sync"
    dismissible: false
    preferredWidth: 420

    Connections {
        target: dialog.form
        function onCloseRequested() {
            dialog.finished(undefined);
        }
    }

    Row {
        width: parent.width
        spacing: 14
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 22
        }
        Text {
            width: parent.width - 36
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Corvantix is closing so the update can install and restart the app.")
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
    }
}
