import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The login screen: one card with a shield, the heading and the section of the
// page the controller shows (sign-in or registration, code entry, forgot password,
// reset). The controller decides everything; this view lays out and forwards.
Item {
    id: page

    required property LoginController controller

    objectName: "loginPage"
    // The section's first field, where it names one.
    readonly property var initialFocusItem: section.item ? section.item.initialFocusItem : null
    // The strip a message bar holds under the page while it shows (the window ends
    // the page above it). The card is centred in the whole window, so it stands still
    // when a bar comes or goes: a click aimed at a field as a bar went landed beside it.
    readonly property real barInset: Math.max(0, page.Window.height - page.height)

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: card.y + card.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Card {
            id: card
            objectName: "loginCard"
            x: (flick.width - width) / 2
            y: Math.max(32, (flick.height + page.barInset - height) / 2)
            width: Math.min(480, flick.width - 32)
            height: column.implicitHeight + 64

            ColumnLayout {
                id: column
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 32
                spacing: 20

                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "shield"
                    size: 56
                    color: Theme.colors.primaryInk
                }
                Text {
                    objectName: "loginHeading"
                    Layout.fillWidth: true
                    text: page.controller.heading
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Loader {
                    id: section
                    objectName: "loginSection"
                    Layout.fillWidth: true
                    // A section opens at the card's top, its first field in view: the
                    // field took the keyboard while the card was still being laid
                    // out, which scrolled a short window past the heading.
                    onLoaded: flick.contentY = flick.originY
                    sourceComponent: {
                        switch (page.controller.page) {
                        case LoginController.CodeEntry: return codeEntry;
                        case LoginController.ForgotPassword: return forgotPassword;
                        case LoginController.ResetPassword: return resetPassword;
                        default: return signIn;
                        }
                    }
                }
            }
        }
    }

    Component {
        id: signIn
        SignInSection { controller: page.controller }
    }
    Component {
        id: codeEntry
        CodeEntrySection { controller: page.controller }
    }
    Component {
        id: forgotPassword
        ForgotPasswordSection { controller: page.controller }
    }
    Component {
        id: resetPassword
        ResetPasswordSection { controller: page.controller }
    }
}
