import QtQuick
import Corvantix.App

// A code in large spaced type, centred; what may be typed comes from the controller.
AppTextField {
    id: root

    property string pattern: ""
    property bool numeric: true

    inputMethodHints: numeric ? Qt.ImhDigitsOnly : Qt.ImhNoPredictiveText
    validator: RegularExpressionValidator { regularExpression: new RegExp("^" + root.pattern + "$") }
    field.horizontalAlignment: TextInput.AlignHCenter
    field.font.pixelSize: 24
    field.font.letterSpacing: 6
}
