import QtQuick
import Corvantix.App

// The notice after the backup-code PDF was saved: where the file is.
DialogFrame {
    id: dialog

    function accept() {
        dialog.finished(true);
    }

    objectName: "backupCodesSavedDialog"
    title: args.title !== undefined ? args.title : ""

    Row {
        width: parent.width
        spacing: 14

        Rectangle {
            width: 44
            height: 44
            radius: 12
            color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, Theme.dark ? 0.22 : 0.12)
            AppIcon {
                anchors.centerIn: parent
                name: "pdf"
                size: 24
                color: Theme.dark ? Theme.colors.onSurface : Theme.colors.primaryInk
            }
        }
        Text {
            width: parent.width - 58
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.args.text !== undefined ? dialog.args.text : ""
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
    }

    TextEdit {
        objectName: "savedPath"
        width: parent.width
        readOnly: true
        selectByMouse: true
        text: dialog.args.path !== undefined ? dialog.args.path : ""
        textFormat: TextEdit.PlainText
        color: Theme.colors.onSurface
        selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
        font.pixelSize: 12
        font.weight: Font.Bold
        wrapMode: TextEdit.WrapAnywhere
    }

    footer: FilledButton {
        objectName: "closeButton"
        text: dialog.args.closeLabel !== undefined ? dialog.args.closeLabel : ""
        onClicked: dialog.accept()
    }
}
