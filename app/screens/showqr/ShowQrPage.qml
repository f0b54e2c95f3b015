import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// One account's live code, setup QR code and Base32 secret; the QR code and the
// secret stay hidden until the PIN reveals them (the access part).
Item {
    id: page

    required property ShowQrController controller
    readonly property ShowQrCode code: controller.code
    readonly property SecretAccess access: controller.access
    readonly property SetupSecret secret: controller.secret

    readonly property real sideMargin: width >= 1200 ? 32 : width >= 700 ? 24 : 16
    readonly property real contentWidth: Math.min(1100, width - 2 * sideMargin)
    readonly property bool wide: contentWidth >= 720
    readonly property int qrSize: wide ? 220 : 200
    readonly property string monoFamily: "monospace"

    objectName: "showQrPage"

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // Title bar: back, title, help.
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
            anchors.right: helpButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("QR Code")
            color: Theme.colors.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            id: helpButton
            objectName: "helpButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "help"
            tooltip: qsTr("Help")
            onClicked: page.controller.showHelp()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.colors.outlineVariant
        }
    }

    // A rounded box on the input fill, for the secret values.
    component ValueBox: Rectangle {
        radius: 12
        color: Theme.colors.inputFillColor
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    // Selectable monospaced text of a secret value.
    component SecretText: TextEdit {
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        persistentSelection: true
        wrapMode: TextEdit.WrapAnywhere
        color: Theme.colors.onSurface
        selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
        selectedTextColor: Theme.colors.onSurface
        font.family: "monospace"
        font.pixelSize: 16
        font.letterSpacing: 0.5
    }

    component PanelHeading: Text {
        textFormat: Text.PlainText
        color: Theme.colors.onSurface
        font.pixelSize: 17
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component BodyText: Text {
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        wrapMode: Text.WordWrap
        lineHeight: 1.15
    }

    Flickable {
        id: flick
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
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
            spacing: 16

            // Account panel: logo, names and the live code.
            Card {
                id: accountPanel
                Layout.fillWidth: true
                implicitHeight: accountGrid.implicitHeight + 40

                GridLayout {
                    id: accountGrid
                    readonly property bool roomy: accountPanel.width >= 640
                    anchors.fill: parent
                    anchors.margins: 20
                    columns: roomy ? 3 : 2
                    columnSpacing: 16
                    rowSpacing: 14

                    AccountLogoBadge {
                        service: page.controller.service
                        issuer: page.controller.logoIssuer
                        size: 48
                        glyphSize: 24
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            Layout.fillWidth: true
                            text: page.controller.service
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurface
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            Layout.fillWidth: true
                            text: page.controller.subtitle
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 14
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }

                    // The code badge: red border, code and seconds below 6 s.
                    Rectangle {
                        id: codeBadge
                        objectName: "codeBadge"
                        readonly property color ink: page.code.codeUrgent ? Theme.danger : Theme.colors.onSurface
                        Layout.columnSpan: accountGrid.roomy ? 1 : 2
                        Layout.alignment: accountGrid.roomy ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignLeft
                        implicitWidth: codeRow.implicitWidth + 24
                        implicitHeight: codeRow.implicitHeight + 12
                        radius: 14
                        color: Theme.colors.inputFillColor
                        border.width: page.code.codeUrgent ? 1.5 : 1
                        border.color: page.code.codeUrgent ? Theme.danger : Theme.colors.outlineVariant

                        RowLayout {
                            id: codeRow
                            anchors.centerIn: parent
                            spacing: 4

                            Text {
                                objectName: "codeText"
                                text: page.code.codeText
                                textFormat: Text.PlainText
                                color: codeBadge.ink
                                font.family: page.monoFamily
                                font.pixelSize: 24
                                font.weight: Font.Bold
                                font.letterSpacing: 1
                                Layout.rightMargin: 6
                                Accessible.name: qsTr("Verification code")
                            }
                            IconButton {
                                objectName: "copyOtpButton"
                                icon: "copy"
                                iconSize: 18
                                tooltip: qsTr("Copy OTP")
                                onClicked: page.code.copyOtp()
                            }
                            IconButton {
                                objectName: "toggleOtpButton"
                                icon: page.code.codeHidden ? "eye" : "eye-off"
                                iconSize: 18
                                tooltip: page.code.codeToggleTooltip
                                onClicked: page.code.toggleCodeHidden()
                            }
                            Rectangle {
                                implicitWidth: tag.implicitWidth + 12
                                implicitHeight: tag.implicitHeight + 6
                                radius: 6
                                color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g,
                                               Theme.colors.primary.b, 0.14)
                                Text {
                                    id: tag
                                    anchors.centerIn: parent
                                    text: page.code.kindText
                                    textFormat: Text.PlainText
                                    color: Theme.colors.primaryInk
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                }
                            }
                            Text {
                                objectName: "secondsText"
                                visible: !page.code.counterBased
                                Layout.leftMargin: 4
                                Layout.minimumWidth: 30
                                text: page.code.secondsText
                                textFormat: Text.PlainText
                                color: page.code.codeUrgent ? Theme.danger : Theme.colors.onSurfaceVariant
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                horizontalAlignment: Text.AlignRight
                            }
                        }
                    }
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: page.wide ? 2 : 1
                columnSpacing: 16
                rowSpacing: 16

                // QR panel.
                Card {
                    id: qrPanel
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    implicitHeight: qrColumn.implicitHeight + 40

                    ColumnLayout {
                        id: qrColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 20
                        spacing: 12

                        PanelHeading {
                            Layout.fillWidth: true
                            text: qsTr("Scan to add this account")
                        }
                        BodyText {
                            Layout.fillWidth: true
                            text: qsTr("Enter your Corvantix PIN to show the QR code, then scan it with another authenticator if you want the same account in more than one app or device.")
                        }

                        // The white tile; before the reveal only the blurred image
                        // exists, under a veil.
                        Rectangle {
                            id: qrTile
                            objectName: "qrTile"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 4
                            implicitWidth: page.qrSize + 24
                            implicitHeight: page.qrSize + 24
                            radius: 16
                            color: "white"
                            border.width: 1
                            border.color: Theme.colors.outlineVariant
                            clip: true

                            Image {
                                objectName: "qrImage"
                                anchors.centerIn: parent
                                width: page.qrSize
                                height: page.qrSize
                                sourceSize: Qt.size(page.qrSize, page.qrSize)
                                source: page.secret.qrSource
                                // Not kept in the shared image cache after the page closes.
                                cache: false
                                smooth: false
                                fillMode: Image.Stretch
                                Accessible.role: Accessible.Graphic
                                Accessible.name: qsTr("Setup QR code")
                            }

                            Rectangle {
                                objectName: "qrVeil"
                                anchors.fill: parent
                                radius: parent.radius
                                visible: !page.access.revealed
                                color: Qt.rgba(0.04, 0.06, 0.1, 0.62)

                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: page.access.reveal()
                                }

                                Column {
                                    anchors.centerIn: parent
                                    spacing: 10
                                    AppIcon {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        name: "lock"
                                        size: 30
                                        color: "white"
                                    }
                                    Text {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: qsTr("QR code hidden")
                                        color: "white"
                                        font.pixelSize: 15
                                        font.weight: Font.DemiBold
                                    }
                                    FilledButton {
                                        objectName: "enterPinButton"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: qsTr("Enter PIN")
                                        icon: "lock"
                                        busy: page.access.revealing
                                        onClicked: page.access.reveal()
                                    }
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            spacing: 8
                            AppIcon {
                                Layout.alignment: Qt.AlignTop
                                name: "info"
                                size: 16
                                color: Theme.colors.primaryInk
                            }
                            BodyText {
                                Layout.fillWidth: true
                                font.pixelSize: 13
                                text: qsTr("Corvantix lets you export this setup QR so you can keep the same login in another trusted authenticator too.")
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            AppIcon {
                                Layout.alignment: Qt.AlignTop
                                name: "info"
                                size: 16
                                color: Theme.colors.primaryInk
                            }
                            BodyText {
                                Layout.fillWidth: true
                                font.pixelSize: 13
                                text: qsTr("If scanning fails, copy the secret key manually after PIN unlock.")
                            }
                        }
                    }
                }

                // Secret panel.
                Card {
                    id: secretPanel
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    implicitHeight: secretColumn.implicitHeight + 40

                    ColumnLayout {
                        id: secretColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 20
                        spacing: 12

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                PanelHeading {
                                    Layout.fillWidth: true
                                    text: qsTr("Base32 secret")
                                }
                                BodyText {
                                    Layout.fillWidth: true
                                    text: qsTr("Reveal this if you need to type the setup key manually.")
                                }
                            }
                            IconButton {
                                objectName: "revealSecretButton"
                                Layout.alignment: Qt.AlignTop
                                icon: page.access.revealed ? "eye-off" : "eye"
                                tooltip: page.access.secretToggleTooltip
                                onClicked: page.access.revealed ? page.access.hideSensitive()
                                                                : page.access.reveal()
                            }
                        }

                        ValueBox {
                            objectName: "secretBox"
                            Layout.fillWidth: true
                            implicitHeight: (page.access.revealed ? secretValue.implicitHeight
                                                                  : maskedColumn.implicitHeight) + 32

                            SecretText {
                                id: secretValue
                                objectName: "secretValue"
                                visible: page.access.revealed
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.margins: 16
                                text: page.secret.formattedSecret
                                font.pixelSize: 18
                                Accessible.name: qsTr("Base32 secret")
                            }

                            MouseArea {
                                anchors.fill: parent
                                visible: !page.access.revealed
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.access.reveal()
                            }

                            Column {
                                id: maskedColumn
                                visible: !page.access.revealed
                                anchors.centerIn: parent
                                spacing: 8
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: 8
                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "lock"
                                        size: 18
                                        color: Theme.colors.onSurfaceVariant
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: qsTr("Enter PIN to reveal")
                                        color: Theme.colors.onSurfaceVariant
                                        font.pixelSize: 14
                                        font.weight: Font.Medium
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: page.secret.maskedSecret
                                    textFormat: Text.PlainText
                                    color: Theme.colors.onSurface
                                    font.family: page.monoFamily
                                    font.pixelSize: 18
                                    font.letterSpacing: 1
                                }
                            }
                        }

                        FilledButton {
                            objectName: "copySecretButton"
                            Layout.fillWidth: true
                            text: qsTr("Copy Base32 secret")
                            icon: "copy"
                            enabled: page.secret.canCopySecret
                            onClicked: page.secret.copySecret()
                        }

                        OutlinedButton {
                            objectName: "advancedButton"
                            Layout.fillWidth: true
                            visible: page.secret.hasAdvancedSecret
                            text: page.access.advancedButtonText
                            icon: "code"
                            busy: page.access.revealing
                            onClicked: page.access.toggleAdvanced()
                        }

                        ValueBox {
                            objectName: "advancedBox"
                            Layout.fillWidth: true
                            visible: page.secret.advancedSecret !== ""
                            implicitHeight: advancedColumn.implicitHeight + 24

                            ColumnLayout {
                                id: advancedColumn
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 12
                                anchors.leftMargin: 16
                                spacing: 4
                                RowLayout {
                                    Layout.fillWidth: true
                                    Text {
                                        Layout.fillWidth: true
                                        text: qsTr("Encrypted storage value")
                                        color: Theme.colors.onSurfaceVariant
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                        elide: Text.ElideRight
                                    }
                                    IconButton {
                                        objectName: "copyAdvancedButton"
                                        icon: "copy"
                                        iconSize: 18
                                        tooltip: qsTr("Copy advanced Base64")
                                        onClicked: page.secret.copyAdvancedSecret()
                                    }
                                }
                                SecretText {
                                    objectName: "advancedValue"
                                    Layout.fillWidth: true
                                    text: page.secret.advancedSecret
                                    font.pixelSize: 13
                                    Accessible.name: qsTr("Encrypted storage value")
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            spacing: 8
                            AppIcon {
                                Layout.alignment: Qt.AlignTop
                                name: "warning"
                                size: 18
                                color: Theme.warning
                            }
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Keep this secret private. Anyone with it can generate your verification codes.")
                                color: Theme.warning
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
            }
        }
    }
}
