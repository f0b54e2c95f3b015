import QtQuick
import QtQuick.Controls
import Corvantix.App

// The installed version's release notes: the version in a tinted box, the notes
// below, scrolling within 420 units; "Done", Escape or a tap outside close it.
DialogFrame {
    id: dialog

    function accept() {
        dialog.finished(true);
    }

    objectName: "releaseNotesDialog"
    preferredWidth: 460

    Row {
        width: parent.width
        spacing: 10
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "article"
            size: 24
            color: Theme.colors.primaryInk
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.args.title !== undefined ? dialog.args.title : ""
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    ScrollView {
        id: scroller
        objectName: "releaseNotesScroll"
        width: parent.width
        height: Math.min(content.implicitHeight, 420 - 160)
        focus: true
        clip: true

        Column {
            id: content
            width: scroller.availableWidth
            spacing: 12

            Rectangle {
                width: parent.width
                height: versionText.implicitHeight + 20
                radius: 10
                color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, Theme.dark ? 0.22 : 0.10)
                Text {
                    id: versionText
                    objectName: "versionText"
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: dialog.args.versionText !== undefined ? dialog.args.versionText : ""
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
            }
            Text {
                objectName: "notesText"
                width: parent.width
                text: dialog.args.notes !== undefined ? dialog.args.notes : ""
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 14
                lineHeight: 1.2
                wrapMode: Text.WordWrap
            }
        }
    }

    footer: FilledButton {
        objectName: "doneButton"
        text: dialog.args.doneLabel !== undefined ? dialog.args.doneLabel : ""
        onClicked: dialog.accept()
    }
}
