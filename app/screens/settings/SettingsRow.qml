import QtQuick
import QtQuick.Layouts
import Corvantix.App

// One settings row: an icon in a tinted square, a title, a subtitle and a trailing
// item. Without a trailing item a row that acts shows a chevron; a row without an
// action (`actionable` false) does not react and shows nothing.
Item {
    id: row

    property string icon: ""
    property string title: ""
    property string subtitle: ""
    property bool actionable: true
    property bool destructive: false
    property bool showDivider: true
    // A chevron when the row acts and no trailing item was given.
    property bool showChevron: actionable && trailingSlot.children.length === 0
    // Replaces the chevron when set.
    default property alias trailing: trailingSlot.data

    signal clicked()

    function activate() {
        if (row.actionable && row.enabled)
            row.clicked();
    }

    readonly property color dangerInk: Theme.danger
    readonly property color tone: destructive ? Theme.danger : Theme.colors.primary
    readonly property color titleColor: destructive ? dangerInk : Theme.colors.onSurface

    implicitHeight: Math.max(68, content.implicitHeight + 24)
    Layout.fillWidth: true
    activeFocusOnTab: actionable

    Accessible.role: actionable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.onSurface
        opacity: !row.actionable ? 0 : mouse.pressed ? 0.1 : (mouse.containsMouse || row.activeFocus) ? 0.05 : 0
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 10
            color: Qt.rgba(row.tone.r, row.tone.g, row.tone.b, Theme.dark ? 0.22 : 0.12)
            AppIcon {
                anchors.centerIn: parent
                name: row.icon
                size: 20
                color: row.destructive ? row.dangerInk : (Theme.dark ? Theme.colors.onSurface : Theme.colors.primaryInk)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                color: row.titleColor
                font.pixelSize: 15
                font.weight: Font.DemiBold
                // A narrow window wraps the title as it wraps the subtitle.
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "rowSubtitle"
                Layout.fillWidth: true
                visible: text !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                color: row.destructive ? row.dangerInk : Theme.colors.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }

        Row {
            id: trailingSlot
            spacing: 8
            Layout.alignment: Qt.AlignVCenter
        }

        AppIcon {
            visible: row.showChevron
            Layout.alignment: Qt.AlignVCenter
            name: "chevron"
            size: 20
            color: Theme.colors.onSurfaceVariant
        }
    }

    Rectangle {
        visible: row.showDivider
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 70
        height: 1
        color: Theme.colors.outlineVariant
        opacity: 0.6
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: row.actionable
        hoverEnabled: true
        cursorShape: row.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            row.forceActiveFocus();
            row.activate();
        }
    }
}
