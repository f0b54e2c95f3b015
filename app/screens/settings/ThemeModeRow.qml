import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The theme row: icon, "Theme" and the mode's subtitle, and below them the
// System / Light / Dark selector with the current mode selected.
Item {
    id: row

    required property SettingsAppearance appearance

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
                    name: row.appearance.themeIcon
                    size: 20
                    color: Theme.dark ? Theme.colors.onSurface : Theme.colors.primaryInk
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Theme")
                    color: Theme.colors.onSurface
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "themeSubtitle"
                    Layout.fillWidth: true
                    text: row.appearance.themeSubtitle
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
            }
        }

        // The three segments, in this order; the selected one is filled.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 40
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.outline

            Row {
                anchors.fill: parent
                anchors.margins: 1

                Repeater {
                    model: [
                        { mode: 0, label: qsTr("System"), icon: "brightness-auto", name: "themeSystemSegment" },
                        { mode: 1, label: qsTr("Light"), icon: "sun", name: "themeLightSegment" },
                        { mode: 2, label: qsTr("Dark"), icon: "moon", name: "themeDarkSegment" }
                    ]

                    delegate: Rectangle {
                        id: segment
                        required property var modelData
                        required property int index
                        readonly property bool selected: row.appearance.themeMode === modelData.mode

                        objectName: modelData.name
                        width: parent.width / 3
                        height: parent.height
                        radius: 9
                        // The selected one is filled with the accent's ink: it stands out
                        // from the card, and the card's colour reads on it.
                        color: selected ? Theme.colors.primaryInk
                             : segmentMouse.containsMouse || activeFocus ? Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g, Theme.colors.onSurface.b, 0.06)
                             : "transparent"
                        activeFocusOnTab: true
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.label
                        Accessible.checked: selected
                        Accessible.onPressAction: row.appearance.setThemeMode(modelData.mode)
                        Keys.onReturnPressed: row.appearance.setThemeMode(modelData.mode)
                        Keys.onSpacePressed: row.appearance.setThemeMode(modelData.mode)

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

                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: segment.modelData.icon
                                size: 16
                                color: segment.selected ? Theme.colors.cardColor : Theme.colors.onSurface
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: segment.modelData.label
                                color: segment.selected ? Theme.colors.cardColor : Theme.colors.onSurface
                                font.pixelSize: 14
                                font.weight: segment.selected ? Font.DemiBold : Font.Normal
                            }
                        }

                        MouseArea {
                            id: segmentMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: row.appearance.setThemeMode(segment.modelData.mode)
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
