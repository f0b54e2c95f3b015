import QtQuick
import Corvantix.App

// What both import dialogs draw from their form (an ImportDialogForm): the text, the
// button that opens the file picker, the chosen file's name with the form's line
// under it, `extraContent` (a dialog's own steps), the line in red, and Cancel and
// Import. The form asks to close once the import is done; Cancel or Escape closes
// the dialog unless the import runs.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null
    // Shown between the chosen file and the line in red, while `extrasVisible`.
    property alias extraContent: extras.data
    property bool extrasVisible: false
    // Where the keyboard goes back to after the picker (or a dialog's own wait)
    // while it is shown and enabled; else Import once there is something to import
    // (Enter imports), else the button that opens the picker.
    property Item keyboardHome: null

    // Just before the form opens the picker.
    signal choosing()

    // The picker's own dialog, and a control disabled while the form works, take
    // the keyboard along; once the form is idle again the dialog's keyboard home
    // takes it, unless the user moved it on meanwhile.
    readonly property bool working: form ? form.picking || form.importing || form.opening === true : false
    property bool awaitingKeyboard: false
    onWorkingChanged: {
        dialog.awaitingKeyboard = !dialog.working;
        dialog.takeBackTheKeyboard();
    }
    function takeBackTheKeyboard() {
        if (!dialog.awaitingKeyboard || !dialog.visible)
            return;
        const focused = dialog.Window.activeFocusItem;
        const adrift = !focused || focused === dialog.Window.contentItem || focused.objectName === "shell";
        // Still in the picker's own dialog: wait until it lets go.
        if (!adrift && !dialog.activeFocus)
            return;
        dialog.awaitingKeyboard = false;
        // Where the window or the picker left it (the dialog, the button that opened
        // the picker), not a control the user chose.
        if (!adrift && focused !== dialog && focused !== chooseButton)
            return;
        const home = dialog.keyboardHome && dialog.keyboardHome.visible && dialog.keyboardHome.enabled
            ? dialog.keyboardHome : importButton.enabled ? importButton
            : chooseButton.enabled ? chooseButton : dialog;
        home.forceActiveFocus();
    }
    Connections {
        target: dialog.Window.window
        enabled: dialog.awaitingKeyboard
        function onActiveFocusItemChanged() { dialog.takeBackTheKeyboard(); }
    }

    title: form ? form.title : ""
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
        objectName: "importText"
        width: parent.width
        text: dialog.form ? dialog.form.text : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 15
        lineHeight: 1.25
        wrapMode: Text.WordWrap
    }

    OutlinedButton {
        id: chooseButton
        objectName: "chooseFileButton"
        focus: true
        text: dialog.form ? dialog.form.chooseText : ""
        icon: "upload"
        busy: dialog.form ? dialog.form.picking : false
        enabled: dialog.form ? dialog.form.canChoose : false
        onClicked: {
            dialog.choosing();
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
                objectName: "chosenFileName"
                width: parent.width
                text: dialog.form ? dialog.form.fileName : ""
                textFormat: Text.PlainText
                color: Theme.colors.onSurface
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideMiddle
            }
            Text {
                objectName: "readyText"
                visible: text !== ""
                width: parent.width
                text: dialog.form ? dialog.form.readyText : ""
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }
    }

    Column {
        id: extras
        visible: dialog.extrasVisible
        width: parent.width
        spacing: 12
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
            id: importButton
            objectName: "importButton"
            text: dialog.form ? dialog.form.importText : ""
            busy: dialog.form ? dialog.form.importing : false
            enabled: dialog.form ? dialog.form.canImport || dialog.form.importing : false
            onClicked: dialog.accept()
        }
    ]
}
