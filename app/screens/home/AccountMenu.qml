import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// The actions of one account as a context menu: opened by a right click or the menu
// key on a card or a row. Each entry forwards to the home controller's actions.
Menu {
    id: menu

    required property AccountActions actions
    property string accountId: ""
    property string service: ""
    property bool hidden: false
    property bool counterBased: false
    property bool invalidSecret: false

    // Opens for the account that `entry` (a card or a row) shows, at `point` in the
    // entry's coordinates, or below its top-left corner when no point is given.
    function openFor(entry, point) {
        menu.accountId = entry.accountId;
        menu.service = entry.service;
        menu.hidden = entry.hidden;
        menu.counterBased = entry.counterBased;
        menu.invalidSecret = entry.invalidSecret;
        const at = point !== undefined ? point : Qt.point(24, entry.height / 2);
        menu.popup(entry, at.x, at.y);
    }

    objectName: "accountMenu"

    background: Rectangle {
        implicitWidth: 220
        radius: 10
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    component Entry: MenuItem {
        id: entry
        property string iconName: ""
        property color ink: Theme.colors.onSurface
        Accessible.name: text
        contentItem: Row {
            spacing: 10
            leftPadding: 4
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: entry.iconName
                size: 18
                color: entry.highlighted ? Theme.colors.onPrimaryContainer : entry.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                textFormat: Text.PlainText
                color: entry.highlighted ? Theme.colors.onPrimaryContainer : entry.ink
                font.pixelSize: 14
            }
        }
        background: Rectangle {
            color: entry.highlighted ? Theme.colors.primaryContainer : "transparent"
            radius: 6
        }
    }

    Entry {
        objectName: "menuCopy"
        text: qsTr("Copy code")
        iconName: "copy"
        enabled: !menu.invalidSecret
        onTriggered: menu.actions.copyCode(menu.accountId)
    }
    Entry {
        objectName: "menuNextCode"
        visible: menu.counterBased && !menu.invalidSecret
        height: visible ? implicitHeight : 0
        text: qsTr("Next code")
        iconName: "sync"
        onTriggered: menu.actions.nextCode(menu.accountId)
    }
    Entry {
        objectName: "menuHide"
        text: menu.hidden ? qsTr("Show code") : qsTr("Hide code")
        iconName: menu.hidden ? "eye" : "eye-off"
        onTriggered: menu.actions.toggleHidden(menu.accountId)
    }
    Entry {
        objectName: "menuEdit"
        text: qsTr("Edit title")
        iconName: "edit"
        onTriggered: menu.actions.editTitle(menu.accountId)
    }
    Entry {
        objectName: "menuQr"
        text: qsTr("Show QR code")
        iconName: "qr"
        onTriggered: menu.actions.showQr(menu.accountId)
    }
    Entry {
        objectName: "menuDelete"
        text: qsTr("Delete")
        iconName: "delete"
        ink: Theme.danger
        onTriggered: menu.actions.deleteAccount(menu.accountId)
    }
}
