import QtQuick

// Makes the screen reader speak a short text without moving the focus. Qt 6.4 has no
// announcement event and no live-region attributes on Linux, so this is the nearest
// form its AT-SPI bridge carries: an item that draws nothing, seen by assistive
// technology as a notification whose name is the text. announce() hides it, renames
// it and shows it again, so the bridge sends "showing" afresh (with the new name)
// even when the same text comes twice; readers that present notifications speak it.
// Put it in an item that stays visible and outside any layout: it is 1 x 1 and drawn
// nowhere, but a layout would still give it a cell.
Item {
    id: announcer

    // The last text announced; it stays in the tree this long so that a reader that
    // asks for the name a moment after the event still finds it.
    property string lastText: ""
    property int lingerMs: 8000

    function announce(text) {
        const spoken = text === undefined || text === null ? "" : String(text).trim();
        if (spoken === "")
            return;
        announcer.visible = false;
        announcer.lastText = spoken;
        announcer.visible = true;
        linger.restart();
    }

    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: lastText

    Timer {
        id: linger
        interval: announcer.lingerMs
        onTriggered: announcer.visible = false
    }
}
