import QtQuick
import QtQuick.Layouts
import Corvantix.App

// What the window shows while the app is locked: a card over an accent wash with
// the unlock action (the system's verification first, the PIN as fallback) and the
// PIN-only action. The root decides; this only draws and forwards.
Item {
    id: screen

    property bool isBusy: false
    // A stored PIN this login cannot read: the screen says why and how to get back
    // in, and offers no PIN.
    property bool pinUnreadable: false
    property string pinProblemTitle: ""
    property string pinProblemText: ""
    property var waysBack: []
    property string thisLogin: ""
    // The vault key is wrapped with a password: it alone unlocks, so there is no PIN
    // to choose instead.
    property bool passwordMode: false
    signal unlockRequested()
    signal usePinRequested()

    objectName: "lockScreen"
    focus: true
    clip: true
    Keys.onReturnPressed: if (!isBusy) unlockRequested()
    Keys.onEnterPressed: if (!isBusy) unlockRequested()

    Rectangle {
        readonly property real diagonal: Math.sqrt(screen.width * screen.width + screen.height * screen.height)
        width: diagonal
        height: diagonal
        anchors.centerIn: parent
        rotation: -Math.atan2(screen.width, screen.height) * 180 / Math.PI
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.colors.primary }
            GradientStop { position: 0.5; color: Theme.colors.primaryContainer }
            GradientStop { position: 1.0; color: Theme.colors.secondaryContainer }
        }
    }

    Card {
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 48)
        height: content.implicitHeight + 56

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 28
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 72
                implicitHeight: 72
                radius: 36
                color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
                AppIcon { anchors.centerIn: parent; name: "lock"; size: 34; color: Theme.colors.primaryInk }
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Corvantix is protected"
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Theme.colors.onSurface
                font.pixelSize: 22
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                visible: !screen.pinUnreadable
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: screen.passwordMode ? "Unlock the app with your vault password."
                                          : "Unlock the app with your computer security or your Corvantix PIN."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Theme.colors.onSurfaceVariant
                font.pixelSize: 14
            }
            ColumnLayout {
                objectName: "pinUnreadableNotice"
                Layout.fillWidth: true
                visible: screen.pinUnreadable
                spacing: 8

                Text {
                    objectName: "pinProblemTitle"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: screen.pinProblemTitle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.colors.onSurface
                    font.pixelSize: 15
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: screen.pinProblemText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 14
                }
                Repeater {
                    model: screen.waysBack
                    Text {
                        required property string modelData
                        objectName: "wayBack"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: "\u2022 " + modelData
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData
                        color: Theme.colors.onSurfaceVariant
                        font.pixelSize: 14
                    }
                }
                Text {
                    objectName: "thisLogin"
                    Layout.fillWidth: true
                    visible: text !== ""
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: screen.thisLogin
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                }
            }
            FilledButton {
                objectName: "unlockButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: screen.isBusy ? "Checking..." : "Unlock"
                icon: screen.isBusy ? "" : "lock-open"
                busy: screen.isBusy
                enabled: !screen.isBusy
                focus: true
                onClicked: screen.unlockRequested()
            }
            FlatButton {
                objectName: "usePinButton"
                visible: !screen.pinUnreadable && !screen.passwordMode
                Layout.alignment: Qt.AlignHCenter
                text: "Use Corvantix PIN instead"
                enabled: !screen.isBusy
                onClicked: screen.usePinRequested()
            }
        }
    }
}
