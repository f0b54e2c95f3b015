import QtQuick
import Corvantix.App

// The live download: percent, average rate, a bar (moving on its own until the size
// is known), the time left and the size so far. "Cancel" stops the download; a tap
// outside does nothing. The flow closes it when the download ends.
DialogFrame {
    id: dialog

    readonly property var form: args.form !== undefined ? args.form : null

    objectName: "updateProgressDialog"
    title: form ? form.title : ""
    titleIcon: "update"
    dismissible: false
    preferredWidth: 460

    function cancel() {
        if (dialog.form)
            dialog.form.cancel();
    }

    Keys.onEscapePressed: dialog.cancel()

    Connections {
        target: dialog.form
        function onCloseRequested() {
            dialog.finished(undefined);
        }
    }

    Text {
        width: parent.width
        text: dialog.form ? dialog.form.description : ""
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        lineHeight: 1.2
        wrapMode: Text.WordWrap
    }

    Item {
        width: parent.width
        height: Math.max(percentText.implicitHeight, speedText.implicitHeight)
        Text {
            id: percentText
            objectName: "percentLabel"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.form ? dialog.form.percentLabel : ""
            color: Theme.colors.onSurface
            font.pixelSize: 22
            font.weight: Font.Bold
        }
        Text {
            id: speedText
            objectName: "speedLabel"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.form ? dialog.form.speedLabel : ""
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 13
        }
    }

    Item {
        objectName: "progressBar"
        readonly property bool indeterminate: !dialog.form || dialog.form.ratio < 0
        width: parent.width
        height: 6

        LinearProgress {
            anchors.fill: parent
            value: dialog.form && dialog.form.ratio >= 0 ? dialog.form.ratio : 0
            label: qsTr("Download")
            indeterminate: parent.indeterminate
        }
        Item {
            anchors.fill: parent
            visible: parent.indeterminate
            clip: true
            Rectangle {
                id: runner
                width: parent.width * 0.3
                height: parent.height
                radius: height / 2
                color: Theme.colors.progressColor
                NumberAnimation on x {
                    running: runner.visible
                    from: -runner.width
                    to: runner.parent.width
                    duration: 1200
                    loops: Animation.Infinite
                }
            }
        }
    }

    Text {
        objectName: "etaLabel"
        text: dialog.form ? dialog.form.etaLabel : ""
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 13
    }
    Text {
        objectName: "sizeLabel"
        text: dialog.form ? dialog.form.sizeLabel : ""
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 13
    }

    footer: FlatButton {
        objectName: "cancelButton"
        text: dialog.form ? dialog.form.cancelText : ""
        tone: "neutral"
        onClicked: dialog.cancel()
    }
}
