import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// Covers the whole window while the update service demands a newer build. It only
// draws its controller's state (the demanded update, the installing state and the
// latest download report) and forwards the two actions.
Item {
    id: screen

    required property RequiredUpdateController controller

    readonly property bool isInstalling: controller?.installing ?? false
    readonly property string reasonText: controller?.reasonText ?? ""
    readonly property string notesText: controller?.notesText ?? ""
    readonly property string failureText: controller?.failureText ?? ""
    readonly property real notesMaxHeight: height >= 700 ? 280 : 220

    objectName: "requiredUpdateScreen"

    // One label and value on a tinted band; the value stays on one line.
    component VersionRow: Rectangle {
        id: versionRow
        property string label: ""
        property string value: ""

        Layout.fillWidth: true
        implicitHeight: 40
        radius: 8
        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, Theme.dark ? 0.12 : 0.06)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12

            Text {
                text: versionRow.label
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 14
            }
            Text {
                Layout.fillWidth: true
                text: versionRow.value
                textFormat: Text.PlainText
                color: Theme.colors.onSurface
                font.pixelSize: 14
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Card {
            id: card
            width: Math.min(520, scroller.width - 32)
            height: content.implicitHeight + 48
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - height) / 2)

            ColumnLayout {
                id: content
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 24
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 12
                        color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.14)
                        AppIcon {
                            objectName: "requiredUpdateIcon"
                            anchors.centerIn: parent
                            name: "update"
                            size: 24
                            color: Theme.warning
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            objectName: "requiredUpdateTitle"
                            text: "Update required"
                            color: Theme.colors.onSurface
                            font.pixelSize: 22
                            font.weight: Font.Bold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Install the latest version to continue using Corvantix."
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 14
                            wrapMode: Text.Wrap
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    VersionRow {
                        objectName: "currentVersionRow"
                        label: "Current version"
                        value: screen.controller?.currentLabel ?? ""
                    }
                    VersionRow {
                        objectName: "latestVersionRow"
                        label: "Latest version"
                        value: screen.controller?.latestLabel ?? ""
                    }
                }

                Text {
                    objectName: "updateReasonText"
                    Layout.fillWidth: true
                    visible: screen.reasonText !== ""
                    text: screen.reasonText
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 17
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }

                ColumnLayout {
                    objectName: "releaseNotesBlock"
                    Layout.fillWidth: true
                    visible: screen.notesText !== ""
                    spacing: 8

                    Text {
                        text: "What changed"
                        color: Theme.colors.onSurface
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Rectangle {
                        objectName: "releaseNotesBox"
                        Layout.fillWidth: true
                        implicitHeight: Math.min(screen.notesMaxHeight, notes.implicitHeight + 24)
                        radius: 8
                        color: Theme.colors.inputFillColor
                        border.width: 1
                        border.color: Theme.colors.cardBorderColor

                        Flickable {
                            id: notesScroller
                            anchors.fill: parent
                            anchors.margins: 12
                            contentWidth: width
                            contentHeight: notes.implicitHeight
                            boundsBehavior: Flickable.StopAtBounds
                            clip: true
                            ScrollBar.vertical: ScrollBar {
                                policy: notesScroller.contentHeight > notesScroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                            }

                            Text {
                                id: notes
                                width: notesScroller.width - 10
                                text: screen.notesText
                                textFormat: Text.PlainText
                                color: Theme.colors.onSurface
                                font.pixelSize: 14
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }

                FilledButton {
                    objectName: "updateNowButton"
                    Layout.fillWidth: true
                    text: screen.isInstalling ? "Installing update..." : "Update now"
                    icon: "update"
                    busy: screen.isInstalling
                    enabled: !screen.isInstalling
                    onClicked: screen.controller.install()
                }

                ColumnLayout {
                    objectName: "updateProgress"
                    Layout.fillWidth: true
                    visible: screen.isInstalling
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            objectName: "updateProgressPercent"
                            text: screen.controller?.percentLabel ?? ""
                            color: Theme.colors.onSurface
                            font.pixelSize: 14
                            font.weight: Font.Bold
                        }
                        Text {
                            objectName: "updateProgressSpeed"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: screen.controller?.speedLabel ?? ""
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 13
                            elide: Text.ElideLeft
                        }
                    }

                    // Fills by the ratio; while the total is unknown a segment sweeps
                    // across instead.
                    Item {
                        objectName: "updateProgressBar"
                        Layout.fillWidth: true
                        implicitHeight: 6

                        LinearProgress {
                            anchors.fill: parent
                            value: screen.controller?.ratio ?? 0
                            label: qsTr("Download")
                            indeterminate: !(screen.controller?.hasRatio ?? false)
                        }
                        Item {
                            anchors.fill: parent
                            clip: true
                            visible: !(screen.controller?.hasRatio ?? false)
                            Rectangle {
                                id: sweep
                                width: parent.width * 0.3
                                height: parent.height
                                radius: height / 2
                                color: Theme.colors.progressColor
                                NumberAnimation on x {
                                    from: -sweep.width
                                    to: sweep.parent.width
                                    duration: 1200
                                    loops: Animation.Infinite
                                    running: sweep.visible && screen.isInstalling
                                }
                            }
                        }
                    }

                    Text {
                        objectName: "updateProgressSize"
                        text: screen.controller?.sizeLabel ?? ""
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }

                // Why "Update now" did not install, and the page to download from by
                // hand: with no browser to open it, this is the only way on.
                Rectangle {
                    objectName: "updateFailure"
                    Layout.fillWidth: true
                    visible: screen.failureText !== ""
                    implicitHeight: failureColumn.implicitHeight + 24
                    radius: 8
                    color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, Theme.dark ? 0.16 : 0.08)
                    border.width: 1
                    border.color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.4)

                    ColumnLayout {
                        id: failureColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        spacing: 10

                        Text {
                            objectName: "updateFailureText"
                            Layout.fillWidth: true
                            text: screen.failureText
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurface
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            wrapMode: Text.Wrap
                        }
                        CopyableAddressBox {
                            objectName: "downloadPageBox"
                            Layout.fillWidth: true
                            source: screen.controller ? screen.controller.downloadPage : null
                        }
                    }
                }

                OutlinedButton {
                    objectName: "checkAgainButton"
                    Layout.fillWidth: true
                    text: "Check again"
                    icon: "sync"
                    onClicked: screen.controller.checkAgain()
                }
            }
        }
    }
}
