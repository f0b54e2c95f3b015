import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// One legal document: a spinner while it loads, the document in a card, or a message
// with the way out to the web page.
Item {
    id: page

    required property LegalDocumentController controller

    objectName: "legalDocumentPage"

    // The document scrolls from the keyboard as well as with the wheel: arrows by a
    // line, Page Up/Down by a screen less a line, Home and End to either end, also
    // while its text has the focus (with Shift the keys select instead).
    readonly property real lineStep: 40
    function scrollTo(y) {
        scroller.contentY = Math.max(0, Math.min(y, scroller.contentHeight - scroller.height));
    }
    Keys.onPressed: event => {
        if (!scroller.visible || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
            return;
        const screenful = Math.max(page.lineStep, scroller.height - page.lineStep);
        switch (event.key) {
        case Qt.Key_Down: page.scrollTo(scroller.contentY + page.lineStep); break;
        case Qt.Key_Up: page.scrollTo(scroller.contentY - page.lineStep); break;
        case Qt.Key_PageDown: page.scrollTo(scroller.contentY + screenful); break;
        case Qt.Key_PageUp: page.scrollTo(scroller.contentY - screenful); break;
        case Qt.Key_Home: page.scrollTo(0); break;
        case Qt.Key_End: page.scrollTo(scroller.contentHeight); break;
        default: return;
        }
        event.accepted = true;
    }

    // The document's colours follow the theme shown.
    Binding {
        target: page.controller
        property: "darkTheme"
        value: Theme.dark
    }
    Binding {
        target: page.controller
        property: "accentColor"
        value: Theme.colors.primary
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // Top bar on the accent colour.
    Rectangle {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: Theme.colors.primary
        z: 1

        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"
            tooltip: qsTr("Back")
            color: Theme.colors.onPrimary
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
            color: Theme.colors.onPrimary
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Spinner {
        objectName: "legalSpinner"
        anchors.centerIn: parent
        visible: page.controller.loading
        size: 36
    }

    // The failure state.
    ColumnLayout {
        objectName: "legalFailure"
        visible: page.controller.failed
        anchors.centerIn: parent
        anchors.verticalCenterOffset: topBar.height / 2
        width: Math.min(420, page.width - 48)
        spacing: 12

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 48
            color: Theme.colors.error
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.failureTitle
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            font.pixelSize: 18
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.failureText
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
        FilledButton {
            objectName: "openWebButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: page.controller.openWebText
            icon: "open-in-new"
            onClicked: page.controller.openWebVersion()
        }
        CopyableAddressBox {
            objectName: "webAddressBox"
            Layout.fillWidth: true
            Layout.topMargin: 4
            source: page.controller.webAddress
        }
    }

    // The document.
    Flickable {
        id: scroller
        objectName: "legalDocumentScroller"
        visible: page.controller.loaded
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: documentCard.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Card {
            id: documentCard
            x: (scroller.width - width) / 2
            y: 20
            width: Math.min(900, scroller.width - 32)
            height: documentColumn.implicitHeight + 48

            ColumnLayout {
                id: documentColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 24
                spacing: 8

                TextEdit {
                    objectName: "legalDocumentTitle"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    Keys.forwardTo: [page]
                    text: page.controller.documentTitle
                    color: page.controller.primaryTextColor
                    font.pixelSize: 24
                    font.weight: Font.Black
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "legalLastUpdated"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    text: page.controller.lastUpdatedText
                    textFormat: Text.PlainText
                    color: page.controller.secondaryTextColor
                    font.pixelSize: 13
                }
                HtmlBlocksView {
                    objectName: "legalBlocks"
                    keyTarget: page
                    Layout.fillWidth: true
                    blocks: page.controller.blocks
                    accentColor: page.controller.accentColor
                    panelColor: page.controller.panelColor
                    borderColor: page.controller.borderColor
                }
                OutlinedButton {
                    objectName: "openWebVersionButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: page.controller.openWebText
                    icon: "open-in-new"
                    onClicked: page.controller.openWebVersion()
                }
                CopyableAddressBox {
                    objectName: "webAddressBox"
                    Layout.fillWidth: true
                    source: page.controller.webAddress
                }
            }
        }
    }
}
