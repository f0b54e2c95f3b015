import QtQuick
import Corvantix.App

// The floating message bar at the bottom of the window: green for success, orange
// for warnings, red for errors, the primary colour for prompts, grey otherwise; a
// check icon on success, an info icon on the rest; an action button when it has one.
// A click hides it early.
Item {
    id: layer

    required property QmlMessenger messenger

    readonly property string kind: messenger.kind
    readonly property color fill: kind === "success" ? Theme.colors.successFill
                                : kind === "warning" ? Theme.colors.warningFill
                                : kind === "error" ? Theme.colors.dangerFill
                                : kind === "neutral" ? Theme.colors.neutralFill
                                : kind === "primary" ? Theme.colors.primary
                                : Theme.colors.inverseSurface
    readonly property color ink: kind === "plain" ? Theme.colors.onInverseSurface
                               : kind === "primary" ? Theme.colors.onPrimary
                               : Theme.colors.onStatusFill
    readonly property bool hasAction: messenger.actionText.length > 0

    Rectangle {
        id: bar
        objectName: "messageBar"

        readonly property real shownY: layer.height - height - 24

        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(layer.width - 48, Math.max(320, content.implicitWidth + 40
                                                    + (layer.hasAction ? action.implicitWidth + 12 : 0)))
        height: Math.max(52, content.implicitHeight + 28)
        y: layer.messenger.visible ? shownY : layer.height + 8
        opacity: layer.messenger.visible ? 1 : 0
        visible: opacity > 0
        radius: Theme.colors.snackBarRadius
        color: layer.fill

        Accessible.role: Accessible.AlertMessage
        Accessible.name: layer.messenger.text

        Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 180 } }
        Behavior on color { ColorAnimation { duration: 150 } }

        // Soft shadow without shaders.
        Rectangle {
            z: -1
            x: 0
            y: 3
            width: bar.width
            height: bar.height
            radius: bar.radius
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.12)
        }

        Row {
            id: content
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            spacing: 12

            AppIcon {
                visible: layer.messenger.showIcon
                name: layer.kind === "success" ? "check" : "info"
                size: 20
                color: layer.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: layer.messenger.text
                color: layer.ink
                font.pixelSize: 15
                font.weight: Font.Medium
                wrapMode: Text.WordWrap
                width: Math.min(implicitWidth, layer.width - 48 - 40 - (layer.messenger.showIcon ? 32 : 0)
                                                - (layer.hasAction ? action.implicitWidth + 12 : 0))
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: layer.messenger.hideCurrent()
        }

        FlatButton {
            id: action
            objectName: "messageAction"
            visible: layer.hasAction
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: layer.messenger.actionText
            tone: "light"
            onClicked: layer.messenger.triggerAction()
        }
    }
}
