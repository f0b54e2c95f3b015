import QtQuick
import Corvantix.App

// Placeholder until the dialog is drawn.
DialogFrame {
    objectName: "accountPasswordDialog"
    title: "Confirm Primary Device"
}
