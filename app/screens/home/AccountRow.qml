import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// One account on a single line for the compact list: badge, names, the live code
// (a click copies it) and its countdown ring, or "Next code" for a counter-based
// account. The other actions are in the context menu (right click, the menu key or
// the row's "more" button).
Item {
    id: root

    required property int index
    required property string accountId
    required property string service
    required property string subtitle
    required property string issuer
    required property string code
    required property PeriodCountdown countdown
    required property bool hidden
    required property bool invalidSecret
    required property bool counterBased
    property bool selected: false
    readonly property bool alert: countdown.alert && !invalidSecret && !counterBased

    signal copyRequested()
    signal nextCodeRequested()
    signal menuRequested(point at)

    objectName: "accountRow_" + accountId
    // Dense enough for fifteen rows and more in a 720 px window; the code, the ring
    // and the buttons keep pointer targets of 24 px and more.
    implicitHeight: 36
    Accessible.role: Accessible.ListItem
    Accessible.name: root.service + (root.subtitle !== "" ? ", " + root.subtitle : "")
    Accessible.selected: root.selected

    Rectangle {
        objectName: "rowFrame"
        anchors.fill: parent
        radius: 6
        // The fill stays the card colour, so every text keeps its measured contrast;
        // hover and selection show on the border. The last seconds show on the code
        // and the ring only: with every account on one period, red borders would
        // flood the whole list in the same second.
        color: Theme.colors.cardColor
        border.width: root.selected ? 2 : (root.invalidSecret ? 1.5 : 1)
        border.color: root.selected ? Theme.colors.primary
                      : root.invalidSecret ? Theme.danger
                      : rowMouse.containsMouse ? Theme.colors.outline : Theme.colors.cardBorderColor
    }

    MouseArea {
        id: rowMouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.RightButton
        onClicked: mouse => root.menuRequested(Qt.point(mouse.x, mouse.y))
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 2
        spacing: 8

        AccountLogoBadge {
            service: root.service
            issuer: root.issuer !== "" ? root.issuer : null
            size: 24
            glyphSize: 12
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                objectName: "accountTitle"
                Layout.fillWidth: true
                text: root.service
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.colors.onSurface
                font.pixelSize: 13
                font.weight: Font.DemiBold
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
                font.pixelSize: 11
            }
        }

        Text {
            id: codeText
            objectName: "accountCode"
            text: root.code
            textFormat: Text.PlainText
            color: root.alert || root.invalidSecret ? Theme.danger : Theme.colors.primaryInk
            font.family: root.invalidSecret ? Qt.application.font.family : "monospace"
            font.pixelSize: root.invalidSecret ? 13 : 19
            font.weight: Font.Bold
            font.letterSpacing: root.invalidSecret ? 0 : 1
            Accessible.role: Accessible.Button
            Accessible.name: root.hidden && !root.invalidSecret ? qsTr("Copy hidden code for %1").arg(root.service)
                                                                : qsTr("Copy code %1 for %2").arg(text).arg(root.service)
            Accessible.onPressAction: root.copyRequested()

            MouseArea {
                objectName: "codeCopyArea"
                anchors.fill: parent
                anchors.margins: -6
                enabled: !root.invalidSecret
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.copyRequested()
                ToolTip.visible: containsMouse
                ToolTip.delay: 600
                ToolTip.text: qsTr("Click to copy")
            }
        }

        CountdownRing {
            objectName: "accountRing"
            visible: !root.invalidSecret && !root.counterBased
            countdown: root.countdown
            alert: root.alert
            size: 28
        }
        IconButton {
            objectName: "nextCodeButton"
            visible: root.counterBased && !root.invalidSecret
            implicitWidth: 32
            implicitHeight: 32
            iconSize: 20
            icon: "sync"
            tooltip: qsTr("Next code for %1").arg(root.service)
            onClicked: root.nextCodeRequested()
        }
        IconButton {
            id: moreButton
            objectName: "moreButton"
            implicitWidth: 32
            implicitHeight: 32
            iconSize: 20
            icon: "more"
            tooltip: qsTr("More actions for %1").arg(root.service)
            onClicked: root.menuRequested(moreButton.mapToItem(root, 0, moreButton.height))
        }
    }
}
