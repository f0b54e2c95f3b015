import QtQuick
import QtQuick.Layouts
import Corvantix.App

// Covers the window while the keyring holds back the vault key: what happened, what
// the keyring said, and Try again (it holds the keyboard). The vault stays as it is
// meanwhile.
FocusScope {
    id: screen

    required property KeyringWaitController controller

    readonly property bool busy: controller?.busy ?? false

    objectName: "keyringUnavailableScreen"
    focus: true
    Keys.onReturnPressed: if (!screen.busy) screen.controller.tryAgain()
    Keys.onEnterPressed: if (!screen.busy) screen.controller.tryAgain()

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Card {
        anchors.centerIn: parent
        width: Math.min(460, screen.width - 48)
        height: content.implicitHeight + 56

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 28
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 64
                implicitHeight: 64
                radius: 32
                color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.14)
                AppIcon { anchors.centerIn: parent; name: "lock"; size: 30; color: Theme.warning }
            }
            Text {
                objectName: "keyringTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: screen.controller?.title ?? ""
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Theme.colors.onSurface
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                objectName: "keyringText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: screen.controller?.text ?? ""
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.colors.onSurface
                font.pixelSize: 15
            }
            Text {
                objectName: "keyringDetail"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: text !== ""
                // The keyring's own words: never markup.
                text: screen.controller?.detail ?? ""
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 13
            }
            FilledButton {
                objectName: "tryAgainButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: screen.controller?.tryAgainText ?? ""
                icon: "sync"
                busy: screen.busy
                enabled: !screen.busy
                focus: true
                onClicked: screen.controller.tryAgain()
            }
        }
    }
}
