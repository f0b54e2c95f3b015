import QtQuick
import Corvantix.App

// "Import Accounts": choose a CSV file, see how many accounts it holds, import
// them. The form holds the state; it asks to close once the import is done.
// Cancel or Escape closes it unless the import runs.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "importAccountsDialog"
    title: form ? form.title : ""
    preferredWidth: 420
    dismissible: form ? form.canCancel : true

    function accept() {
        if (dialog.form && dialog.form.canImport)
            dialog.form.startImport();
    }

    Keys.onEscapePressed: {
        if (!dialog.form || dialog.form.canCancel)
            dialog.finished(undefined);
    }

    Connections {
        target: dialog.form
        function onCloseRequested() { dialog.finished(true); }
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

    OutlinedButton {
        objectName: "chooseFileButton"
        focus: true
        text: dialog.form ? dialog.form.chooseText : ""
        icon: "upload"
        busy: dialog.form ? dialog.form.picking : false
        enabled: dialog.form ? dialog.form.canChoose : false
        onClicked: dialog.form.chooseFile()
    }

    Rectangle {
        objectName: "chosenFileBox"
        visible: dialog.form ? dialog.form.fileName !== "" : false
        width: parent.width
        implicitHeight: fileColumn.implicitHeight + 20
        radius: 10
        color: Theme.colors.surfaceVariant

        Column {
            id: fileColumn
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 4
            Text {
                width: parent.width
                text: dialog.form ? dialog.form.fileName : ""
                textFormat: Text.PlainText
                color: Theme.colors.onSurface
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideMiddle
            }
            Text {
                width: parent.width
                text: dialog.form ? dialog.form.readyText : ""
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }

    Text {
        objectName: "importError"
        visible: text !== ""
        width: parent.width
        text: dialog.form ? dialog.form.error : ""
        textFormat: Text.PlainText
        color: Theme.danger
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.form ? dialog.form.cancelText : ""
            tone: "neutral"
            enabled: dialog.form ? dialog.form.canCancel : true
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "importButton"
            text: dialog.form ? dialog.form.importText : ""
            busy: dialog.form ? dialog.form.importing : false
            enabled: dialog.form ? dialog.form.canImport || dialog.form.importing : false
            onClicked: dialog.accept()
        }
    ]
}
