import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// A drop-down in the theme's colours, drawn like the text fields: filled, rounded,
// with a border in the accent's ink while it has the keyboard (the Basic style's own
// is a fixed blue) and a list in the dialog colour.
ComboBox {
    id: control

    font.pixelSize: 15
    implicitHeight: 44
    leftPadding: 14
    rightPadding: 40
    opacity: enabled ? 1 : 0.45

    background: Rectangle {
        implicitWidth: 160
        radius: 12
        color: Theme.colors.inputFillColor
        border.width: control.activeFocus ? 2 : Math.max(1, Theme.colors.inputBorderWidth)
        border.color: control.activeFocus ? Theme.colors.primaryInk : Theme.colors.inputBorderColor
    }

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        font: control.font
        color: Theme.colors.onSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: AppIcon {
        x: control.width - width - 14
        y: (control.height - height) / 2
        name: "chevron"
        size: 18
        rotation: control.popup.visible ? -90 : 90
        color: control.activeFocus ? Theme.colors.primaryInk : Theme.colors.onSurfaceVariant
    }

    delegate: ItemDelegate {
        id: entry

        required property var model
        required property int index
        // A list of records names its text with textRole; a list of texts is the text.
        readonly property string label: control.textRole === "" ? String(model.modelData)
            : Array.isArray(control.model) ? String(model.modelData[control.textRole])
            : String(model[control.textRole])

        width: ListView.view ? ListView.view.width : control.width
        highlighted: control.highlightedIndex === index
        font: control.font
        contentItem: Text {
            text: entry.label
            textFormat: Text.PlainText
            font: entry.font
            color: Theme.colors.onSurface
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 8
            color: entry.highlighted ? Qt.rgba(Theme.colors.primaryInk.r, Theme.colors.primaryInk.g,
                                               Theme.colors.primaryInk.b, 0.12)
                                     : "transparent"
        }
    }

    popup: Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 6

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            radius: 12
            color: Theme.colors.surface
            border.width: 1
            border.color: Theme.colors.cardBorderColor
        }
    }
}
