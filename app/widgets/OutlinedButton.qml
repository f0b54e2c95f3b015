import QtQuick
import Corvantix.App

// A secondary action: primary text and icon on a primary border at 35 % opacity.
Item {
    id: control

    property string text: ""
    property string icon: ""
    property string tone: "primary"   // "light" (white, over a coloured backdrop), "primary", "info" (blue), "warning", "danger"
    property bool busy: false
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed

    signal clicked()

    function activate() {
        if (control.enabled && !control.busy)
            control.clicked();
    }

    readonly property color ink: tone === "danger" ? Theme.danger
                               : tone === "warning" ? Theme.warning
                               : tone === "light" ? Theme.colors.onHero
                               : tone === "info" ? Theme.info
                               : Theme.colors.outlinedButtonColor

    implicitWidth: Math.max(96, row.implicitWidth + 36)
    implicitHeight: 44
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    Rectangle {
        anchors.fill: parent
        radius: Theme.colors.buttonRadius
        color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b,
                       control.pressed ? 0.14 : control.hovered ? 0.07 : 0)
        border.width: 1
        border.color: control.tone === "primary" ? Theme.colors.outlinedButtonBorderColor
                                                 : Qt.rgba(control.ink.r, control.ink.g, control.ink.b, 0.35)
        Behavior on border.color { ColorAnimation { duration: 200 } }
    }

    // Keyboard focus ring.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: Theme.colors.buttonRadius + 3
        color: "transparent"
        border.width: 2
        border.color: control.ink
        visible: control.activeFocus
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Spinner {
            visible: control.busy
            size: 18
            color: control.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            visible: !control.busy && control.icon !== ""
            name: control.icon
            size: 18
            color: control.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            textFormat: Text.PlainText
            color: control.ink
            Accessible.ignored: true
            font.pixelSize: 15
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: control.enabled && !control.busy ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: control.activate()
    }
}
