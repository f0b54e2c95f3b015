import QtQuick
import Corvantix.App

// The message bar at the bottom of the window: green for success, orange for
// warnings, red for errors, the accent colour for a primary note or prompt, grey
// otherwise; a check icon on success, an info icon on the rest; an action button
// when it has one. A floating bar stands above the content with rounded corners; a
// plain one spans the bottom edge. A click hides it early.
Item {
    id: layer

    required property QmlMessenger messenger

    readonly property string kind: messenger.kind
    readonly property bool floating: messenger.floating
    readonly property color fill: kind === "success" ? Theme.colors.successFill
                                : kind === "warning" ? Theme.colors.warningFill
                                : kind === "error" ? Theme.colors.dangerFill
                                : kind === "primary" ? Theme.colors.primary
                                : Theme.colors.neutralFill
    readonly property color ink: kind === "primary" ? Theme.colors.onPrimary : Theme.colors.onStatusFill
    readonly property bool hasAction: messenger.actionText.length > 0
    // The strip along the bottom edge the bar takes while it shows, with a gap above a
    // floating one; it follows the bar as it slides in. The window lays its content
    // out above it, so the bar never hides a button.
    readonly property real reservedHeight: messenger.visible
        ? Math.max(0, layer.height - bar.y + (layer.floating ? 12 : 0)) : 0

    Rectangle {
        id: bar
        objectName: "messageBar"

        readonly property real margin: layer.floating ? 24 : 0
        readonly property real shownY: layer.height - height - margin

        anchors.horizontalCenter: parent.horizontalCenter
        width: layer.floating ? Math.min(layer.width - 48, Math.max(320, content.implicitWidth + 40
                                                                     + (layer.hasAction ? action.implicitWidth + 12 : 0)))
                              : layer.width
        height: Math.max(layer.floating ? 52 : 48, content.implicitHeight + 28)
        y: layer.messenger.visible ? shownY : layer.height + 8
        opacity: layer.messenger.visible ? 1 : 0
        visible: opacity > 0
        radius: layer.floating ? Theme.colors.snackBarRadius : 0
        color: layer.fill

        Accessible.role: Accessible.AlertMessage
        Accessible.name: layer.messenger.text

        Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 180 } }
        Behavior on color { ColorAnimation { duration: 150 } }

        // Soft shadow without shaders: below a floating bar, above a plain one.
        Rectangle {
            z: -1
            x: 0
            y: layer.floating ? 3 : -2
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
                // Messages carry the service's and files' own words.
                textFormat: Text.PlainText
                color: layer.ink
                font.pixelSize: 15
                font.weight: Font.Medium
                wrapMode: Text.WordWrap
                width: Math.min(implicitWidth, bar.width - 40 - (layer.messenger.showIcon ? 32 : 0)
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
