import QtQuick
import QtQuick.Dialogs
import Corvantix.App

// Answers the file picker's requests with the platform's file dialog (through the
// desktop portal where there is one), one at a time in the order they came, and
// settles each with the chosen file or with nothing on cancel. A save request
// opens the dialog in its save mode with the suggested name filled in; a folder
// request opens the folder dialog.
Item {
    id: layer

    required property QmlFilePicker picker

    property var queue: []
    property int currentId: -1
    readonly property alias dialog: dialog
    readonly property alias folderDialog: folderDialog

    function openNext() {
        if (layer.currentId !== -1 || layer.queue.length === 0)
            return;
        const next = layer.queue.shift();
        layer.currentId = next.id;
        if (next.folder) {
            folderDialog.title = next.title;
            folderDialog.acceptLabel = next.acceptLabel;
            folderDialog.currentFolder = layer.picker.startFolder;
            folderDialog.open();
            return;
        }
        dialog.title = next.title;
        dialog.nameFilters = next.nameFilters;
        dialog.acceptLabel = next.acceptLabel;
        dialog.fileMode = next.save ? FileDialog.SaveFile : FileDialog.OpenFile;
        dialog.currentFolder = layer.picker.startFolder;
        dialog.selectedFile = next.save && next.suggestedName !== ""
            ? layer.picker.startFolder + "/" + encodeURIComponent(next.suggestedName) : "";
        dialog.open();
    }

    function finish(chosen) {
        const id = layer.currentId;
        layer.currentId = -1;
        if (id !== -1)
            layer.picker.settle(id, chosen);
        layer.openNext();
    }

    FileDialog {
        id: dialog
        objectName: "fileDialog"
        fileMode: FileDialog.OpenFile
        currentFolder: layer.picker.startFolder
        // Found only once on creation, before the view shows the window: bind it.
        parentWindow: layer.Window.window
        onAccepted: layer.finish(dialog.selectedFile)
        onRejected: layer.finish("")
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        currentFolder: layer.picker.startFolder
        parentWindow: layer.Window.window
        onAccepted: layer.finish(folderDialog.selectedFolder)
        onRejected: layer.finish("")
    }

    Connections {
        target: layer.picker

        function onRequested(id, title, nameFilters, acceptLabel, save, suggestedName, folder) {
            layer.queue.push({ id: id, title: title, nameFilters: nameFilters, acceptLabel: acceptLabel,
                               save: save, suggestedName: suggestedName, folder: folder });
            layer.openNext();
        }

        // Settled elsewhere (the picker cancelled everything): close its dialog.
        function onSettled(id) {
            layer.queue = layer.queue.filter(entry => entry.id !== id);
            if (id === layer.currentId) {
                layer.currentId = -1;
                dialog.close();
                folderDialog.close();
                layer.openNext();
            }
        }
    }
}
