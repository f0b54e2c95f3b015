import QtQuick
import Corvantix.App

// A whole number from `from` to `to` in the app's text field: typed, or stepped with
// Up and Down. Only numbers in range reach `valueModified`; other text goes back to
// the value when the field loses focus.
AppTextField {
    id: root

    property int value: 0
    property int from: 0
    property int to: 2147483647

    signal valueModified(int value)

    function offer(number) {
        if (!isNaN(number) && number >= root.from && number <= root.to && number !== root.value)
            root.valueModified(number);
    }

    function showValue() {
        if (root.text !== String(root.value))
            root.text = String(root.value);
    }

    opacity: enabled ? 1 : 0.45
    inputMethodHints: Qt.ImhDigitsOnly
    validator: IntValidator { bottom: Math.min(0, root.from); top: root.to }

    onValueChanged: {
        if (parseInt(root.text, 10) !== root.value)
            root.showValue();
    }
    Component.onCompleted: root.showValue()
    onKeyPressed: event => {
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            root.offer(root.value + (event.key === Qt.Key_Up ? 1 : -1));
            event.accepted = true;
        }
    }

    Connections {
        target: root.field
        function onTextEdited() { root.offer(parseInt(root.text, 10)); }
        function onEditingFinished() { root.showValue(); }
    }
}
