import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The settings' "Backups" section: the folder, the password, how many to keep and
// how the last backup went. Texts and decisions are the controller's.
SettingsSection {
    id: section

    required property SettingsBackups backups

    title: qsTr("Backups")

    SettingsRow {
        objectName: "backupFolderRow"
        icon: "box"
        title: qsTr("Backup folder")
        subtitle: section.backups.folderSubtitle
        onClicked: section.backups.chooseFolder()
    }
    SettingsRow {
        objectName: "backupPasswordRow"
        icon: "key"
        title: qsTr("Backup password")
        subtitle: section.backups.passwordSubtitle
        onClicked: section.backups.changePassword()
    }
    SettingsRow {
        objectName: "backupKeepRow"
        icon: "clock"
        title: qsTr("Backups to keep")
        subtitle: qsTr("The oldest are removed beyond this number")
        actionable: false

        NumberField {
            objectName: "backupKeepField"
            anchors.verticalCenter: parent.verticalCenter
            width: 96
            from: 1
            to: section.backups.maxKeepCount
            value: section.backups.keepCount
            Accessible.name: qsTr("Backups to keep")
            onValueModified: value => section.backups.setKeepCount(value)
        }
    }
    SettingsRow {
        objectName: "backupStatusRow"
        icon: section.backups.failed ? "warning" : "verified"
        title: section.backups.statusTitle
        subtitle: section.backups.statusSubtitle
        destructive: section.backups.failed
        actionable: section.backups.setUp && !section.backups.writing
        showChevron: actionable
        showDivider: section.backups.setUp
        onClicked: section.backups.backUpNow()

        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: section.backups.writing
            size: 18
        }
    }
    SettingsRow {
        objectName: "backupTurnOffRow"
        visible: section.backups.setUp
        icon: "cloud-off"
        title: qsTr("Turn off backups")
        subtitle: qsTr("Forgets the folder and the password; backups already written stay")
        showDivider: false
        onClicked: section.backups.turnOff()
    }
}
