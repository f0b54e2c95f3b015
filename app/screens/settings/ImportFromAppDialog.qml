import QtQuick
import Corvantix.App

// "Import from another app": choose an export file of any format the app reads,
// give the password of an encrypted one, see what importing would do to each
// entry, import the new ones. The CSV-only "Import Accounts" dialog is
// ImportAccountsDialog; both draw the shared parts through ImportFileDialog.
ImportFileDialog {
    id: dialog

    objectName: "importFromAppDialog"
    preferredWidth: 560
    extrasVisible: form ? form.needsPassword || (form.hasPreview && previewList.count > 0) : false
    keyboardHome: passwordField

    // The password typed for an earlier file is no use for the next.
    onChoosing: passwordField.text = ""

    extraContent: [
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
        },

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
                objectName: "previewRow"
                width: ListView.view.width
                // A refused entry's reason wraps to several lines: the row grows with it.
                implicitHeight: Math.max(rowColumn.implicitHeight, outcomeText.implicitHeight) + 14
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
                            width: Math.min(implicitWidth, parent.width - (typeTag.visible ? typeTag.width + 8 : 0))
                            text: modelData.service
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurface
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            id: typeTag
                            objectName: "previewType"
                            // An entry the file names no kind for has no badge.
                            visible: typeText.text !== ""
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
                    objectName: "previewOutcome"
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
    ]
}
