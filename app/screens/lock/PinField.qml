import QtQuick
import Corvantix.App

// A PIN entry of the lock dialogs: obscured with "•", at most 6 characters, a
// numeric keyboard where there is one; what is typed is not filtered.
AppTextField {
    echoMode: TextInput.Password
    maximumLength: 6
    inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    passwordCharacter: "•"
}
