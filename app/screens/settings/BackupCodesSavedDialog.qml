import QtQuick
import Corvantix.App

// Placeholder until the dialog is drawn.
DialogFrame {
    objectName: "backupCodesSavedDialog"
    title: "Backup Codes Saved"
}
