import QtQuick
import Corvantix.App

// A text-only action (dialog footers, links): coloured text, a tint on hover.
Item {
    id: control

    property string text: ""
    property string tone: "primary"   // "light" (white, over a coloured backdrop), "primary", "neutral", "warning", "danger"
    property string icon: ""
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed

    signal clicked()

    function activate() {
        if (control.enabled)
            control.clicked();
    }

    readonly property color ink: tone === "danger" ? Theme.danger
                               : tone === "warning" ? Theme.warning
                               : tone === "neutral" ? Theme.colors.onSurfaceVariant
                               : tone === "light" ? Theme.colors.onHero
                               : Theme.colors.textButtonColor

    implicitWidth: Math.max(64, row.implicitWidth + 28)
    implicitHeight: 40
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
        radius: 12
        color: Qt.rgba(control.ink.r, control.ink.g, control.ink.b,
                       control.pressed ? 0.14 : control.hovered ? 0.08 : 0)
        border.width: control.activeFocus ? 2 : 0
        border.color: control.ink
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        AppIcon {
            visible: control.icon !== ""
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
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: control.activate()
    }
}
