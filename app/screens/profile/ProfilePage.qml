import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The signed-in user's profile: the round photo with its camera button, the name
// and e-mail, the bio card and the account information card. Everything shown and
// done comes from the controller.
Item {
    id: page

    required property ProfileController controller

    readonly property real sideMargin: width >= 700 ? 24 : 16
    readonly property real contentWidth: Math.min(720, width - 2 * sideMargin)

    objectName: "profilePage"
    focus: true

    Keys.onEscapePressed: page.controller.close()

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // Title bar: back and "Profile", white on the primary colour.
    Rectangle {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: Theme.colors.primary
        z: 1

        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"
            color: Theme.colors.onTopBarColor
            tooltip: qsTr("Back")
            onClicked: page.controller.close()
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Profile")
            color: Theme.colors.onTopBarColor
            font.pixelSize: 20
            font.weight: Font.Bold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Spinner {
        objectName: "profileSpinner"
        anchors.centerIn: parent
        size: 36
        visible: page.controller.loading
    }

    component InfoRow: RowLayout {
        property string icon: ""
        property string label: ""
        property string value: ""

        Layout.fillWidth: true
        spacing: 14
        AppIcon {
            name: parent.icon
            size: 20
            color: Theme.colors.primaryInk
        }
        Text {
            text: parent.label
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
        }
        Text {
            Layout.fillWidth: true
            text: parent.value
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 14
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
        }
    }

    Flickable {
        id: flick
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !page.controller.loading
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: (flick.width - width) / 2
            y: 24
            width: page.contentWidth
            spacing: 20

            // The picture: the gradient circle, the photo on it, the person icon when
            // there is no photo or it fails to load, and the camera button.
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 120
                implicitHeight: 120

                Rectangle {
                    id: circle
                    anchors.fill: parent
                    radius: width / 2
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.colors.primary }
                        GradientStop { position: 1; color: "#7C3AED" }
                    }
                }
                Image {
                    id: photo
                    objectName: "profilePhoto"
                    anchors.fill: parent
                    source: page.controller.photoSource
                    sourceSize: Qt.size(240, 240)
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: status === Image.Ready
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("Profile photo")
                }
                // Rounds the photo's corners without shaders: a ring in the page colour.
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width + 64
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 32
                    border.color: Theme.colors.background
                    visible: photo.visible
                }
                AppIcon {
                    anchors.centerIn: parent
                    name: "person"
                    size: 56
                    color: Theme.colors.onPrimary
                    visible: photo.status !== Image.Ready
                }
                Rectangle {
                    id: cameraButton
                    objectName: "cameraButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: 38
                    height: 38
                    radius: 19
                    color: Theme.colors.primary
                    border.width: 3
                    border.color: Theme.colors.background
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Change photo")
                    Accessible.onPressAction: page.controller.pickImage()
                    Keys.onReturnPressed: page.controller.pickImage()
                    Keys.onSpacePressed: page.controller.pickImage()

                    AppIcon {
                        anchors.centerIn: parent
                        name: "camera"
                        size: 18
                        color: Theme.colors.onPrimary
                        visible: !page.controller.busy
                    }
                    Spinner {
                        anchors.centerIn: parent
                        size: 18
                        color: Theme.colors.onPrimary
                        visible: page.controller.busy
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.controller.pickImage()
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "profileUserName"
                    Layout.fillWidth: true
                    text: page.controller.userName
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "profileEmail"
                    Layout.fillWidth: true
                    text: page.controller.email
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
            }

            Card {
                Layout.fillWidth: true
                implicitHeight: bioColumn.implicitHeight + 40

                ColumnLayout {
                    id: bioColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Bio")
                            color: Theme.colors.onSurface
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        IconButton {
                            objectName: "editBioButton"
                            icon: "edit"
                            color: Theme.colors.primaryInk
                            tooltip: qsTr("Edit Bio")
                            onClicked: page.controller.editBio()
                        }
                    }
                    Text {
                        objectName: "bioText"
                        Layout.fillWidth: true
                        text: page.controller.bioText
                        textFormat: Text.PlainText
                        color: page.controller.hasBio ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                        font.italic: !page.controller.hasBio
                        font.pixelSize: 15
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Card {
                Layout.fillWidth: true
                implicitHeight: infoColumn.implicitHeight + 40

                ColumnLayout {
                    id: infoColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 14

                    Text {
                        text: qsTr("Account Information")
                        color: Theme.colors.onSurface
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    InfoRow { icon: "mail"; label: qsTr("Email"); value: page.controller.email }
                    InfoRow { icon: "person"; label: qsTr("Username"); value: page.controller.userName }
                    InfoRow { icon: "shield"; label: qsTr("2FA Status"); value: qsTr("Enabled") }
                }
            }
        }
    }
}
