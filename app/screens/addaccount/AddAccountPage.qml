import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The add-account form: service details and the secret key, typed or pasted.
// The controller validates and stores; this view lays out and forwards.
Item {
    id: page

    required property AddAccountController controller

    objectName: "addAccountPage"

    Component.onCompleted: serviceField.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // Top bar: back arrow and title.
    Rectangle {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: Theme.colors.surface
        z: 1

        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"
            tooltip: qsTr("Back")
            onClicked: page.controller.close()
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.controller.title
            color: Theme.colors.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.colors.outlineVariant
        }
    }

    Flickable {
        id: flick
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: form.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            x: (flick.width - width) / 2
            y: 24
            width: Math.min(600, flick.width - 32)
            spacing: 16

            Card {
                Layout.fillWidth: true
                implicitHeight: infoRow.implicitHeight + 32

                RowLayout {
                    id: infoRow
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    AppIcon {
                        name: "info"
                        size: 22
                        color: Theme.colors.primaryInk
                        Layout.alignment: Qt.AlignTop
                    }
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("On desktop, enter the secret key shown during 2FA setup.")
                        color: Theme.colors.onSurface
                        font.pixelSize: 14
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Text {
                Layout.topMargin: 8
                text: qsTr("Service Details")
                color: Theme.colors.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }

            AppTextField {
                id: serviceField
                objectName: "serviceField"
                Layout.fillWidth: true
                label: qsTr("Service Name")
                placeholderText: qsTr("Google, GitHub, Dropbox…")
                icon: "box"
                text: page.controller.service
                onTextChanged: page.controller.service = text
                errorText: page.controller.serviceError
                KeyNavigation.tab: labelField
            }
            AppTextField {
                id: labelField
                objectName: "accountLabelField"
                Layout.fillWidth: true
                label: qsTr("Account Email / Label")
                placeholderText: qsTr("user@example.com")
                icon: "mail"
                text: page.controller.accountLabel
                onTextChanged: page.controller.accountLabel = text
                KeyNavigation.tab: issuerField
                KeyNavigation.backtab: serviceField
            }
            AppTextField {
                id: issuerField
                objectName: "issuerField"
                Layout.fillWidth: true
                label: qsTr("Issuer (optional)")
                placeholderText: qsTr("e.g. Google LLC")
                icon: "shield"
                text: page.controller.issuer
                onTextChanged: page.controller.issuer = text
                KeyNavigation.tab: secretField
                KeyNavigation.backtab: labelField
            }

            Text {
                Layout.topMargin: 8
                text: qsTr("Secret Key")
                color: Theme.colors.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }

            AppTextField {
                id: secretField
                objectName: "secretField"
                Layout.fillWidth: true
                label: qsTr("Secret Key")
                placeholderText: qsTr("Paste or type the key — spaces OK")
                icon: "lock"
                text: page.controller.secret
                onTextChanged: page.controller.secret = text
                errorText: page.controller.secretError
                onAccepted: page.controller.save()
                KeyNavigation.tab: addButton
                KeyNavigation.backtab: issuerField
            }

            FilledButton {
                id: addButton
                objectName: "addButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: qsTr("Add Account")
                busy: page.controller.busy
                onClicked: page.controller.save()
                KeyNavigation.backtab: secretField
            }
        }
    }
}
