import QtQuick
import Corvantix.App

// "Import Accounts": choose an export file, give the password of an encrypted
// one, see what importing would do to each entry, import the new ones. The form
// holds the state; it asks to close once the import is done. Cancel or Escape
// closes it unless the import runs.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "importAccountsDialog"
    title: form ? form.title : ""
    preferredWidth: 560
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
        onClicked: {
            // The password typed for an earlier file is no use for the next.
            passwordField.text = "";
            dialog.form.chooseFile();
        }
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
                visible: text !== ""
                width: parent.width
                text: dialog.form ? dialog.form.readyText : ""
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }

    Column {
        objectName: "passwordBox"
        visible: dialog.form ? dialog.form.needsPassword : false
        width: parent.width
        spacing: 10
        onVisibleChanged: if (visible) passwordField.forceActiveFocus()

        Text {
            width: parent.width
            text: dialog.form ? dialog.form.passwordText : ""
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }

        AppTextField {
            id: passwordField
            objectName: "importPasswordField"
            width: parent.width
            label: dialog.form ? dialog.form.passwordLabel : ""
            echoMode: TextInput.Password
            errorText: dialog.form ? dialog.form.passwordError : ""
            enabled: dialog.form ? !dialog.form.opening : false
            onAccepted: dialog.form.openFile(passwordField.text)
        }

        OutlinedButton {
            objectName: "openFileButton"
            text: dialog.form ? dialog.form.openText : ""
            icon: "lock"
            busy: dialog.form ? dialog.form.opening : false
            enabled: dialog.form ? dialog.form.canOpen && passwordField.text !== "" : false
            onClicked: dialog.form.openFile(passwordField.text)
        }
    }

    ListView {
        id: previewList
        objectName: "importPreviewList"
        visible: dialog.form ? dialog.form.hasPreview && count > 0 : false
        width: parent.width
        height: Math.min(contentHeight, 260)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.form ? dialog.form.rows : []
        spacing: 2

        delegate: Rectangle {
            required property var modelData
            width: ListView.view.width
            implicitHeight: rowColumn.implicitHeight + 14
            radius: 8
            color: Theme.colors.surfaceVariant

            Column {
                id: rowColumn
                x: 12
                y: 7
                width: parent.width - 24 - outcomeText.width - 12
                spacing: 2
                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        width: Math.min(implicitWidth, parent.width - typeTag.width - 8)
                        text: modelData.service
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurface
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        id: typeTag
                        width: typeText.implicitWidth + 10
                        height: typeText.implicitHeight + 2
                        radius: 4
                        color: "transparent"
                        border.color: Theme.colors.outlineVariant
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            id: typeText
                            anchors.centerIn: parent
                            text: modelData.type
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 10
                            font.weight: Font.Medium
                        }
                    }
                }
                Text {
                    visible: text !== ""
                    width: parent.width
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }

            Text {
                id: outcomeText
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width * 0.45)
                horizontalAlignment: Text.AlignRight
                text: modelData.outcomeText
                textFormat: Text.PlainText
                color: modelData.outcome === "new" ? Theme.success
                     : modelData.outcome === "refused" ? Theme.danger : Theme.colors.onSurfaceVariant
                font.pixelSize: 12
                font.weight: modelData.outcome === "duplicate" ? Font.Normal : Font.Medium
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
