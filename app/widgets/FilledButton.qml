import QtQuick
import Corvantix.App

// The main action of a view: filled in the primary colour (or orange or red for a
// warning or a destructive action), no elevation. Busy shows a spinner and ignores
// presses.
Item {
    id: control

    property string text: ""
    property string tone: "primary"   // "primary", "warning", "danger", "neutral" (grey), "light" (white, over a coloured backdrop)
    property bool busy: false
    property string icon: ""
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed

    signal clicked()

    function activate() {
        if (control.enabled && !control.busy)
            control.clicked();
    }

    readonly property color fill: tone === "danger" ? Theme.colors.dangerFill
                                : tone === "warning" ? Theme.colors.warningFill
                                : tone === "neutral" ? Theme.colors.neutralFill
                                : tone === "light" ? Theme.colors.heroButtonColor
                                : Theme.colors.filledButtonColor
    readonly property color ink: tone === "primary" ? Theme.colors.onFilledButtonColor
                               : tone === "light" ? Theme.colors.onHeroButtonColor
                               : Theme.colors.onStatusFill

    implicitWidth: Math.max(96, row.implicitWidth + 40)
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
        id: background
        anchors.fill: parent
        radius: Theme.colors.buttonRadius
        color: control.fill
        Behavior on color { ColorAnimation { duration: 200 } }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.ink
            opacity: control.pressed ? 0.16 : control.hovered ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
    }

    // Keyboard focus ring, around the button on the ground beneath it: drawn in the
    // tone's ink, which stands out there (a fill may not, the accent in the dark theme).
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: Theme.colors.buttonRadius + 3
        color: "transparent"
        border.width: 2
        border.color: control.tone === "danger" ? Theme.danger
                    : control.tone === "warning" ? Theme.warning
                    : control.tone === "neutral" ? Theme.colors.onSurfaceVariant
                    : control.tone === "light" ? Theme.colors.onHero
                    : Theme.colors.primaryInk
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
