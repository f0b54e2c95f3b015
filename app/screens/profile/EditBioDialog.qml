import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// Edits the bio (args.form, the profile controller). Cancel, Escape or a click
// outside close it and keep the typed text for the next opening; Save closes it
// once the bio is saved or unchanged, and keeps it open when saving fails.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "editBioDialog"
    title: qsTr("Edit Bio")

    // Enter adds a line in the bio; Save is a button.
    function accept() {
    }

    Connections {
        target: dialog.form
        function onBioEditorCloseRequested() {
            dialog.finished(true);
        }
    }

    ScrollView {
        width: parent.width
        implicitHeight: 3 * 22 + 28
        // A focus scope of its own: the editor inside gets the keys once the dialog opens.
        focus: true

        TextArea {
            id: input
            objectName: "bioInput"
            focus: true
            wrapMode: TextEdit.Wrap
            placeholderText: qsTr("Tell something about yourself...")
            placeholderTextColor: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g,
                                          Theme.colors.onSurfaceVariant.b, 0.7)
            color: Theme.colors.onSurface
            selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
            selectedTextColor: Theme.colors.onSurface
            font.pixelSize: 15
            padding: 14
            text: dialog.form ? dialog.form.bioInput : ""
            textFormat: TextEdit.PlainText
            onTextChanged: if (dialog.form && dialog.form.bioInput !== text) dialog.form.bioInput = text
            Accessible.name: qsTr("Bio")
            background: Rectangle {
                radius: Theme.colors.inputRadius
                color: Theme.colors.inputFillColor
                border.width: input.activeFocus ? Theme.colors.inputFocusedBorderWidth
                                                : Math.max(1, Theme.colors.inputBorderWidth)
                border.color: input.activeFocus ? Theme.colors.inputFocusedBorderColor : Theme.colors.inputBorderColor
            }
        }
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            tone: "neutral"
            onClicked: dialog.finished(undefined)
        },
        FilledButton {
            objectName: "saveBioButton"
            text: qsTr("Save")
            busy: dialog.form ? dialog.form.busy : false
            onClicked: if (dialog.form && !dialog.form.busy) dialog.form.saveBio()
        }
    ]
}
