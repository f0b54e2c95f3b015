import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// The vault, read-only.
Rectangle {
    id: root
    required property VaultListModel vaultModel

    color: "#F4F7FB"

    Text {
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("No accounts yet")
        color: "#475569"
        font.pixelSize: 16
    }

    ListView {
        id: list
        objectName: "vaultList"
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        model: root.vaultModel
        delegate: Rectangle {
            required property string service
            required property string accountLabel
            required property string issuer
            width: ListView.view.width
            height: 64
            radius: 16
            color: "white"
            border.color: "#E2E8F0"
            Column {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 16
                spacing: 4
                Text { text: service; font.pixelSize: 16; font.bold: true; color: "#0F172A" }
                Text {
                    text: [accountLabel, issuer].filter(s => s.length > 0).join(" · ")
                    font.pixelSize: 13
                    color: "#475569"
                }
            }
        }
    }
}
