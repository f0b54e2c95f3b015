import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The notification feed: cards grouped under day headers, with mark-all-read and
// clear in the top bar. Pull the body down, press F5 or the reload button to load
// it again; Escape goes back.
Item {
    id: page

    required property NotificationsController controller
    readonly property real pullDistance: 64
    // The type icons' ink, readable on the card colour of either theme.
    readonly property color iconInk: Theme.colors.primaryInk

    objectName: "notificationsPage"
    focus: true
    Component.onCompleted: page.forceActiveFocus()

    Keys.onEscapePressed: page.controller.close()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            page.controller.reload();
            event.accepted = true;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Rectangle {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: Theme.colors.topBarColor
        z: 1

        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"
            tooltip: qsTr("Back")
            color: Theme.colors.onTopBarColor
            onClicked: page.controller.close()
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 12
            anchors.right: actions.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.controller.title
            textFormat: Text.PlainText
            color: Theme.colors.onTopBarColor
            font.pixelSize: 20
            font.weight: Font.DemiBold
            // Beside the actions of a narrow window the title steps down a size or two
            // before it elides.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 13
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Item {
                width: 40
                height: 40
                visible: page.controller.showClearButton

                IconButton {
                    objectName: "clearButton"
                    anchors.fill: parent
                    visible: !page.controller.clearing
                    icon: "sweep"
                    tooltip: page.controller.clearTooltip
                    color: Theme.colors.onTopBarColor
                    onClicked: page.controller.clearNotifications()
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: page.controller.clearing
                    size: 20
                    color: Theme.colors.onTopBarColor
                }
            }

            // A text action in the top bar's own ink.
            Item {
                id: markAllRead
                objectName: "markAllReadButton"
                visible: page.controller.showMarkAllRead
                enabled: !page.controller.marking
                width: markRow.implicitWidth + 24
                height: 40
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: page.controller.markAllReadText
                Accessible.onPressAction: activate()
                Keys.onReturnPressed: activate()
                Keys.onSpacePressed: activate()

                function activate() {
                    if (markAllRead.enabled)
                        page.controller.markAllRead();
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: Qt.rgba(Theme.colors.onTopBarColor.r, Theme.colors.onTopBarColor.g,
                                   Theme.colors.onTopBarColor.b, markMouse.pressed ? 0.18 : markMouse.containsMouse ? 0.1 : 0)
                    border.width: markAllRead.activeFocus ? 2 : 0
                    border.color: Theme.colors.onTopBarColor
                }
                Row {
                    id: markRow
                    anchors.centerIn: parent
                    spacing: 6
                    Spinner {
                        visible: page.controller.marking
                        size: 16
                        color: Theme.colors.onTopBarColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: page.controller.markAllReadText
                        textFormat: Text.PlainText
                        color: Theme.colors.onTopBarColor
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    id: markMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: markAllRead.activate()
                }
            }

            IconButton {
                objectName: "reloadButton"
                icon: "refresh"
                tooltip: qsTr("Reload")
                color: Theme.colors.onTopBarColor
                enabled: !page.controller.loading
                onClicked: page.controller.reload()
            }
        }
    }

    ListView {
        id: list
        objectName: "notificationList"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        // Draggable in every state, so an empty or failed list can be pulled too.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        model: page.controller.loading ? [] : page.controller.items
        spacing: 8
        topMargin: 16
        bottomMargin: 24
        ScrollBar.vertical: ScrollBar {}

        onDragEnded: {
            if (list.verticalOvershoot < -page.pullDistance)
                page.controller.reload();
        }

        delegate: Column {
            id: entry

            required property var modelData
            required property int index

            x: (list.width - width) / 2
            width: Math.min(760, list.width - 32)
            spacing: 8

            Text {
                objectName: "dayHeader"
                visible: entry.modelData.dayHeader !== ""
                topPadding: entry.index === 0 ? 0 : 10
                text: entry.modelData.dayHeader
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 13
                font.weight: Font.Bold
                font.letterSpacing: 0.4
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Card {
                id: card
                objectName: "notificationCard"
                width: parent.width
                height: cardRow.implicitHeight + 28
                activeFocusOnTab: true
                border.color: activeFocus ? Theme.colors.primary : Theme.colors.cardBorderColor
                Accessible.role: Accessible.Button
                Accessible.name: entry.modelData.title
                Accessible.description: entry.modelData.body
                Accessible.onPressAction: page.controller.openNotification(entry.modelData.id)
                Keys.onReturnPressed: page.controller.openNotification(entry.modelData.id)
                Keys.onSpacePressed: page.controller.openNotification(entry.modelData.id)

                RowLayout {
                    id: cardRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 14
                    anchors.rightMargin: 10
                    spacing: 12

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: 40
                        height: 40
                        radius: 12
                        color: Qt.rgba(page.iconInk.r, page.iconInk.g, page.iconInk.b, 0.14)
                        AppIcon {
                            anchors.centerIn: parent
                            name: entry.modelData.icon
                            size: 22
                            color: page.iconInk
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                objectName: "notificationTitle"
                                Layout.fillWidth: true
                                text: entry.modelData.title
                                textFormat: Text.PlainText
                                color: Theme.colors.onSurface
                                font.pixelSize: 15
                                font.weight: entry.modelData.unread ? Font.Bold : Font.Medium
                                elide: Text.ElideRight
                            }
                            Text {
                                text: entry.modelData.time
                                textFormat: Text.PlainText
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: 12
                            }
                        }
                        Text {
                            objectName: "notificationBody"
                            Layout.fillWidth: true
                            text: entry.modelData.body
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 13
                            wrapMode: Text.WordWrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                        }
                    }

                    Rectangle {
                        objectName: "unreadDot"
                        visible: entry.modelData.unread
                        width: 10
                        height: 10
                        radius: 5
                        color: Theme.success
                        Accessible.role: Accessible.Indicator
                        Accessible.name: qsTr("Unread")
                    }
                    AppIcon {
                        name: "chevron"
                        size: 18
                        color: Theme.colors.onSurfaceVariant
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.controller.openNotification(entry.modelData.id)
                }
            }
        }
    }

    Text {
        anchors.horizontalCenter: list.horizontalCenter
        y: list.y + 4
        visible: list.verticalOvershoot < -8
        text: list.verticalOvershoot < -page.pullDistance ? qsTr("Release to reload") : qsTr("Pull to reload")
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 13
    }

    // The body's other states, drawn over the (then empty) list so it can still be pulled.
    Spinner {
        objectName: "notificationsSpinner"
        anchors.centerIn: list
        visible: page.controller.loading
        size: 36
    }

    ColumnLayout {
        objectName: "errorState"
        anchors.centerIn: list
        width: Math.min(420, list.width - 48)
        visible: !page.controller.loading && page.controller.showError
        spacing: 10

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 44
            color: Theme.colors.error
        }
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.errorText
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.retryText
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        anchors.centerIn: list
        width: Math.min(420, list.width - 48)
        visible: !page.controller.loading && !page.controller.showError && !page.controller.hasItems
        spacing: 10

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "bell"
            size: 44
            color: Theme.colors.onSurfaceVariant
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.emptyTitle
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 17
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.emptyText
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
    }
}
