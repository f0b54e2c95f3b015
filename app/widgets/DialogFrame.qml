import QtQuick
import Corvantix.App

// The frame of every dialog: a dimmed backdrop and a centred card (corner radius 20)
// with a title, an icon beside it where the dialog names one, the dialog's content
// and a footer row of buttons. Escape or a click outside dismisses
// it when `dismissible`; Enter calls accept(), which a dialog overrides.
FocusScope {
    id: frame

    property var args: ({})
    property string title: ""
    property string titleIcon: ""
    property color titleIconColor: Theme.colors.primaryInk
    property real cornerRadius: 20
    property bool dismissible: true
    property real preferredWidth: 460
    default property alias content: body.data
    property alias footer: footerRow.data

    signal finished(var answer)

    function accept() {
    }
    function dismiss() {
        if (frame.dismissible)
            frame.finished(undefined);
    }

    // Tab and Shift+Tab go round the dialog's own controls (see TabFence).
    readonly property bool tabFence: true

    anchors.fill: parent
    focus: true

    Keys.onEscapePressed: frame.dismiss()
    Keys.onReturnPressed: frame.accept()
    Keys.onEnterPressed: frame.accept()

    Rectangle {
        id: scrim
        anchors.fill: parent
        color: Theme.dark ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0.06, 0.09, 0.16, 0.45)
        opacity: 0
        NumberAnimation on opacity { to: 1; duration: 160; easing.type: Easing.OutCubic }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            // Takes the hover too: a button under the backdrop would otherwise stay
            // hovered, its tooltip drawn over the dialog.
            hoverEnabled: true
            onClicked: frame.dismiss()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: card
        objectName: "dialogCard"
        anchors.centerIn: parent
        width: Math.min(frame.preferredWidth, frame.width - 48)
        height: Math.min(column.implicitHeight + 56, frame.height - 48)
        radius: frame.cornerRadius
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.cardBorderColor
        opacity: 0
        scale: 0.94
        Accessible.role: Accessible.Dialog
        Accessible.name: frame.title

        ParallelAnimation {
            running: true
            NumberAnimation { target: card; property: "opacity"; to: 1; duration: 160; easing.type: Easing.OutCubic }
            NumberAnimation { target: card; property: "scale"; to: 1; duration: 200; easing.type: Easing.OutBack; easing.overshoot: 1.2 }
        }

        // Clicks on the card never reach the backdrop.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Column {
            id: column
            x: 28
            y: 28
            width: card.width - 56
            spacing: 20

            Row {
                visible: frame.title !== ""
                width: parent.width
                spacing: 10

                AppIcon {
                    id: titleMark
                    objectName: "dialogTitleIcon"
                    visible: frame.titleIcon !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    name: frame.titleIcon
                    size: 24
                    color: frame.titleIconColor
                }
                Text {
                    objectName: "dialogTitle"
                    width: parent.width - (titleMark.visible ? titleMark.width + parent.spacing : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: frame.title
                    // Titles name accounts and devices from files, links and the service.
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            Column {
                id: body
                width: parent.width
                spacing: 12
            }

            Row {
                id: footerRow
                x: parent.width - width
                spacing: 10
                visible: children.length > 0
            }
        }
    }
}
