import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// A labelled, filled text field: radius 16, outline-variant border, a 1.4 primary
// border when focused, red with the error text below when `errorText` is set.
FocusScope {
    id: root

    property string label: ""
    property alias placeholderText: field.placeholderText
    property alias text: field.text
    property string errorText: ""
    property alias echoMode: field.echoMode
    property alias passwordCharacter: field.passwordCharacter
    property alias readOnly: field.readOnly
    property alias maximumLength: field.maximumLength
    property alias inputMethodHints: field.inputMethodHints
    property alias validator: field.validator
    property alias field: field
    property string icon: ""

    signal accepted()
    // Every key press, before the field handles it: set `event.accepted` to take it
    // (the home search turns Up, Down, Enter and Ctrl+C into list keys this way).
    signal keyPressed(var event)

    readonly property bool hasError: errorText !== ""
    // What a screen reader calls the field: the label, else the placeholder.
    readonly property string accessibleLabel: label !== "" ? label : placeholderText

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 6

        Text {
            visible: root.label !== ""
            text: root.label
            textFormat: Text.PlainText
            // The field carries the label as its name.
            Accessible.ignored: true
            color: root.hasError ? Theme.danger
                 : field.activeFocus ? Theme.colors.primaryInk : Theme.colors.onSurfaceVariant
            font.pixelSize: 13
            font.weight: Font.Medium
        }

        TextField {
            id: field
            width: parent.width
            focus: true
            color: Theme.colors.onSurface
            placeholderTextColor: Qt.rgba(Theme.colors.onSurfaceVariant.r, Theme.colors.onSurfaceVariant.g,
                                          Theme.colors.onSurfaceVariant.b, 0.7)
            selectionColor: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.3)
            selectedTextColor: Theme.colors.onSurface
            font.pixelSize: 15
            leftPadding: root.icon !== "" ? 44 : 16
            rightPadding: 16
            topPadding: 13
            bottomPadding: 13
            Accessible.name: root.accessibleLabel
            // Qt Quick gives a hidden-text field no name (a name could read the text
            // back), so there the label travels in the description, the error after it.
            Accessible.description: field.echoMode === TextInput.Normal ? root.errorText
                : [root.accessibleLabel, root.errorText].filter(t => t !== "").join(". ")
            onAccepted: root.accepted()
            Keys.onPressed: event => root.keyPressed(event)

            background: Rectangle {
                radius: Theme.colors.inputRadius
                color: Theme.colors.inputFillColor
                border.width: field.activeFocus ? Theme.colors.inputFocusedBorderWidth
                                                : Math.max(1, Theme.colors.inputBorderWidth)
                border.color: root.hasError ? Theme.danger
                            : field.activeFocus ? Theme.colors.inputFocusedBorderColor
                            : Theme.colors.inputBorderColor
                Behavior on color { ColorAnimation { duration: 200 } }
            }

            AppIcon {
                visible: root.icon !== ""
                name: root.icon
                size: 20
                color: field.activeFocus ? Theme.colors.primaryInk : Theme.colors.onSurfaceVariant
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Row {
            visible: root.hasError
            spacing: 6
            AppIcon {
                name: "error"
                size: 15
                color: Theme.danger
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.errorText
                textFormat: Text.PlainText
                color: Theme.danger
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                width: column.width - 21
            }
        }
    }
}
