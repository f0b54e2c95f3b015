import QtQuick
import QtQuick.Layouts
import Corvantix.App

// A settings row with a few fixed choices: icon, title and the choice's subtitle,
// and below them a segmented selector with the stored choice selected.
Item {
    id: row

    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property var choices: []
    property int currentIndex: 0
    // Names the segments "<prefix>Choice<index>" for tests and screen readers.
    property string choicePrefix: ""

    signal chosen(int index)

    implicitHeight: column.implicitHeight + 28
    Layout.fillWidth: true

    ColumnLayout {
        id: column
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 10
                color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b,
                               Theme.dark ? 0.22 : 0.12)
                AppIcon {
                    anchors.centerIn: parent
                    name: row.icon
                    size: 20
                    color: Theme.dark ? Theme.colors.onSurface : Theme.colors.primary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: row.title
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: row.choicePrefix + "Subtitle"
                    Layout.fillWidth: true
                    text: row.subtitle
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
            }
        }

        Rectangle {
            id: bar
            // Two lines where a label does not fit its segment on one (a narrow window).
            readonly property int lines: {
                let most = 1;
                for (let i = 0; i < segments.count; ++i) {
                    const segment = segments.itemAt(i);
                    if (segment)
                        most = Math.max(most, segment.lines);
                }
                return most;
            }
            Layout.fillWidth: true
            implicitHeight: bar.lines > 1 ? 56 : 40
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.outline

            Row {
                anchors.fill: parent
                anchors.margins: 1

                Repeater {
                    id: segments
                    model: row.choices

                    delegate: Rectangle {
                        id: segment
                        required property string modelData
                        required property int index
                        readonly property bool selected: row.currentIndex === index
                        readonly property int lines: label.lineCount

                        objectName: row.choicePrefix + "Choice" + index
                        width: parent.width / row.choices.length
                        height: parent.height
                        radius: 9
                        // The selected one is filled with the accent's ink: it stands out
                        // from the card, and the card's colour reads on it.
                        color: selected ? Theme.colors.primaryInk
                             : segmentMouse.containsMouse || activeFocus ? Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.06)
                             : "transparent"
                        activeFocusOnTab: true
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: row.title + " " + modelData
                        Accessible.checked: selected
                        Accessible.onPressAction: row.chosen(index)
                        Keys.onReturnPressed: row.chosen(index)
                        Keys.onSpacePressed: row.chosen(index)

                        Rectangle {
                            visible: segment.index > 0
                            width: 1
                            height: parent.height
                            color: Theme.colors.outline
                        }

                        // Keyboard focus ring.
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 2
                            radius: parent.radius - 2
                            color: "transparent"
                            border.width: 2
                            border.color: segment.selected ? Theme.colors.cardColor : Theme.colors.primaryInk
                            visible: segment.activeFocus
                        }

                        Text {
                            id: label
                            anchors.centerIn: parent
                            width: parent.width - 8
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: segment.modelData
                            textFormat: Text.PlainText
                            color: segment.selected ? Theme.colors.cardColor : Theme.colors.onSurface
                            font.pixelSize: 14
                            font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        }

                        MouseArea {
                            id: segmentMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: row.chosen(segment.index)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 70
        height: 1
        color: Theme.colors.outlineVariant
        opacity: 0.6
    }
}
