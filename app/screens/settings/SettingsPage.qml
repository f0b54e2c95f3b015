import QtQuick
import QtQuick.Layouts
import Corvantix.App

// The settings screen: the profile card, then appearance, security and backup,
// account, about and the danger zone, closed by the sign-in or sign-out button.
// Every decision and text that changes lives in the controller.
Item {
    id: page

    required property SettingsController controller
    readonly property SettingsProfileCard profile: controller.profile
    readonly property SettingsRecoveryStatus recovery: controller.recoveryCodes
    readonly property SettingsAppearance appearance: controller.appearance

    // The theme's state inks keep their contrast on cards and on their own pale tints.
    readonly property color successInk: Theme.success
    readonly property color updateInk: Theme.success
    readonly property color dangerInk: Theme.danger

    objectName: "settingsPage"
    focus: true
    Keys.onEscapePressed: page.controller.close()

    // A small rounded label, green unless told otherwise.
    component Pill: Rectangle {
        id: pill
        property string text: ""
        property color ink: page.successInk
        property bool dot: false
        implicitWidth: pillRow.implicitWidth + 20
        implicitHeight: 26
        radius: 13
        color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, Theme.dark ? 0.2 : 0.14)
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            Rectangle {
                visible: pill.dot
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 3.5
                color: pill.ink
            }
            Text {
                objectName: "pillText"
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                textFormat: Text.PlainText
                color: pill.ink
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }

    // The "Sync to Cloud" switch.
    component SyncSwitch: Rectangle {
        id: toggle
        property bool checked: false
        signal toggled(bool on)
        implicitWidth: 46
        implicitHeight: 26
        radius: 13
        color: checked ? Theme.colors.switchTrackOnColor : Theme.colors.switchTrackOffColor
        border.width: checked ? 0 : 1.5
        border.color: Theme.colors.outline
        activeFocusOnTab: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: qsTr("Sync to Cloud")
        Accessible.checked: checked
        Accessible.onToggleAction: toggle.toggled(!toggle.checked)
        Keys.onSpacePressed: toggle.toggled(!toggle.checked)
        Keys.onReturnPressed: toggle.toggled(!toggle.checked)
        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 3
            x: toggle.checked ? toggle.width - width - 3 : 3
            color: toggle.checked ? Theme.colors.switchThumbOnColor : Theme.colors.switchThumbOffColor
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: toggle.toggled(!toggle.checked)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // Top bar: back and the title, white on the primary colour.
    Rectangle {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: Theme.colors.primary
        z: 1

        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"
            color: Theme.colors.onPrimary
            tooltip: qsTr("Back")
            onClicked: page.controller.close()
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Settings")
            color: Theme.colors.onPrimary
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Flickable {
        id: flick
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: list.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: list
            x: Math.max(16, (flick.width - width) / 2)
            y: 16
            width: Math.min(720, flick.width - 32)
            spacing: 16

            // Who is signed in.
            Card {
                objectName: "profileCard"
                Layout.fillWidth: true
                implicitHeight: cardRow.implicitHeight + 36
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.tint(Theme.colors.cardColor, Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.14)) }
                    GradientStop { position: 1; color: Qt.tint(Theme.colors.cardColor, Qt.rgba(Theme.colors.secondary.r, Theme.colors.secondary.g, Theme.colors.secondary.b, 0.10)) }
                }

                RowLayout {
                    id: cardRow
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 14

                    Rectangle {
                        implicitWidth: 52
                        implicitHeight: 52
                        radius: 14
                        clip: true
                        color: Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.15)
                        Image {
                            id: photo
                            objectName: "profilePhoto"
                            anchors.fill: parent
                            source: page.profile.photoUrl
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            visible: status === Image.Ready
                            Accessible.role: Accessible.Graphic
                            Accessible.name: qsTr("Profile photo")
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: photo.status !== Image.Ready
                            name: "person"
                            size: 28
                            color: Theme.dark ? Theme.colors.onSurface : Theme.colors.primaryInk
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "profileTitle"
                            Layout.fillWidth: true
                            text: page.profile.title
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurface
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            objectName: "profileSubtitle"
                            Layout.fillWidth: true
                            text: page.profile.subtitle
                            textFormat: Text.PlainText
                            color: Theme.colors.onSurfaceVariant
                            font.pixelSize: 13
                            elide: Text.ElideRight
                        }
                    }

                    Pill {
                        objectName: "profilePill"
                        text: page.profile.pill
                        dot: true
                    }
                }
            }

            SettingsSection {
                title: qsTr("Appearance")

                ThemeModeRow {
                    objectName: "themeRow"
                    appearance: page.appearance
                }
                SettingsRow {
                    objectName: "accentColorRow"
                    icon: "palette"
                    title: qsTr("Accent Color")
                    subtitle: qsTr("Customise theme colour")
                    onClicked: page.appearance.showColorPicker()

                    Rectangle {
                        objectName: "accentDot"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        radius: 12
                        color: page.appearance.accentColor
                        border.width: 2
                        border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.24) : "#D1D5DB"

                        // A soft shadow of its own colour at 24 %, without shaders.
                        Rectangle {
                            objectName: "accentDotShadow"
                            z: -1
                            anchors.centerIn: parent
                            anchors.verticalCenterOffset: 2
                            width: parent.width + 4
                            height: width
                            radius: width / 2
                            color: Qt.rgba(parent.color.r, parent.color.g, parent.color.b, 0.24)
                        }
                    }
                }
                SettingsRow {
                    objectName: "compactListRow"
                    icon: "list"
                    title: qsTr("Compact list")
                    subtitle: page.appearance.compactList
                              ? qsTr("One line per account")
                              : qsTr("A card per account")
                    onClicked: page.appearance.setCompactList(!page.appearance.compactList)

                    SyncSwitch {
                        objectName: "compactListSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: page.appearance.compactList
                        Accessible.name: qsTr("Compact list")
                        onToggled: on => page.appearance.setCompactList(on)
                    }
                }
                SettingsRow {
                    objectName: "serviceIconsRow"
                    icon: "image"
                    title: qsTr("Load service icons from the internet")
                    subtitle: page.appearance.loadServiceIcons
                              ? qsTr("Badges show each service's icon")
                              : qsTr("Letter badges only; no requests are made")
                    showDivider: false
                    onClicked: page.appearance.setLoadServiceIcons(!page.appearance.loadServiceIcons)

                    SyncSwitch {
                        objectName: "serviceIconsSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: page.appearance.loadServiceIcons
                        Accessible.name: qsTr("Load service icons from the internet")
                        onToggled: on => page.appearance.setLoadServiceIcons(on)
                    }
                }
            }

            SettingsSection {
                title: qsTr("Security & Backup")

                SettingsRow {
                    objectName: "downloadBackupCodesRow"
                    icon: "pdf"
                    title: qsTr("Download Backup Codes")
                    subtitle: page.controller.backupCodesSubtitle
                    actionable: !page.controller.downloadingBackupCodes
                    showChevron: actionable
                    onClicked: page.controller.downloadBackupCodes()

                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.controller.downloadingBackupCodes
                        size: 18
                    }
                }
                SettingsRow {
                    objectName: "recoveryCodeStatusRow"
                    icon: "verified"
                    title: qsTr("Recovery Code Status")
                    subtitle: page.controller.recoveryStatusSubtitle
                    onClicked: page.controller.openRecoveryCodeStatus()

                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.recovery.loading
                        size: 18
                    }
                    Pill {
                        objectName: "recoveryCodePill"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.controller.signedIn && text !== ""
                        text: page.recovery.pill
                    }
                }
                SettingsRow {
                    objectName: "importAccountsRow"
                    icon: "upload"
                    title: qsTr("Import Accounts")
                    subtitle: qsTr("Import CSV, otpauth links, or Google Authenticator QR exports")
                    onClicked: page.controller.dataTools.importAccounts()
                }
                SettingsRow {
                    objectName: "importFromAppRow"
                    icon: "upload"
                    title: qsTr("Import from another app")
                    subtitle: qsTr("Aegis, 2FAS, Ente Auth or Bitwarden exports, with a preview of each account")
                    onClicked: page.controller.dataTools.importFromAnotherApp()
                }
                SettingsRow {
                    objectName: "exportAccountsRow"
                    icon: "download"
                    title: qsTr("Export Accounts")
                    subtitle: qsTr("Back up your accounts to a file")
                    onClicked: page.controller.exporter.exportAccounts()
                }
                SettingsRow {
                    objectName: "appLockRow"
                    icon: "lock"
                    title: qsTr("App Lock")
                    subtitle: qsTr("Always on. Corvantix now requires device security or an app PIN every time you reopen it.")
                    actionable: false

                    Pill {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Required")
                    }
                }
                SettingsRow {
                    objectName: "vaultEncryptionRow"
                    visible: page.controller.security.available
                    icon: "lock"
                    title: qsTr("Vault Encryption")
                    subtitle: page.controller.security.stateSubtitle
                    actionable: false

                    Pill {
                        objectName: "vaultEncryptionState"
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.controller.security.stateText
                    }
                }
                Repeater {
                    model: page.controller.security.available ? page.controller.security.actions : []

                    SettingsRow {
                        required property var modelData
                        objectName: "vaultEncryption_" + modelData.action
                        icon: modelData.destructive ? "lock-open" : "lock"
                        title: modelData.title
                        subtitle: modelData.subtitle
                        destructive: modelData.destructive
                        actionable: !page.controller.security.busy
                        onClicked: page.controller.security.run(modelData.action)
                    }
                }
                ChoiceRow {
                    objectName: "autoLockRow"
                    icon: "lock"
                    title: qsTr("Auto-lock after")
                    subtitle: page.controller.autoLock.subtitle
                    choices: page.controller.autoLock.choices
                    currentIndex: page.controller.autoLock.index
                    choicePrefix: "autoLock"
                    onChosen: index => page.controller.autoLock.choose(index)
                }
                ChoiceRow {
                    objectName: "clipboardClearRow"
                    icon: "copy"
                    title: qsTr("Clear copied codes")
                    subtitle: page.controller.clipboard.subtitle
                    choices: page.controller.clipboard.choices
                    currentIndex: page.controller.clipboard.index
                    choicePrefix: "clipboardClear"
                    onChosen: index => page.controller.clipboard.choose(index)
                }
                SettingsRow {
                    objectName: "changeAppPinRow"
                    icon: "keypad"
                    title: qsTr("Change App PIN")
                    subtitle: qsTr("Set or replace your Corvantix unlock PIN")
                    onClicked: page.controller.changeAppPin()
                }
                SettingsRow {
                    objectName: "syncNowRow"
                    icon: "sync"
                    title: qsTr("Sync Now")
                    subtitle: page.controller.syncNowSubtitle
                    onClicked: page.controller.syncNow()

                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.controller.syncNowTrailing === "spinner"
                        size: 18
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.controller.syncNowTrailing !== "spinner"
                        name: page.controller.syncNowTrailing === "lock" ? "lock" : "chevron"
                        size: page.controller.syncNowTrailing === "lock" ? 16 : 20
                        color: Theme.colors.onSurfaceVariant
                    }
                }
                SettingsRow {
                    objectName: "syncToCloudRow"
                    icon: "cloud-sync"
                    title: qsTr("Sync to Cloud")
                    subtitle: page.controller.syncSwitchSubtitle
                    showDivider: false
                    onClicked: page.controller.setSyncToCloud(!syncSwitch.checked)

                    SyncSwitch {
                        id: syncSwitch
                        objectName: "syncSwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: page.controller.syncSwitchOn
                        onToggled: on => page.controller.setSyncToCloud(on)
                    }
                }
            }

            // Automatic encrypted backups, when the app has the service for them.
            Loader {
                objectName: "backupsSectionLoader"
                Layout.fillWidth: true
                active: page.controller.backups !== null
                visible: active
                sourceComponent: BackupsSection {
                    backups: page.controller.backups
                }
            }

            SettingsSection {
                title: qsTr("Account")

                SettingsRow {
                    objectName: "accountRow"
                    icon: page.controller.signedIn ? "person" : "login"
                    title: page.controller.accountTitle
                    subtitle: page.controller.accountSubtitle
                    onClicked: page.controller.openAccount()
                }
                SettingsRow {
                    objectName: "changePasswordRow"
                    icon: "key"
                    title: qsTr("Change Password")
                    subtitle: qsTr("Update your password")
                    onClicked: page.controller.changePassword()
                }
                SettingsRow {
                    objectName: "activeDevicesRow"
                    icon: "phone"
                    title: qsTr("Active Devices")
                    subtitle: qsTr("See where your account is signed in")
                    onClicked: page.controller.openActiveDevices()
                }
                SettingsRow {
                    objectName: "notificationsRow"
                    icon: "bell"
                    title: qsTr("Notifications")
                    subtitle: qsTr("View recent security activity")
                    showDivider: false
                    onClicked: page.controller.openNotifications()
                }
            }

            SettingsSection {
                title: qsTr("About")

                SettingsRow {
                    objectName: "appUpdatesRow"
                    icon: "download"
                    title: qsTr("App Updates")
                    subtitle: page.controller.updates.subtitle
                    onClicked: page.controller.updates.openUpdate()

                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.controller.updates.badge === "spinner"
                        size: 18
                    }
                    AppIcon {
                        objectName: "updateRefreshIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.controller.updates.badge === "refresh"
                        name: "refresh"
                        size: 20
                        color: Theme.colors.onSurfaceVariant
                    }
                    Pill {
                        objectName: "updatePill"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.controller.updates.badge === "required" || page.controller.updates.badge === "update"
                        text: page.controller.updates.badgeText
                        ink: page.controller.updates.badge === "required" ? page.dangerInk : page.updateInk
                        color: page.controller.updates.badge === "required"
                               ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, Theme.dark ? 0.2 : 0.12)
                               : Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, Theme.dark ? 0.2 : 0.14)
                    }
                }
                SettingsRow {
                    objectName: "manualDownloadRow"
                    icon: "window"
                    title: qsTr("Manual Download")
                    subtitle: qsTr("Open the downloads page and choose your installer")
                    onClicked: page.controller.openManualDownloadPage()
                }
                // The downloads page to open by hand when no browser opened it.
                CopyableAddressBox {
                    objectName: "downloadPageBox"
                    Layout.fillWidth: true
                    Layout.margins: 16
                    source: page.controller.updates.downloadPage
                }
                SettingsRow {
                    objectName: "versionRow"
                    icon: "info"
                    title: qsTr("Version")
                    subtitle: qsTr("Current app version")
                    actionable: false

                    Pill {
                        objectName: "versionPill"
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.controller.versionLabel
                    }
                }
                SettingsRow {
                    objectName: "releaseNotesRow"
                    icon: "article"
                    title: qsTr("Release Notes")
                    subtitle: qsTr("See what changed in the current installed version")
                    onClicked: page.controller.updates.showReleaseNotes()
                }
                SettingsRow {
                    objectName: "privacyPolicyRow"
                    icon: "shield"
                    title: qsTr("Privacy Policy")
                    subtitle: qsTr("Read our privacy policy")
                    onClicked: page.controller.openPrivacyPolicy()
                }
                SettingsRow {
                    objectName: "termsOfServiceRow"
                    icon: "article"
                    title: qsTr("Terms of Service")
                    subtitle: qsTr("Terms and conditions")
                    onClicked: page.controller.openTermsOfService()
                }
                SettingsRow {
                    objectName: "rateAppRow"
                    icon: "star"
                    title: qsTr("Rate the App")
                    subtitle: qsTr("Love it? Leave a review")
                    onClicked: page.controller.rateApp()
                    showDivider: false

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "star"
                        size: 20
                        color: Theme.warning
                    }
                }
            }

            SettingsSection {
                title: qsTr("Danger Zone")

                SettingsRow {
                    objectName: "clearAllDataRow"
                    icon: "delete"
                    title: qsTr("Clear All Data")
                    subtitle: qsTr("Permanently delete all accounts")
                    destructive: true
                    onClicked: page.controller.dataTools.clearAllData()
                    showDivider: false
                }
            }

            // Sign out, or sign in for sync.
            Rectangle {
                id: sessionButton
                objectName: "sessionButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 52
                radius: 14
                color: page.controller.signedIn ? Theme.colors.dangerFill : Theme.colors.primary
                opacity: sessionMouse.pressed ? 0.85 : 1
                activeFocusOnTab: true
                border.width: activeFocus ? 2 : 0
                border.color: Theme.colors.onSurface
                Accessible.role: Accessible.Button
                Accessible.name: sessionText.text
                Accessible.onPressAction: page.controller.signInOrOut()
                Keys.onReturnPressed: page.controller.signInOrOut()
                Keys.onSpacePressed: page.controller.signInOrOut()

                Row {
                    anchors.centerIn: parent
                    spacing: 10
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: page.controller.signedIn ? "logout" : "login"
                        size: 20
                        color: page.controller.signedIn ? Theme.colors.onStatusFill : Theme.colors.onPrimary
                    }
                    Text {
                        id: sessionText
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.controller.sessionButtonText
                        textFormat: Text.PlainText
                        color: page.controller.signedIn ? Theme.colors.onStatusFill : Theme.colors.onPrimary
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: sessionMouse
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.controller.signInOrOut()
                }
            }
        }
    }
}
