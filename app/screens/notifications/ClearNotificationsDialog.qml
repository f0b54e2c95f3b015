import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// "Clear notifications": which type, how old, and whether unread entries stay. The
// texts and choices come from the request. Clear answers the choices as
// {type, age, keepUnread}; Cancel answers false; a tap outside or Escape nothing.
DialogFrame {
    id: dialog

    objectName: "clearNotificationsDialog"
    title: args.title !== undefined ? args.title : ""

    function accept() {
        dialog.finished({ type: typeChoice.box.currentValue, age: ageChoice.box.currentValue,
                          keepUnread: keepUnreadBox.checked });
    }

    // A labelled drop-down of {value, text} entries, starting at `initial`.
    component Choice: Column {
        property alias label: choiceLabel.text
        property alias box: choiceBox
        property var entries: []
        property string initial: ""
        width: parent ? parent.width : 0
        spacing: 6

        Text {
            id: choiceLabel
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        AppComboBox {
            id: choiceBox
            width: parent.width
            textRole: "text"
            valueRole: "value"
            model: parent.entries
            Accessible.name: choiceLabel.text
            Component.onCompleted: currentIndex = Math.max(0, indexOfValue(parent.initial))
        }
    }

    Choice {
        id: typeChoice
        label: dialog.args.typeLabel !== undefined ? dialog.args.typeLabel : ""
        entries: dialog.args.types !== undefined ? dialog.args.types : []
        initial: dialog.args.type !== undefined ? dialog.args.type : ""
        box.objectName: "typeComboBox"
        box.focus: true
    }
    Choice {
        id: ageChoice
        label: dialog.args.ageLabel !== undefined ? dialog.args.ageLabel : ""
        entries: dialog.args.ages !== undefined ? dialog.args.ages : []
        initial: dialog.args.age !== undefined ? dialog.args.age : ""
        box.objectName: "ageComboBox"
    }

    AppCheckBox {
        id: keepUnreadBox
        objectName: "keepUnreadCheckBox"
        text: dialog.args.keepUnreadText !== undefined ? dialog.args.keepUnreadText : ""
        checked: dialog.args.keepUnread !== false
    }

    footer: [
        FlatButton {
            objectName: "cancelButton"
            text: dialog.args.cancelText !== undefined ? dialog.args.cancelText : ""
            tone: "neutral"
            onClicked: dialog.finished(false)
        },
        FilledButton {
            objectName: "clearButton"
            text: dialog.args.clearText !== undefined ? dialog.args.clearText : ""
            tone: "danger"
            onClicked: dialog.accept()
        }
    ]
}
