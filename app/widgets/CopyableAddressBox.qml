import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// Draws a CopyableAddress: the note, the address as selectable plain text and its
// "Copy". Hidden while there is no address.
ColumnLayout {
    id: box

    required property CopyableAddress source

    visible: source ? source.shown : false
    spacing: 8

    Text {
        objectName: "addressNote"
        Layout.fillWidth: true
        text: box.source ? box.source.note : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurface
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        TextField {
            id: addressField
            objectName: "addressField"
            Layout.fillWidth: true
            // TextField shows its text as it is; the address may come from a service.
            text: box.source ? box.source.address : ""
            readOnly: true
            selectByMouse: true
            color: Theme.colors.onSurface
            selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
            selectedTextColor: Theme.colors.onSurface
            font.pixelSize: 14
            Accessible.name: qsTr("Address")
            onActiveFocusChanged: if (activeFocus) selectAll()
            background: Rectangle {
                radius: 8
                color: Theme.colors.inputFillColor
                border.width: addressField.activeFocus ? Theme.colors.inputFocusedBorderWidth : 1
                border.color: addressField.activeFocus ? Theme.colors.inputFocusedBorderColor : Theme.colors.inputBorderColor
            }
        }
        OutlinedButton {
            objectName: "copyAddressButton"
            visible: box.source ? box.source.canCopy : false
            text: box.source && box.source.copied ? qsTr("Copied") : qsTr("Copy")
            icon: "copy"
            onClicked: if (box.source) box.source.copy()
        }
    }
}
