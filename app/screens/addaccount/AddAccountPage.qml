import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The add-account form: service details and the secret key, typed or pasted, or
// read from a QR code; the code settings fold away under "Advanced", above the Add
// button. Enter in any field adds.
// The controller validates and stores; this view lays out and forwards.
Item {
    id: page

    required property AddAccountController controller

    objectName: "addAccountPage"
    // The page stack gives it the keyboard once the page is on the stack.
    readonly property Item initialFocusItem: serviceField

    Keys.onEscapePressed: page.controller.close()

    Component.onCompleted: page.controller.shown()

    // The control with the keyboard stays in view as Tab walks down the form.
    function revealFocus() {
        const focused = page.Window.activeFocusItem;
        let inForm = false;
        for (let at = focused; at && !inForm; at = at.parent)
            inForm = at === form;
        if (!inForm)
            return;
        const top = focused.mapToItem(form, 0, 0).y + form.y;
        const bottom = top + focused.height;
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - 16);
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, bottom - flick.height + 16);
    }
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() { page.revealFocus(); }
    }

    // An image file dropped anywhere on the page is read for QR codes.
    DropArea {
        id: drop
        objectName: "imageDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (drop.hasUrls && drop.urls.length > 0) {
                page.controller.scanDroppedFile(drop.urls[0]);
                drop.acceptProposedAction();
            }
        }
    }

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
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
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

            // One row where the three fit, else one under another (a narrow window).
            GridLayout {
                Layout.fillWidth: true
                columns: width >= fromImage.implicitWidth + fromClipboard.implicitWidth
                                  + fromScreen.implicitWidth + 2 * columnSpacing ? 3 : 1
                columnSpacing: 8
                rowSpacing: 8
                OutlinedButton {
                    id: fromImage
                    objectName: "fromImageButton"
                    Layout.fillWidth: true
                    text: qsTr("From Image…")
                    icon: "qr"
                    enabled: !page.controller.busy
                    onClicked: page.controller.scanImageFile()
                }
                OutlinedButton {
                    id: fromClipboard
                    objectName: "fromClipboardButton"
                    Layout.fillWidth: true
                    text: qsTr("From Clipboard")
                    icon: "copy"
                    enabled: !page.controller.busy
                    onClicked: page.controller.scanClipboard()
                }
                OutlinedButton {
                    id: fromScreen
                    objectName: "fromScreenButton"
                    Layout.fillWidth: true
                    text: qsTr("From Screen")
                    icon: "qr-scan"
                    enabled: !page.controller.busy
                    onClicked: page.controller.scanScreen()
                }
            }
            Text {
                objectName: "intakeMessage"
                Layout.fillWidth: true
                visible: text !== ""
                text: page.controller.intakeMessage
                textFormat: Text.PlainText
                color: page.controller.intakeMessageIsError ? Theme.danger : Theme.colors.onSurface
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Text {
                Layout.topMargin: 8
                text: qsTr("Service Details")
                color: Theme.colors.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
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
                onAccepted: page.controller.save()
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
                onAccepted: page.controller.save()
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
                onAccepted: page.controller.save()
            }

            Text {
                Layout.topMargin: 8
                text: qsTr("Secret Key")
                color: Theme.colors.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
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
            }

            // The code settings, folded away above the button: most accounts keep the defaults.
            Item {
                id: advancedToggle
                objectName: "advancedToggle"
                Layout.fillWidth: true
                implicitHeight: 40
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Advanced")
                Accessible.onPressAction: page.controller.toggleAdvanced()
                Keys.onReturnPressed: page.controller.toggleAdvanced()
                Keys.onEnterPressed: page.controller.toggleAdvanced()
                Keys.onSpacePressed: page.controller.toggleAdvanced()
                function activate() { page.controller.toggleAdvanced(); }

                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Advanced")
                        color: Theme.colors.onSurface
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    AppIcon {
                        name: "chevron"
                        size: 20
                        color: Theme.colors.onSurface
                        rotation: page.controller.advancedOpen ? 90 : 0
                    }
                }
                // Keyboard focus ring.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: Theme.colors.buttonRadius
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.colors.inputFocusedBorderColor
                    visible: advancedToggle.activeFocus
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.controller.toggleAdvanced()
                }
            }

            ColumnLayout {
                objectName: "advancedSection"
                Layout.fillWidth: true
                visible: page.controller.advancedOpen
                spacing: 12

                Text {
                    text: qsTr("Type")
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    Accessible.ignored: true
                }
                ChoiceSegments {
                    objectName: "typeBox"
                    Layout.fillWidth: true
                    label: qsTr("Type")
                    model: page.controller.typeNames
                    currentIndex: page.controller.typeIndex
                    onActivated: index => page.controller.typeIndex = index
                    onAccepted: page.controller.save()
                }
                Text {
                    text: qsTr("Algorithm")
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    Accessible.ignored: true
                }
                ChoiceSegments {
                    objectName: "algorithmBox"
                    Layout.fillWidth: true
                    label: qsTr("Algorithm")
                    model: page.controller.algorithmNames
                    currentIndex: page.controller.algorithmIndex
                    enabled: page.controller.shapeEditable
                    onActivated: index => page.controller.algorithmIndex = index
                    onAccepted: page.controller.save()
                }
                // Side by side where they fit, one under another in a narrow window.
                GridLayout {
                    Layout.fillWidth: true
                    columns: width >= 480 ? 3 : 1
                    columnSpacing: 12
                    rowSpacing: 12

                    NumberField {
                        objectName: "digitsBox"
                        Layout.fillWidth: true
                        label: qsTr("Digits")
                        from: page.controller.shapeEditable ? page.controller.minDigits : page.controller.digits
                        to: page.controller.maxDigits
                        value: page.controller.digits
                        enabled: page.controller.shapeEditable
                        onValueModified: value => page.controller.digits = value
                        onAccepted: page.controller.save()
                    }
                    NumberField {
                        objectName: "periodBox"
                        Layout.fillWidth: true
                        label: qsTr("Period (seconds)")
                        from: 1
                        to: 3600
                        value: page.controller.period
                        enabled: page.controller.periodEditable
                        onValueModified: value => page.controller.period = value
                        onAccepted: page.controller.save()
                    }
                    NumberField {
                        objectName: "counterBox"
                        Layout.fillWidth: true
                        label: qsTr("Counter")
                        from: 0
                        to: 2147483647
                        value: page.controller.counter
                        enabled: page.controller.counterEditable
                        onValueModified: value => page.controller.counter = value
                        onAccepted: page.controller.save()
                    }
                }
            }

            FilledButton {
                id: addButton
                objectName: "addButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: qsTr("Add Account")
                busy: page.controller.busy
                onClicked: page.controller.save()
            }
        }
    }
}
