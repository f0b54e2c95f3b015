import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// A legal document laid out from the controller's blocks: every text is a read-only,
// selectable text edit; links are styled spans and cannot be followed.
Column {
    id: view

    // From LegalDocumentController.blocks.
    property var blocks: []
    property color accentColor: Theme.colors.primary
    property color panelColor: "transparent"
    property color borderColor: Theme.colors.outlineVariant
    // Gets the keys first (the page scrolls with them); what it leaves, such as
    // Shift with an arrow to select, stays with the text.
    property Item keyTarget: null

    spacing: 0

    // Selectable rich text built by the controller (our own markup only).
    component BlockText: TextEdit {
        id: edit
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        persistentSelection: false
        textFormat: TextEdit.RichText
        wrapMode: TextEdit.Wrap
        selectionColor: view.accentColor
        selectedTextColor: "white"
        Keys.forwardTo: view.keyTarget ? [view.keyTarget] : []
        Accessible.role: Accessible.StaticText
        Accessible.name: getText(0, length)

        // The usual copy menu on a right click.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            cursorShape: Qt.IBeamCursor
            onClicked: (mouse) => copyMenu.popup(mouse.x, mouse.y)
        }
        Menu {
            id: copyMenu
            MenuItem {
                text: qsTr("Copy")
                enabled: edit.selectedText.length > 0
                onTriggered: edit.copy()
            }
            MenuItem {
                text: qsTr("Select All")
                onTriggered: edit.selectAll()
            }
        }
    }

    Repeater {
        model: view.blocks

        delegate: Item {
            id: cell

            required property var modelData
            readonly property var block: modelData
            readonly property real spaceAbove: block.kind === "rule" ? 14 : 0

            width: view.width
            implicitHeight: spaceAbove + loader.height + block.spaceBelow
            height: implicitHeight

            Loader {
                id: loader
                y: cell.spaceAbove
                width: parent.width
                sourceComponent: cell.block.kind === "rule" ? ruleBlock
                               : cell.block.kind === "pre" ? preBlock
                               : cell.block.kind === "quote" ? quoteBlock
                               : cell.block.kind === "item" ? itemBlock
                               : textBlock
            }

            Component {
                id: ruleBlock
                Rectangle {
                    objectName: "legalRule"
                    height: 1
                    color: view.borderColor
                }
            }

            Component {
                id: preBlock
                Rectangle {
                    objectName: "legalPre"
                    implicitHeight: preText.implicitHeight + 24
                    radius: 10
                    color: view.panelColor
                    border.width: 1
                    border.color: view.borderColor
                    // Rich text for its line height; the controller escaped the text.
                    BlockText {
                        id: preText
                        objectName: "legalPreText"
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: cell.block.richText
                        color: cell.block.color
                        font.family: "monospace"
                        font.pixelSize: cell.block.fontSize
                    }
                }
            }

            Component {
                id: quoteBlock
                Rectangle {
                    objectName: "legalQuote"
                    implicitHeight: quoteText.implicitHeight + 24
                    radius: 10
                    color: view.panelColor
                    clip: true
                    Rectangle {
                        width: 3
                        height: parent.height
                        color: view.accentColor
                    }
                    BlockText {
                        id: quoteText
                        x: 14
                        y: 12
                        width: parent.width - 28
                        text: cell.block.richText
                        color: cell.block.color
                        font.pixelSize: cell.block.fontSize
                        font.italic: true
                    }
                }
            }

            Component {
                id: itemBlock
                Item {
                    objectName: "legalItem"
                    implicitHeight: Math.max(marker.implicitHeight, itemText.implicitHeight)
                    Text {
                        id: marker
                        width: 30
                        horizontalAlignment: Text.AlignRight
                        text: cell.block.marker
                        color: view.accentColor
                        font.pixelSize: 14
                        font.bold: true
                        lineHeight: cell.block.lineHeight
                    }
                    BlockText {
                        id: itemText
                        x: 40
                        width: parent.width - 40
                        text: cell.block.richText
                        color: cell.block.color
                        font.pixelSize: cell.block.fontSize
                    }
                }
            }

            Component {
                id: textBlock
                BlockText {
                    objectName: "legalText"
                    text: cell.block.richText
                    color: cell.block.color
                    font.pixelSize: cell.block.fontSize
                }
            }
        }
    }
}
