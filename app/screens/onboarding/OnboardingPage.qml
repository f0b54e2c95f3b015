import QtQuick
import QtQuick.Layouts
import Corvantix.App

// One introduction page: the icon growing in on a translucent disc, then the title,
// subtitle and description in the backdrop's ink; the last page adds the "free" pill.
Flickable {
    id: page

    property var data_: ({})
    // The larger sizes, chosen by the screen from the window's width.
    property bool wide: false

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ColumnLayout {
        id: column
        width: Math.min(680, page.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(24, (page.height - implicitHeight) / 2)
        spacing: 16

        Rectangle {
            objectName: "onboardingIconDisc"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            readonly property real full: page.wide ? 160 : 140
            implicitWidth: full
            implicitHeight: full
            radius: full / 2
            color: Qt.rgba(1, 1, 1, 0.18)
            scale: 0
            Component.onCompleted: scale = 1
            Behavior on scale { NumberAnimation { duration: 800; easing.type: Easing.OutBack } }
            AppIcon {
                anchors.centerIn: parent
                name: page.data_.icon || ""
                size: page.wide ? 76 : 70
                color: Theme.colors.onHero
            }
        }
        Text {
            objectName: "onboardingTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: page.data_.title || ""
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: Theme.colors.onHero
            font.bold: true
            font.pixelSize: page.wide ? 38 : 32
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: page.data_.subtitle || ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.colors.onHeroVariant
            font.pixelSize: page.wide ? 18 : 16
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: page.data_.description || ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: Theme.colors.onHeroVariant
            font.pixelSize: page.wide ? 17 : 15
            lineHeight: 1.6
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: page.data_.isLast === true
            implicitWidth: pill.implicitWidth + 32
            implicitHeight: 40
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.16)
            Row {
                id: pill
                anchors.centerIn: parent
                spacing: 8
                AppIcon { name: "verified"; size: 20; color: Theme.colors.onHero; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "100% Free & Secure"
                    color: Theme.colors.onHero
                    font.bold: true
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
