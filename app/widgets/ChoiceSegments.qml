import QtQuick
import Corvantix.App

// One choice of a few, all in view: a row of segments in a filled frame, the chosen
// one filled like a main button. One Tab stop; Left and Right (Home, End) move the
// choice, a click picks one, Enter is the form's (`accepted`).
Item {
    id: control

    property var model: []          // the options' names
    property int currentIndex: 0
    property string label: ""       // the group's name for screen readers

    // A new choice; the owner sets `currentIndex` from its state.
    signal activated(int index)
    signal accepted()

    function choose(index) {
        if (control.enabled && index >= 0 && index < control.model.length && index !== control.currentIndex)
            control.activated(index);
    }

    implicitWidth: 320
    implicitHeight: 44
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true

    Accessible.role: Accessible.Grouping
    Accessible.name: label
    Accessible.description: control.model[control.currentIndex] !== undefined ? control.model[control.currentIndex] : ""
    Keys.onLeftPressed: control.choose(control.currentIndex - 1)
    Keys.onRightPressed: control.choose(control.currentIndex + 1)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home) {
            control.choose(0);
            event.accepted = true;
        } else if (event.key === Qt.Key_End) {
            control.choose(control.model.length - 1);
            event.accepted = true;
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            control.accepted();
            event.accepted = true;
        }
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: Theme.colors.buttonRadius
        color: Theme.colors.inputFillColor
        border.width: control.activeFocus ? Theme.colors.inputFocusedBorderWidth : Math.max(1, Theme.colors.inputBorderWidth)
        border.color: control.activeFocus ? Theme.colors.inputFocusedBorderColor : Theme.colors.inputBorderColor
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        Repeater {
            model: control.model

            delegate: Rectangle {
                id: segment
                required property string modelData
                required property int index
                readonly property bool selected: index === control.currentIndex

                width: (segments.width - segments.spacing * (control.model.length - 1)) / Math.max(1, control.model.length)
                height: segments.height
                radius: Math.max(0, Theme.colors.buttonRadius - 4)
                color: selected ? Theme.colors.filledButtonColor
                     : segmentMouse.containsMouse ? Qt.rgba(Theme.colors.onSurface.r, Theme.colors.onSurface.g,
                                                            Theme.colors.onSurface.b, 0.08)
                     : "transparent"
                Behavior on color { ColorAnimation { duration: 120 } }

                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checked: selected
                Accessible.onPressAction: control.choose(index)

                Text {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: segment.modelData
                    textFormat: Text.PlainText
                    color: segment.selected ? Theme.colors.onFilledButtonColor : Theme.colors.onSurface
                    font.pixelSize: 14
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    Accessible.ignored: true
                }

                MouseArea {
                    id: segmentMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: {
                        control.forceActiveFocus();
                        control.choose(segment.index);
                    }
                }
            }
        }
    }
}
