import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// A round icon action with a tooltip (also its accessible name) and an optional
// badge, such as the count of unread notifications.
Item {
    id: control

    property string icon: ""
    property string tooltip: ""
    property string badge: ""
    property color color: Theme.colors.onSurfaceVariant
    property real iconSize: 22
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed

    signal clicked()

    function activate() {
        if (control.enabled)
            control.clicked();
    }

    implicitWidth: 40
    implicitHeight: 40
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.description: badge
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        // Tinted with the icon's own colour, so it reads on any surface (top bars too).
        color: Qt.rgba(control.color.r, control.color.g, control.color.b,
                       control.pressed ? 0.18 : control.hovered ? 0.10 : 0)
        border.width: control.activeFocus ? 2 : 0
        border.color: control.color
        Behavior on color { ColorAnimation { duration: 120 } }
    }

    AppIcon {
        anchors.centerIn: parent
        name: control.icon
        size: control.iconSize
        color: control.color
    }

    Rectangle {
        visible: control.badge !== ""
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 1
        anchors.topMargin: 2
        height: 17
        width: Math.max(height, badgeText.implicitWidth + 9)
        radius: height / 2
        color: Theme.colors.dangerFill
        border.width: 2
        border.color: Theme.colors.background

        Text {
            id: badgeText
            anchors.centerIn: parent
            text: control.badge
            textFormat: Text.PlainText
            color: Theme.colors.onStatusFill
            Accessible.ignored: true
            font.pixelSize: 10
            font.bold: true
        }
    }

    ToolTip {
        id: tip
        visible: control.tooltip !== "" && mouse.containsMouse
        delay: 600
        text: control.tooltip
        contentItem: Text {
            text: tip.text
            textFormat: Text.PlainText
            color: Theme.colors.onInverseSurface
            font.pixelSize: 12
        }
        background: Rectangle {
            color: Theme.colors.inverseSurface
            radius: 8
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: control.activate()
    }
}
