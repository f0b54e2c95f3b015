import QtQuick
import Corvantix.App

// Opens the dialog each request's kind maps to, hands it the request's args, reports
// its answer to the host, and closes it when the host settles the request (also
// when every dialog is dismissed at once). Focus returns to where it was.
Item {
    id: layer

    required property QmlDialogHost host

    property var openDialogs: ({})
    readonly property RouteTable routes: RouteTable {}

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
            if (entry.dialog)
                entry.dialog.destroy();
            // Not when it went with the screen it was on (the lock screen's PIN dialog).
            if (entry.previousFocus && entry.previousFocus.visible)
                entry.previousFocus.forceActiveFocus();
        }
    }
}
