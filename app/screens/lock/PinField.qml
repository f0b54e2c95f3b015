import QtQuick
import Corvantix.App

// A PIN entry of the lock dialogs: obscured with "•", at most 6 characters, a
// numeric keyboard where there is one. A new PIN's fields let through only what
// their form's `pattern` allows; the others take any text (PINs set before may hold
// letters).
AppTextField {
    id: root

    property string pattern: ""

    validator: root.pattern !== "" ? patternValidator : null
    echoMode: TextInput.Password
    maximumLength: 6
    inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    passwordCharacter: "•"

    RegularExpressionValidator {
        id: patternValidator
        regularExpression: new RegExp("^" + root.pattern + "$")
    }
}
