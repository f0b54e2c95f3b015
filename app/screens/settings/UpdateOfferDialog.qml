import QtQuick
import QtQuick.Controls
import Corvantix.App

// The offer of a newer version: current and latest version, the explanation, the
// server's reason and release notes when there are any. "Download update" answers
// true; "Later", Escape or a tap outside answer nothing.
DialogFrame {
    id: dialog

    readonly property string reason: args.reason !== undefined ? args.reason : ""
    readonly property string releaseNotes: args.releaseNotes !== undefined ? args.releaseNotes : ""

    function accept() {
        dialog.finished(true);
    }

    objectName: "updateOfferDialog"
    title: args.title !== undefined ? args.title : ""
    titleIcon: "update"
    preferredWidth: 460

    component VersionLine: Row {
        property string label: ""
        property string value: ""
        width: parent.width
        Text {
            width: 62
            text: parent.label
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
        }
        Text {
            width: parent.width - 62
            text: parent.value
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 14
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
    }

    VersionLine {
        objectName: "currentLine"
        label: qsTr("Current")
        value: dialog.args.currentLabel !== undefined ? dialog.args.currentLabel : ""
    }
    VersionLine {
        objectName: "latestLine"
        label: qsTr("Latest")
        value: dialog.args.latestLabel !== undefined ? dialog.args.latestLabel : ""
    }

    Text {
        width: parent.width
        text: dialog.args.message !== undefined ? dialog.args.message : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        lineHeight: 1.2
        wrapMode: Text.WordWrap
    }
    Text {
        objectName: "reasonText"
        visible: dialog.reason !== ""
        width: parent.width
        text: dialog.reason
        textFormat: Text.PlainText
        color: Theme.colors.onSurface
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }
    Text {
        visible: dialog.releaseNotes !== ""
        text: qsTr("Release notes")
        color: Theme.colors.onSurface
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    ScrollView {
        id: notesBox
        objectName: "releaseNotesBox"
        visible: dialog.releaseNotes !== ""
        width: parent.width
        height: Math.min(notesText.implicitHeight, 220)
        clip: true
        Text {
            id: notesText
            width: notesBox.availableWidth
            text: dialog.releaseNotes
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
    }

    footer: [
        FlatButton {
            objectName: "laterButton"
            text: dialog.args.laterLabel !== undefined ? dialog.args.laterLabel : ""
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "downloadButton"
            icon: "update"
            text: dialog.args.actionLabel !== undefined ? dialog.args.actionLabel : ""
            onClicked: dialog.accept()
        }
    ]
}
