import QtQuick
import Corvantix.App

// What the secret key is and how to keep it safe.
DialogFrame {
    id: dialog

    function accept() {
        dialog.finished(undefined);
    }

    objectName: "secretHelpDialog"
    title: qsTr("About Secret Key")

    component Heading: Text {
        width: parent ? parent.width : 0
        color: Theme.colors.onSurface
        font.pixelSize: 15
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component Body: Text {
        width: parent ? parent.width : 0
        color: Theme.colors.onSurfaceVariant
        font.pixelSize: 14
        wrapMode: Text.WordWrap
    }

    Heading { text: qsTr("What is a Secret Key?") }
    Body { text: qsTr("The secret key is the foundation of your 2FA codes. It generates your time-based one-time passwords.") }
    Heading { text: qsTr("Security Notes:") }
    Body { text: qsTr("- Never share your secret key") }
    Body { text: qsTr("- Store it in a secure place") }
    Body { text: qsTr("- Keep it hidden from others") }

    footer: FilledButton {
        objectName: "gotItButton"
        text: qsTr("Got it")
        onClicked: dialog.accept()
    }
}
