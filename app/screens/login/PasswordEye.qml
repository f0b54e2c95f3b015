import QtQuick
import Corvantix.App

// The show/hide eye over the right end of a hidden AppTextField. It is a button of
// its own beside the text input, not inside it: keys a button leaves unhandled go
// on to its parents, and inside the input they were typed into the password.
IconButton {
    id: eye

    required property AppTextField target
    property bool revealed: false
    property string showText: ""
    property string hideText: ""

    parent: target
    x: target.field.parent.x + target.field.x + target.field.width - width - 6
    y: target.field.parent.y + target.field.y + (target.field.height - height) / 2
    icon: revealed ? "eye-off" : "eye"
    tooltip: revealed ? hideText : showText

    // The field stays the one its scope hands the keyboard to when it is focused again.
    onActiveFocusChanged: if (!activeFocus) eye.target.field.focus = true
}
