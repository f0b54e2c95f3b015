import QtQuick
import QtQuick.Layouts
import Corvantix.App

// Where to delete one account, or all of them: this device only, or everywhere
// (which needs a sign-in while offline). Answers "local", "everywhere", "signin",
// "export" (where the request offers an export first) or "cancel"; nothing when
// dismissed. The texts come from the controller, and with
// them a red icon for the title, the everywhere tile's icon and chevrons on the
// tiles where the request names them.
DialogFrame {
    id: dialog

    objectName: "deleteChoiceDialog"
    title: args.title !== undefined ? args.title : ""
    titleIcon: args.titleIcon !== undefined ? args.titleIcon : ""
    titleIconColor: Theme.danger

    // Enter picks the tile that has the keyboard focus; without one it does nothing,
    // so a stray key press never deletes an account.
    function accept() {
    }

    component ChoiceTile: Rectangle {
        id: tile

        property string heading: ""
        property string line: ""
        property string iconName: ""
        property color ink: Theme.warning
        property string answer: ""

        signal chosen(string answer)

        width: parent ? parent.width : 0
        implicitHeight: tileRow.implicitHeight + 24
        radius: 14
        color: Qt.rgba(ink.r, ink.g, ink.b, tileMouse.pressed ? 0.20 : tileMouse.containsMouse ? 0.14 : 0.08)
        border.width: activeFocus ? 2 : 1
        border.color: Qt.rgba(ink.r, ink.g, ink.b, activeFocus ? 1 : 0.5)
        activeFocusOnTab: true

        Accessible.role: Accessible.Button
        Accessible.name: heading
        Accessible.description: line
        Accessible.onPressAction: tile.chosen(tile.answer)
        Keys.onReturnPressed: tile.chosen(tile.answer)
        Keys.onEnterPressed: tile.chosen(tile.answer)
        Keys.onSpacePressed: tile.chosen(tile.answer)

        RowLayout {
            id: tileRow
            x: 14
            y: 12
            width: tile.width - 28
            spacing: 12

            AppIcon {
                objectName: tile.objectName + "Icon"
                name: tile.iconName
                size: 24
                color: tile.ink
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    Layout.fillWidth: true
                    text: tile.heading
                    textFormat: Text.PlainText
                    color: tile.ink
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                Text {
                    Layout.fillWidth: true
                    text: tile.line
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 13
                    wrapMode: Text.WordWrap
                }
            }
            AppIcon {
                objectName: tile.objectName + "Chevron"
                visible: dialog.args.chevrons === true
                name: "chevron"
                size: 20
                color: tile.ink
                Layout.alignment: Qt.AlignVCenter
            }
        }

        MouseArea {
            id: tileMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.chosen(tile.answer)
        }
    }

    Text {
        width: parent.width
        text: dialog.args.text !== undefined ? dialog.args.text : ""
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 15
        wrapMode: Text.WordWrap
    }

    ChoiceTile {
        objectName: "deleteLocalTile"
        heading: dialog.args.localTitle !== undefined ? dialog.args.localTitle : ""
        line: dialog.args.localLine !== undefined ? dialog.args.localLine : ""
        iconName: "phone"
        ink: Theme.warning
        answer: "local"
        onChosen: answer => dialog.finished(answer)
    }

    ChoiceTile {
        objectName: "deleteEverywhereTile"
        heading: dialog.args.everywhereTitle !== undefined ? dialog.args.everywhereTitle : ""
        line: dialog.args.everywhereLine !== undefined ? dialog.args.everywhereLine : ""
        iconName: !dialog.args.signedIn ? "lock"
                  : dialog.args.everywhereIcon !== undefined && dialog.args.everywhereIcon !== "" ? dialog.args.everywhereIcon
                  : "delete"
        ink: dialog.args.signedIn ? Theme.danger : Theme.colors.outline
        answer: dialog.args.everywhereResult !== undefined ? dialog.args.everywhereResult : "signin"
        onChosen: answer => dialog.finished(answer)
    }

    footer: [
        FlatButton {
            objectName: "exportFirstButton"
            visible: text !== ""
            text: dialog.args.exportLabel !== undefined ? dialog.args.exportLabel : ""
            tone: "primary"
            onClicked: dialog.finished("export")
        },
        FlatButton {
            objectName: "cancelButton"
            text: dialog.args.cancelLabel !== undefined ? dialog.args.cancelLabel : ""
            tone: "neutral"
            onClicked: dialog.finished("cancel")
        }
    ]
}
