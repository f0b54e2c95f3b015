import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// One account of the vault: logo, title, subtitle, date added, the live code with its
// countdown (or, for a counter-based account, its "Next code" action), and the card's
// five actions. Each value is its own model role; the countdown is its period's shared
// object, so a second's tick changes no role and redraws only the countdown.
Item {
    id: root

    required property int index
    required property string accountId
    required property string service
    required property string subtitle
    required property string issuer
    required property string addedText
    required property string code
    required property PeriodCountdown countdown
    required property bool hidden
    required property bool invalidSecret
    required property bool counterBased
    property bool selected: false
    readonly property bool alert: countdown.alert && !invalidSecret

    signal copyRequested()
    signal toggleHiddenRequested()
    signal editRequested()
    signal qrRequested()
    signal deleteRequested()
    signal nextCodeRequested()
    signal menuRequested(point at)

    objectName: "accountCard_" + accountId
    implicitHeight: content.implicitHeight + 32

    Card {
        anchors.fill: parent
        alert: root.alert || root.invalidSecret
        border.width: root.selected ? 2 : (alert ? Math.max(1.5, Theme.colors.cardBorderWidth) : Theme.colors.cardBorderWidth)
        border.color: root.selected ? Theme.colors.primary : alert ? Theme.danger : Theme.colors.cardBorderColor
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => root.menuRequested(Qt.point(mouse.x, mouse.y))
    }

    ColumnLayout {
        id: content
        x: 16
        y: 16
        width: root.width - 32
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            AccountLogoBadge {
                service: root.service
                issuer: root.issuer !== "" ? root.issuer : null
                size: 44
                glyphSize: 22
                Layout.alignment: Qt.AlignTop
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "accountTitle"
                    Layout.fillWidth: true
                    text: root.service
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.colors.onSurface
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "accountSubtitle"
                    Layout.fillWidth: true
                    visible: root.subtitle !== ""
                    text: root.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                }
                RowLayout {
                    spacing: 5
                    AppIcon {
                        name: "calendar"
                        size: 13
                        color: Theme.colors.onSurfaceVariant
                    }
                    Text {
                        objectName: "accountAdded"
                        text: root.addedText
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                objectName: "accountCode"
                text: root.code
                textFormat: Text.PlainText
                color: root.alert || root.invalidSecret ? Theme.danger : Theme.colors.primaryInk
                font.family: root.invalidSecret ? Qt.application.font.family : "monospace"
                font.pixelSize: root.invalidSecret ? 20 : 30
                font.weight: Font.Bold
                font.letterSpacing: root.invalidSecret ? 0 : 2
                Accessible.role: Accessible.StaticText
                Accessible.name: root.hidden && !root.invalidSecret ? qsTr("Code hidden") : text

                // A click on the code copies it, as the Copy button does.
                MouseArea {
                    objectName: "codeCopyArea"
                    anchors.fill: parent
                    enabled: !root.invalidSecret
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.copyRequested()
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: qsTr("Click to copy")
                }
            }
            Item { Layout.fillWidth: true }
            FlatButton {
                objectName: "nextCodeButton"
                visible: root.counterBased && !root.invalidSecret
                text: qsTr("Next code")
                icon: "sync"
                Accessible.name: qsTr("Next code for %1").arg(root.service)
                onClicked: root.nextCodeRequested()
            }
            Text {
                objectName: "accountSeconds"
                visible: !root.invalidSecret && !root.counterBased
                text: root.countdown.secondsText
                textFormat: Text.PlainText
                color: root.alert ? Theme.danger : Theme.colors.onSurfaceVariant
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }

        LinearProgress {
            objectName: "accountProgress"
            visible: !root.invalidSecret && !root.counterBased
            Layout.fillWidth: true
            value: root.countdown.progress
            alert: root.alert
            label: qsTr("Time left")
        }

        Flow {
            Layout.fillWidth: true
            spacing: 4

            FlatButton {
                objectName: "copyButton"
                text: qsTr("Copy")
                icon: "copy"
                Accessible.name: qsTr("Copy code for %1").arg(root.service)
                onClicked: root.copyRequested()
            }
            FlatButton {
                objectName: "hideButton"
                text: root.hidden ? qsTr("Show") : qsTr("Hide")
                icon: root.hidden ? "eye" : "eye-off"
                Accessible.name: (root.hidden ? qsTr("Show code for %1") : qsTr("Hide code for %1")).arg(root.service)
                onClicked: root.toggleHiddenRequested()
            }
            FlatButton {
                objectName: "editButton"
                text: qsTr("Edit")
                icon: "edit"
                Accessible.name: qsTr("Edit title of %1").arg(root.service)
                onClicked: root.editRequested()
            }
            FlatButton {
                objectName: "qrButton"
                text: qsTr("QR")
                icon: "qr"
                Accessible.name: qsTr("Show QR code for %1").arg(root.service)
                onClicked: root.qrRequested()
            }
            FlatButton {
                objectName: "deleteButton"
                text: qsTr("Delete")
                icon: "delete"
                tone: "danger"
                Accessible.name: qsTr("Delete %1").arg(root.service)
                onClicked: root.deleteRequested()
            }
        }
    }
}
