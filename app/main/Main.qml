import QtQuick
import Corvantix.App

// The vault, read-only, in the stored theme.
Rectangle {
    id: root
    required property VaultListModel vaultModel
    required property var theme
    required property bool systemDark

    // ThemeProvider's modes: 0 system, 1 light, 2 dark.
    readonly property bool dark: theme.themeMode === 2 || (theme.themeMode === 0 && systemDark)
    readonly property var colors: dark ? theme.darkTheme : theme.lightTheme

    color: colors.background

    Text {
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("No accounts yet")
        color: root.colors.onSurfaceVariant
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
            radius: root.colors.cardRadius
            color: root.colors.cardColor
            border.color: root.colors.cardBorderColor
            border.width: root.colors.cardBorderWidth
            Column {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 16
                spacing: 4
                Text {
                    text: service
                    font.pixelSize: 16
                    font.bold: true
                    color: root.colors.onSurface
                }
                Text {
                    text: [accountLabel, issuer].filter(s => s.length > 0).join(" · ")
                    font.pixelSize: 13
                    color: root.colors.onSurfaceVariant
                }
            }
        }
    }
}
