import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The devices signed in to the account: a summary card with the sign-out-all
// button, then one card per session. Pull the list down, press F5 or the reload
// button to load it again; Escape goes back.
Item {
    id: page

    required property DeviceSessionsController controller

    // Status inks that stay readable on the card colour of either theme.
    readonly property color green: Theme.success
    readonly property color blue: Theme.info
    readonly property color amber: Theme.warning
    readonly property real pullDistance: 64

    objectName: "deviceSessionsPage"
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
            anchors.right: reloadButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.controller.title
            textFormat: Text.PlainText
            color: Theme.colors.onTopBarColor
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            id: reloadButton
            objectName: "reloadButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "refresh"
            tooltip: qsTr("Reload")
            color: Theme.colors.onTopBarColor
            enabled: !page.controller.loading
            onClicked: page.controller.reload()
        }
    }

    Flickable {
        id: scroller
        objectName: "deviceSessionsList"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true
        // Draggable however short the content, so it can always be pulled.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        // Pulled far enough down and let go: load again.
        onDragEnded: {
            if (scroller.verticalOvershoot < -page.pullDistance)
                page.controller.reload();
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -scroller.verticalOvershoot / 2 - height
            visible: scroller.verticalOvershoot < -8
            text: scroller.verticalOvershoot < -page.pullDistance ? qsTr("Release to reload") : qsTr("Pull to reload")
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 13
        }

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: 20
            width: Math.min(760, scroller.width - 32)
            spacing: 14

            // Summary.
            Card {
                Layout.fillWidth: true
                implicitHeight: summary.implicitHeight + 40

                ColumnLayout {
                    id: summary
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 20
                    spacing: 10

                    Text {
                        Layout.fillWidth: true
                        text: page.controller.summaryTitle
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurface
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        Layout.fillWidth: true
                        text: page.controller.summaryText
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 14
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: page.controller.sharedAddressText
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        objectName: "primaryLine"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: page.controller.hasPrimary
                              ? page.controller.primaryPrefix + page.controller.primaryDeviceLabel
                              : page.controller.noPrimaryText
                        color: page.controller.hasPrimary ? page.blue : Theme.colors.onSurfaceVariant
                        font.pixelSize: 14
                        font.weight: page.controller.hasPrimary ? Font.DemiBold : Font.Normal
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        objectName: "primaryPolicy"
                        Layout.fillWidth: true
                        text: page.controller.primaryPolicyText
                        textFormat: Text.PlainText
                        color: page.controller.canChangePrimaryDevice ? Theme.colors.onSurfaceVariant : page.amber
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                    }
                    FilledButton {
                        objectName: "signOutAllButton"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        text: page.controller.signOutAllText
                        icon: "logout"
                        tone: page.controller.removableCount > 0 ? "danger" : "neutral"
                        busy: page.controller.signingOutOthers
                        enabled: !page.controller.signingOutOthers
                        onClicked: page.controller.revokeAllOthers()
                    }
                }
            }

            Spinner {
                objectName: "devicesSpinner"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                visible: page.controller.loading
                size: 36
            }

            // No sessions: the error or the empty text.
            Card {
                objectName: "emptyCard"
                Layout.fillWidth: true
                visible: !page.controller.loading && !page.controller.hasSessions
                implicitHeight: emptyColumn.implicitHeight + 48

                ColumnLayout {
                    id: emptyColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 24
                    spacing: 12

                    AppIcon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "devices"
                        size: 40
                        color: Theme.colors.onSurfaceVariant
                    }
                    Text {
                        objectName: "emptyText"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: page.controller.emptyText
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 15
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Repeater {
                model: page.controller.loading ? [] : page.controller.sessions

                delegate: Card {
                    id: sessionCard

                    required property var modelData

                    objectName: "sessionCard"
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight + 36

                    ColumnLayout {
                        id: cardColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 18
                        spacing: 8

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12

                            AppIcon {
                                Layout.alignment: Qt.AlignTop
                                name: "devices"
                                size: 26
                                color: page.blue
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Flow {
                                    Layout.fillWidth: true
                                    spacing: 8

                                    Text {
                                        objectName: "sessionLabel"
                                        text: sessionCard.modelData.label
                                        textFormat: Text.PlainText
                                        color: Theme.colors.onSurface
                                        font.pixelSize: 16
                                        font.weight: Font.Bold
                                        wrapMode: Text.WrapAnywhere
                                        width: Math.min(implicitWidth, cardColumn.width - 40)
                                    }
                                    Pill {
                                        visible: sessionCard.modelData.primary
                                        text: page.controller.primaryPillText
                                        ink: page.blue
                                    }
                                    Pill {
                                        visible: sessionCard.modelData.current
                                        text: page.controller.currentPillText
                                        ink: page.green
                                    }
                                }
                                Text {
                                    text: sessionCard.modelData.statusText
                                    textFormat: Text.PlainText
                                    color: sessionCard.modelData.current ? page.green : Theme.colors.onSurfaceVariant
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                }
                            }
                        }

                        Repeater {
                            model: [sessionCard.modelData.signedInText, sessionCard.modelData.lastSeenText,
                                    sessionCard.modelData.deviceRefText]
                            delegate: Text {
                                required property string modelData
                                Layout.fillWidth: true
                                Layout.leftMargin: 38
                                text: modelData
                                textFormat: Text.PlainText
                                color: Theme.colors.onSurfaceVariant
                                font.pixelSize: 13
                                wrapMode: Text.WordWrap
                            }
                        }

                        Flow {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            layoutDirection: Qt.RightToLeft
                            spacing: 10
                            visible: sessionCard.modelData.canMakePrimary || sessionCard.modelData.canSignOut

                            OutlinedButton {
                                objectName: "signOutButton"
                                visible: sessionCard.modelData.canSignOut
                                text: page.controller.signOutText
                                icon: "logout"
                                tone: "danger"
                                onClicked: page.controller.revokeSession(sessionCard.modelData.id)
                            }
                            OutlinedButton {
                                objectName: "makePrimaryButton"
                                visible: sessionCard.modelData.canMakePrimary
                                text: page.controller.makePrimaryText
                                icon: "star"
                                tone: "info"
                                busy: sessionCard.modelData.changingPrimary
                                enabled: !sessionCard.modelData.changingPrimary
                                onClicked: page.controller.makePrimary(sessionCard.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    // A small rounded label beside a device name.
    component Pill: Rectangle {
        property alias text: pillText.text
        property color ink: Theme.colors.primaryInk

        width: pillText.implicitWidth + 16
        height: pillText.implicitHeight + 6
        radius: height / 2
        color: Qt.rgba(ink.r, ink.g, ink.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(ink.r, ink.g, ink.b, 0.4)

        Text {
            id: pillText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            color: parent.ink
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }
}
