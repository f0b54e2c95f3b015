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

        // The whole address, wrapped where it must be, so it can be read and typed
        // by hand as well as selected.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.max(44, addressField.implicitHeight + 16)
            radius: 8
            color: Theme.colors.inputFillColor
            border.width: addressField.activeFocus ? Theme.colors.inputFocusedBorderWidth : 1
            border.color: addressField.activeFocus ? Theme.colors.inputFocusedBorderColor : Theme.colors.inputBorderColor

            TextEdit {
                id: addressField
                objectName: "addressField"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 10
                text: box.source ? box.source.address : ""
                // The address may come from a service: never markup.
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: true
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.colors.onSurface
                selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
                selectedTextColor: Theme.colors.onSurface
                font.pixelSize: 14
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Address")
                Accessible.readOnly: true
                onActiveFocusChanged: if (activeFocus) selectAll()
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
