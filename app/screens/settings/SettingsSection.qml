import QtQuick
import QtQuick.Layouts
import Corvantix.App

// A section of the settings list: its heading in capitals and a card holding its rows.
ColumnLayout {
    id: section

    property string title: ""
    default property alias rows: rowColumn.data

    Layout.fillWidth: true
    spacing: 8

    Text {
        Layout.leftMargin: 4
        Layout.topMargin: 8
        text: section.title.toUpperCase()
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.letterSpacing: 1.1
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Card {
        Layout.fillWidth: true
        implicitHeight: rowColumn.implicitHeight
        clip: true

        ColumnLayout {
            id: rowColumn
            width: parent.width
            spacing: 0
        }
    }
}
