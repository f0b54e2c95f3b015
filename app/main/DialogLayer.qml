import QtQuick
import Corvantix.App

// Opens the dialog each request's kind maps to, hands it the request's args, reports
// its answer to the host, and closes it when the host settles the request (also
// when every dialog is dismissed at once). Where the keyboard goes after a dialog
// is the window's choice: `closed` hands it what had the keyboard before.
Item {
    id: layer

    required property QmlDialogHost host

    property var openDialogs: ({})
    readonly property RouteTable routes: RouteTable {}

    // A dialog went; `previousFocus` had the keyboard when it opened (may be gone).
    signal closed(var previousFocus)

    // The dialog opened last of those still open, or null.
    function topDialog() {
        let top = null;
        let topId = -1;
        for (const key in layer.openDialogs) {
            const id = Number(key);
            const dialog = layer.openDialogs[key].dialog;
            if (dialog && id > topId) {
                top = dialog;
                topId = id;
            }
        }
        return top;
    }

    Connections {
        target: layer.host

        function onRequested(id, kind, args) {
            const url = layer.routes.dialogUrl(kind);
            const component = url ? Qt.createComponent(url) : null;
            if (!component || component.status !== Component.Ready) {
                console.warn("Could not open the dialog of kind", kind, component ? component.errorString() : "");
                layer.host.settle(id, undefined);
                return;
            }
            const previousFocus = layer.Window.activeFocusItem;
            const dialog = component.createObject(layer, { args: args });
            if (!dialog) {
                console.warn("Could not create the dialog", kind);
                layer.host.settle(id, undefined);
                return;
            }
            dialog.finished.connect(answer => layer.host.settle(id, answer));
            layer.openDialogs[id] = { dialog: dialog, previousFocus: previousFocus };
            dialog.forceActiveFocus();
        }

        function onSettled(id, answer) {
            const entry = layer.openDialogs[id];
            if (!entry)
                return;
            delete layer.openDialogs[id];
            if (entry.dialog) {
                // Out of the way at once: destroy() waits for the event loop, and the
                // keyboard must not go back into it meanwhile.
                entry.dialog.visible = false;
                entry.dialog.destroy();
            }
            layer.closed(entry.previousFocus);
        }
    }
}
