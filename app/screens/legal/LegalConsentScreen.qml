import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The one-time consent gate: a card over a diagonal accent gradient with the two
// documents, the agreement box and "Agree and Continue".
Item {
    id: screen

    // The root lets the controller go as soon as consent is given, a moment before
    // this screen goes: the bindings read it with ?. so they stay quiet meanwhile.
    required property LegalConsentController controller

    objectName: "legalConsentScreen"
    clip: true

    // Diagonal gradient: a horizontal one, turned by 45 degrees and large enough to
    // cover the window.
    Rectangle {
        readonly property real side: Math.sqrt(screen.width * screen.width + screen.height * screen.height)
        anchors.centerIn: parent
        width: side
        height: side
        rotation: 45
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.colors.primary }
            GradientStop { position: 1; color: Theme.colors.secondary }
        }
    }

    // A full-width outlined button: icon, bold title over a small subtitle, chevron.
    component DocumentButton: Rectangle {
        id: docButton
        property string icon: ""
        property string title: ""
        property string subtitle: ""
        signal clicked()

        implicitHeight: docRow.implicitHeight + 28
        radius: 14
        color: docMouse.pressed ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
             : docMouse.containsMouse ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.06)
             : "transparent"
        border.width: 1
        border.color: Theme.colors.outlinedButtonBorderColor
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: subtitle
        Accessible.onPressAction: docButton.clicked()
        Keys.onReturnPressed: docButton.clicked()
        Keys.onSpacePressed: docButton.clicked()

        RowLayout {
            id: docRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            spacing: 14
            AppIcon {
                name: docButton.icon
                size: 24
                color: Theme.colors.primaryInk
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: docButton.title
                    color: Theme.colors.onSurface
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    text: docButton.subtitle
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                }
            }
            AppIcon {
                name: "chevron"
                size: 20
                color: Theme.colors.onSurfaceVariant
            }
        }
        MouseArea {
            id: docMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: docButton.clicked()
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.colors.primary
            visible: docButton.activeFocus
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Card {
            id: card
            objectName: "consentCard"
            width: Math.min(520, scroller.width - 32)
            height: column.implicitHeight + 56
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - height) / 2)

            ColumnLayout {
                id: column
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 28
                spacing: 14

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 64
                    implicitHeight: 64
                    radius: 32
                    color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.12)
                    AppIcon {
                        anchors.centerIn: parent
                        name: "shield"
                        size: 32
                        color: Theme.colors.primaryInk
                    }
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.controller?.title ?? ""
                    color: Theme.colors.onSurface
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.controller?.intro ?? ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 14
                    lineHeight: 1.3
                    wrapMode: Text.WordWrap
                }
                DocumentButton {
                    objectName: "termsButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    icon: "info"
                    title: screen.controller?.termsTitle ?? ""
                    subtitle: screen.controller?.termsSubtitle ?? ""
                    onClicked: screen.controller.openTerms()
                }
                DocumentButton {
                    objectName: "privacyButton"
                    Layout.fillWidth: true
                    icon: "lock"
                    title: screen.controller?.privacyTitle ?? ""
                    subtitle: screen.controller?.privacySubtitle ?? ""
                    onClicked: screen.controller.openPrivacy()
                }

                // A tap anywhere on the row flips the box.
                Item {
                    objectName: "agreementRow"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    implicitHeight: Math.max(agreeBox.implicitHeight, agreeText.implicitHeight)

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: screen.controller.toggleAgreed()
                    }
                    AppCheckBox {
                        id: agreeBox
                        objectName: "agreeCheckBox"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: screen.controller?.agreed ?? false
                        // Any change, not just a click: a screen reader's toggle action
                        // flips the box without the toggled signal.
                        onCheckedChanged: if (screen.controller && screen.controller.agreed !== checked)
                                              screen.controller.agreed = checked
                        Accessible.name: screen.controller?.agreementText ?? ""
                    }
                    Text {
                        id: agreeText
                        anchors.left: agreeBox.right
                        anchors.leftMargin: 6
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.controller?.agreementText ?? ""
                        color: Theme.colors.onSurface
                        // The box carries this text as its name.
                        Accessible.ignored: true
                        font.pixelSize: 14
                        wrapMode: Text.WordWrap
                    }
                }

                FilledButton {
                    objectName: "acceptButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: screen.controller?.acceptText ?? ""
                    icon: (screen.controller?.saving ?? false) ? "" : "check"
                    busy: screen.controller?.saving ?? false
                    enabled: screen.controller?.canAccept ?? false
                    onClicked: screen.controller.accept()
                }
            }
        }
    }
}
