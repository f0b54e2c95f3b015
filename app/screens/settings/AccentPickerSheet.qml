import QtQuick
import Corvantix.App

// The accent colour sheet rising from the bottom: the palette as circles, the
// current one ringed with a check. A tap answers its index; Escape or a click
// outside closes without a change.
FocusScope {
    id: sheet

    property var args: ({})
    readonly property var colors: args.colors !== undefined ? args.colors : []
    readonly property int currentIndex: args.currentIndex !== undefined ? args.currentIndex : -1

    signal finished(var answer)

    function choose(index) {
        sheet.finished(index);
    }

    objectName: "accentPickerSheet"
    anchors.fill: parent
    focus: true
    Keys.onEscapePressed: sheet.finished(undefined)

    Rectangle {
        anchors.fill: parent
        color: Theme.dark ? Qt.rgba(0, 0, 0, 0.6) : Qt.rgba(0.06, 0.09, 0.16, 0.45)
        opacity: 0
        NumberAnimation on opacity { to: 1; duration: 160; easing.type: Easing.OutCubic }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            // Takes the hover too, so nothing under the sheet stays hovered.
            hoverEnabled: true
            onClicked: sheet.finished(undefined)
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: panel
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(520, sheet.width)
        height: body.implicitHeight + 32 + radius
        // Rounded top corners only: the bottom ones sit below the window's edge.
        radius: 20
        y: sheet.height - height + radius
        color: Theme.colors.cardColor
        border.width: Theme.colors.cardBorderWidth
        border.color: Theme.colors.cardBorderColor
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text

        transform: Translate {
            NumberAnimation on y { from: 400; to: 0; duration: 220; easing.type: Easing.OutCubic }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Column {
            id: body
            x: 24
            y: 12
            width: panel.width - 48
            spacing: 18

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 4
                radius: 2
                color: Theme.colors.outline
            }

            Text {
                id: title
                text: sheet.args.title !== undefined ? sheet.args.title : ""
                color: Theme.colors.onSurface
                font.pixelSize: 18
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Flow {
                width: parent.width
                spacing: 14
                bottomPadding: 8

                Repeater {
                    model: sheet.colors

                    delegate: Item {
                        id: swatch
                        required property var modelData
                        required property int index
                        readonly property bool current: index === sheet.currentIndex

                        objectName: "accentColor" + index
                        width: 62
                        height: 62
                        activeFocusOnTab: true
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: qsTr("Accent colour %1").arg(index + 1)
                        Accessible.checked: current
                        Accessible.onPressAction: sheet.choose(index)
                        Keys.onReturnPressed: sheet.choose(index)
                        Keys.onSpacePressed: sheet.choose(index)

                        // The glow and the outer ring of the current colour.
                        Rectangle {
                            anchors.centerIn: parent
                            width: 62
                            height: 62
                            radius: 31
                            color: Qt.rgba(swatch.modelData.r, swatch.modelData.g, swatch.modelData.b, swatch.current ? 0.32 : 0)
                            border.width: 2
                            border.color: swatch.current || swatch.activeFocus ? swatch.modelData : "transparent"
                            Behavior on color { ColorAnimation { duration: 200 } }
                            Behavior on border.color { ColorAnimation { duration: 200 } }
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 54
                            height: 54
                            radius: 27
                            color: swatch.modelData
                            border.width: 2
                            border.color: "white"
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: swatch.current
                            name: "check"
                            size: 24
                            color: "white"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: sheet.choose(swatch.index)
                        }
                    }
                }
            }
        }
    }
}
