import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// One notification in full: its title, when it came and its whole text, then the
// loading line or the orange error of the fresh copy. Escape goes back.
Item {
    id: page

    required property NotificationDetailController controller
    readonly property color orange: Theme.dark ? "#FDBA74" : "#C2410C"

    objectName: "notificationDetailPage"
    focus: true
    Component.onCompleted: page.forceActiveFocus()

    Keys.onEscapePressed: page.controller.close()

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
            anchors.right: parent.right
            anchors.rightMargin: 16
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
    }

    Flickable {
        id: scroller
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: card.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Card {
            id: card
            x: (scroller.width - width) / 2
            y: 20
            width: Math.min(760, scroller.width - 32)
            height: column.implicitHeight + 48

            ColumnLayout {
                id: column
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 24
                spacing: 12

                TextEdit {
                    objectName: "detailTitle"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: page.controller.itemTitle
                    color: Theme.colors.onSurface
                    font.pixelSize: 22
                    font.weight: Font.Black
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Row {
                    spacing: 6
                    AppIcon {
                        name: "clock"
                        size: 16
                        color: Theme.colors.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "detailCreated"
                        text: page.controller.createdText
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 13
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                TextEdit {
                    objectName: "detailBody"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: page.controller.body
                    color: Theme.colors.onSurface
                    font.pixelSize: 15
                }
                Row {
                    visible: page.controller.loading
                    spacing: 8
                    Spinner {
                        size: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: page.controller.loadingText
                        textFormat: Text.PlainText
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 13
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Text {
                    objectName: "detailError"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: page.controller.errorText
                    textFormat: Text.PlainText
                    color: page.orange
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
