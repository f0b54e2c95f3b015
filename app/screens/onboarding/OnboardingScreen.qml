import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The introduction shown once after consent: four pages to swipe or step through
// (arrow keys too), Back and Skip on top, indicators and the main button below.
Item {
    id: screen

    required property OnboardingController controller
    readonly property bool busy: controller.finishing
    // Wide by the window, not by the page inside the screen's margins.
    readonly property bool wide: Window.width >= 900

    objectName: "onboardingScreen"
    focus: true
    clip: true

    Keys.onLeftPressed: controller.back()
    Keys.onRightPressed: controller.next()
    Keys.onReturnPressed: controller.handlePrimaryAction()
    Keys.onEnterPressed: controller.handlePrimaryAction()

    // Primary to secondary, corner to corner.
    Rectangle {
        readonly property real diagonal: Math.sqrt(screen.width * screen.width + screen.height * screen.height)
        width: diagonal
        height: diagonal
        anchors.centerIn: parent
        rotation: -Math.atan2(screen.width, screen.height) * 180 / Math.PI
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.colors.heroStart }
            GradientStop { position: 1.0; color: Theme.colors.heroEnd }
        }
    }

    // Next, Back and the arrows keep the focus where it is, so the new page's title
    // is spoken for the reader that cannot see it slide in.
    PoliteAnnouncer {
        id: announcer
        objectName: "onboardingAnnouncer"
    }

    Connections {
        target: screen.controller
        function onCurrentIndexChanged() {
            const page = screen.controller.pages[screen.controller.currentIndex];
            if (page !== undefined)
                announcer.announce(page.title);
        }
        function onPageRequested(index) {
            slide.from = pages.contentX;
            slide.to = index * pages.width;
            slide.restart();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        // Back on the left from the second page on, Skip on the right but on the last.
        RowLayout {
            Layout.fillWidth: true
            Item {
                Layout.preferredWidth: 110
                Layout.preferredHeight: 40
                FlatButton {
                    objectName: "onboardingTopBack"
                    anchors.fill: parent
                    visible: screen.controller.canGoBack
                    enabled: !screen.busy
                    text: "Back"
                    icon: "back"
                    tone: "light"
                    onClicked: screen.controller.back()
                }
            }
            Item { Layout.fillWidth: true }
            FlatButton {
                objectName: "onboardingSkip"
                Layout.preferredWidth: 110
                visible: !screen.controller.isLastPage
                enabled: !screen.busy
                text: "Skip"
                tone: "light"
                onClicked: screen.controller.skip()
            }
        }

        ListView {
            id: pages
            objectName: "onboardingPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            boundsBehavior: Flickable.StopAtBounds
            highlightRangeMode: ListView.StrictlyEnforceRange
            interactive: !screen.busy
            clip: true
            model: screen.controller.pages
            delegate: OnboardingPage {
                required property var modelData
                width: pages.width
                height: pages.height
                wide: screen.wide
                data_: modelData
            }
            onCurrentIndexChanged: screen.controller.setCurrentIndex(currentIndex)

            NumberAnimation {
                id: slide
                target: pages
                property: "contentX"
                duration: 350
                easing.type: Easing.InOutCubic
                onFinished: pages.currentIndex = Math.round(pages.contentX / Math.max(1, pages.width))
            }
        }

        ColumnLayout {
            objectName: "onboardingBottomBar"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(560, screen.width - 32)
            Layout.maximumWidth: 560
            Layout.bottomMargin: 12
            spacing: 18

            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                visible: screen.controller.pageCount > 1
                Repeater {
                    model: screen.controller.pageCount
                    Rectangle {
                        id: dot
                        required property int index
                        readonly property bool current: index === screen.controller.currentIndex
                        Accessible.role: Accessible.PageTab
                        Accessible.name: qsTr("Page %1 of %2").arg(index + 1).arg(screen.controller.pageCount)
                        Accessible.selectable: true
                        Accessible.selected: current
                        Accessible.onPressAction: if (!screen.busy) screen.controller.goToPage(dot.index)
                        width: current ? 32 : 8
                        height: 8
                        radius: 4
                        color: Theme.colors.onHero
                        opacity: current ? 1 : 0.4
                        Behavior on width { NumberAnimation { duration: 300 } }
                        Behavior on opacity { NumberAnimation { duration: 300 } }
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -6
                            enabled: !screen.busy
                            cursorShape: Qt.PointingHandCursor
                            onClicked: screen.controller.goToPage(dot.index)
                        }
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                OutlinedButton {
                    objectName: "onboardingBack"
                    Layout.preferredWidth: 1
                    Layout.fillWidth: true
                    text: "Back"
                    tone: "light"
                    opacity: screen.controller.canGoBack ? 1 : 0
                    enabled: screen.controller.canGoBack && !screen.busy
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    onClicked: screen.controller.back()
                }
                FilledButton {
                    objectName: "onboardingPrimary"
                    Layout.preferredWidth: 2
                    Layout.fillWidth: true
                    text: screen.controller.primaryText
                    tone: "light"
                    busy: screen.busy
                    enabled: !screen.busy
                    onClicked: screen.controller.handlePrimaryAction()
                }
            }
        }
    }
}
