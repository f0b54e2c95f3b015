import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvantix.App

// The vault: header band, search bar with the add button, and the account cards
// (or compact rows) with their live codes. Everything it shows and does comes from
// the controller.
//
// Keys: typing searches; Up and Down select an account; Enter or Ctrl+C copies the
// selected code (the top match when none is selected); the menu key or Shift+F10
// opens its actions; Ctrl+N adds; Escape clears the search.
FocusScope {
    id: page

    required property HomeController controller
    readonly property bool wide: width > 600
    // The row chosen with the arrow keys; -1 is none, and then the top match counts.
    property int selectedRow: -1
    // The list, not the search field: a field's blinking caret would redraw the
    // window twice a second while the app sits idle. Typing still searches.
    readonly property Item initialFocusItem: list.visible ? list : null

    objectName: "homePage"

    function selectRow(row) {
        if (list.count === 0) {
            page.selectedRow = -1;
            return;
        }
        page.selectedRow = Math.max(0, Math.min(row, list.count - 1));
        list.positionViewAtIndex(page.selectedRow, ListView.Contain);
    }
    // Screen readers hear the code of the selected account (the top match when none
    // is) as it changes, and when it has five seconds left; only while this page has
    // the keyboard, so nothing is said under a dialog or another page.
    function isSpoken(row) {
        return page.activeFocus && row === (page.selectedRow >= 0 ? page.selectedRow : 0);
    }
    function codeChanged(entry) {
        if (page.isSpoken(entry.index) && !entry.hidden && !entry.invalidSecret)
            announcer.announce(qsTr("New code for %1: %2").arg(entry.service).arg(entry.code));
    }
    function alertChanged(entry) {
        if (page.isSpoken(entry.index) && entry.alert)
            announcer.announce(qsTr("%1: code changes in 5 seconds").arg(entry.service));
    }
    function copySelected() {
        page.controller.copyMatch(page.selectedRow);
    }
    function openMenuForSelected() {
        const row = page.selectedRow >= 0 ? page.selectedRow : 0;
        list.positionViewAtIndex(row, ListView.Contain);
        const entry = list.itemAtIndex(row);
        if (entry)
            accountMenu.openFor(entry);
    }
    // Arrows, Enter, Ctrl+C and the menu key, for the search field and the list.
    function handleListKey(event) {
        if (event.key === Qt.Key_Down) {
            page.selectRow(page.selectedRow + 1);
        } else if (event.key === Qt.Key_Up) {
            page.selectRow(page.selectedRow - 1);
        } else if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
            // About a page: a compact row with its gap takes 38 px, a card about 72.
            const step = Math.max(1, Math.floor(list.height / (Theme.compactList ? 38 : 72)));
            page.selectRow(page.selectedRow + (event.key === Qt.Key_PageDown ? step : -step));
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.matches(StandardKey.Copy)) {
            page.copySelected();
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
            page.openMenuForSelected();
        } else {
            return;
        }
        event.accepted = true;
    }

    // Back on top: the pages above may have changed the vault.
    onVisibleChanged: if (visible) page.controller.pageShown()

    // A new search starts from its top match.
    Connections {
        target: page.controller
        function onSearchTextChanged() { page.selectedRow = -1; }
    }
    Connections {
        target: list
        function onCountChanged() {
            if (page.selectedRow >= list.count)
                page.selectedRow = list.count - 1;
        }
        // The vault was still loading when the page took the keyboard: the list takes
        // it once shown, unless the search has it.
        function onVisibleChanged() {
            if (list.visible && page.activeFocus && !searchField.activeFocus)
                list.forceActiveFocus();
        }
    }

    // An image file dropped on the vault opens the add page reading its QR codes.
    DropArea {
        objectName: "homeImageDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (drop.hasUrls && drop.urls.length > 0) {
                page.controller.addAccountFromImage(drop.urls[0]);
                drop.acceptProposedAction();
            }
        }
    }

    // Only while the focus is on this page: not under a dialog or another page.
    Shortcut {
        sequence: "Ctrl+F"
        enabled: page.visible && page.activeFocus
        onActivated: searchField.forceActiveFocus()
    }
    Shortcut {
        sequence: StandardKey.New
        enabled: page.visible && page.activeFocus
        onActivated: page.controller.addAccount()
    }

    // The list keys (arrows, Enter, Ctrl+C, the menu key) from any control of the page
    // (the search field forwards its own, keeping Ctrl+C for selected search text);
    // typed text goes to the search.
    Keys.onPressed: event => {
        page.handleListKey(event);
        if (event.accepted)
            return;
        const typed = event.text.length > 0 && event.text > " "
                      && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier));
        if (typed) {
            searchField.text += event.text;
            searchField.forceActiveFocus();
            event.accepted = true;
        }
    }

    // Escape clears a search first (from the field or the list); an empty search lets
    // the key go on.
    Keys.onEscapePressed: event => {
        if (searchField.text !== "")
            searchField.text = "";
        else
            event.accepted = false;
    }

    PoliteAnnouncer {
        id: announcer
    }

    AccountMenu {
        id: accountMenu
        // A closed menu leaves the keyboard on the window; the window hands it back
        // to the page in front (the list here) unless a dialog or page took it.
        actions: page.controller.actions
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    // The header actions; sits in the title row on a wide layout, else in a row below.
    Component {
        id: headerActions

        Row {
            spacing: 2

            IconButton {
                objectName: "hideAllButton"
                color: Theme.colors.onTopBarColor
                icon: page.controller.allHidden ? "eye" : "eye-off"
                tooltip: page.controller.hideAllLabel
                onClicked: page.controller.toggleAllHidden()
            }
            IconButton {
                objectName: "signInToSyncButton"
                color: Theme.colors.onTopBarColor
                visible: !page.controller.header.signedIn
                icon: "cloud-off"
                tooltip: qsTr("Sign in to sync")
                onClicked: page.controller.header.signInToSync()
            }
            Item {
                width: 40
                height: 40
                IconButton {
                    objectName: "syncButton"
                    color: Theme.colors.onTopBarColor
                    anchors.fill: parent
                    visible: !page.controller.syncing
                    icon: "sync"
                    tooltip: qsTr("Sync")
                    onClicked: page.controller.syncNow()
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: page.controller.syncing
                    size: 20
                }
            }
            IconButton {
                objectName: "notificationsButton"
                color: Theme.colors.onTopBarColor
                icon: "bell"
                tooltip: qsTr("Notifications")
                badge: page.controller.header.unreadBadge
                onClicked: page.controller.header.openNotifications()
            }
            IconButton {
                objectName: "settingsButton"
                color: Theme.colors.onTopBarColor
                icon: "settings"
                tooltip: qsTr("Settings")
                onClicked: page.controller.header.openSettings()
            }
            IconButton {
                objectName: "themeButton"
                color: Theme.colors.onTopBarColor
                icon: "theme"
                tooltip: qsTr("Theme")
                onClicked: Theme.toggle()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header band
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 28
            color: Theme.colors.topBarColor

            ColumnLayout {
                id: header
                x: 20
                y: 14
                width: parent.width - 40
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Rectangle {
                        objectName: "avatarButton"
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: Theme.colors.primaryContainer
                        activeFocusOnTab: true
                        border.width: activeFocus ? 2 : 0
                        border.color: Theme.colors.primary
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Profile")
                        Accessible.onPressAction: page.controller.header.openAvatar()
                        Keys.onReturnPressed: page.controller.header.openAvatar()
                        Keys.onSpacePressed: page.controller.header.openAvatar()

                        Image {
                            id: avatarPhoto
                            objectName: "avatarPhoto"
                            anchors.fill: parent
                            source: page.controller.header.photoUrl
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            visible: status === Image.Ready
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            name: "person"
                            size: 22
                            color: Theme.colors.onPrimaryContainer
                            // Also when the photo cannot be loaded.
                            visible: avatarPhoto.status !== Image.Ready
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.controller.header.openAvatar()
                        }
                    }

                    ColumnLayout {
                        spacing: 2

                        Text {
                            text: qsTr("Corvantix")
                            color: Theme.colors.onTopBarColor
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        RowLayout {
                            spacing: 8
                            Text {
                                objectName: "displayName"
                                Layout.maximumWidth: Math.max(80, page.width - 220)
                                text: page.controller.header.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.colors.onTopBarColor
                                font.pixelSize: 13
                            }
                            Rectangle {
                                objectName: "accountCountBadge"
                                implicitWidth: Math.max(22, countText.implicitWidth + 12)
                                implicitHeight: 20
                                radius: 10
                                color: Theme.colors.primaryContainer
                                Accessible.role: Accessible.StaticText
                                Accessible.name: qsTr("%n account(s)", "", page.controller.accountCount)
                                Text {
                                    id: countText
                                    anchors.centerIn: parent
                                    text: page.controller.accountCount
                                    textFormat: Text.PlainText
                                    color: Theme.colors.onPrimaryContainer
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                }
                            }
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    Loader {
                        active: page.wide
                        visible: active
                        sourceComponent: headerActions
                    }
                }

                Loader {
                    Layout.alignment: Qt.AlignRight
                    active: !page.wide
                    visible: active
                    sourceComponent: headerActions
                }
            }
        }

        // Search bar and the add button
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: Math.min(page.width - 32, 800)
            Layout.topMargin: 16
            Layout.bottomMargin: 8
            spacing: 10

            AppTextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                icon: "search"
                placeholderText: qsTr("Search accounts")
                onTextChanged: page.controller.searchText = text
                // Selected search text is copied as text; otherwise Ctrl+C copies a code.
                onKeyPressed: event => {
                    if (!(event.matches(StandardKey.Copy) && searchField.field.selectedText !== ""))
                        page.handleListKey(event);
                }
            }
            FilledButton {
                objectName: "addButton"
                visible: page.wide
                text: qsTr("Add")
                icon: "add"
                Accessible.name: qsTr("Add account")
                onClicked: page.controller.addAccount()
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Add account")
            }
            IconButton {
                objectName: "addIconButton"
                visible: !page.wide
                icon: "add"
                tooltip: qsTr("Add account")
                onClicked: page.controller.addAccount()
            }
        }

        // The clock is known not to be synchronised: a quiet line above the codes.
        Rectangle {
            objectName: "clockWarning"
            visible: page.controller.clockWarning.visible
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: Math.min(page.width - 32, 800)
            Layout.bottomMargin: 8
            implicitHeight: clockWarningRow.implicitHeight + 16
            radius: 10
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, Theme.dark ? 0.18 : 0.12)
            border.width: 1
            border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.5)
            Accessible.role: Accessible.StaticText
            Accessible.name: page.controller.clockWarning.text

            RowLayout {
                id: clockWarningRow
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 10
                AppIcon {
                    name: "warning"
                    size: 18
                    color: Qt.darker(Theme.warning, Theme.dark ? 1.0 : 1.22)
                }
                Text {
                    Layout.fillWidth: true
                    text: page.controller.clockWarning.text
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.colors.onSurface
                    font.pixelSize: 13
                }
            }
        }

        // The last automatic backup failed: the reason, above the codes.
        Rectangle {
            objectName: "backupWarning"
            visible: page.controller.backupWarning.visible
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: Math.min(page.width - 32, 800)
            Layout.bottomMargin: 8
            implicitHeight: backupWarningRow.implicitHeight + 16
            radius: 10
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, Theme.dark ? 0.18 : 0.12)
            border.width: 1
            border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.5)
            Accessible.role: Accessible.StaticText
            Accessible.name: page.controller.backupWarning.text

            RowLayout {
                id: backupWarningRow
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 10
                AppIcon {
                    name: "warning"
                    size: 18
                    color: Qt.darker(Theme.warning, Theme.dark ? 1.0 : 1.22)
                }
                Text {
                    objectName: "backupWarningText"
                    Layout.fillWidth: true
                    text: page.controller.backupWarning.text
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.colors.onSurface
                    font.pixelSize: 13
                }
            }
        }

        // Account list and its states
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "loadingSpinner"
                anchors.centerIn: parent
                visible: page.controller.loading
                size: 36
            }

            Column {
                objectName: "loadErrorState"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 10
                visible: !page.controller.loading && page.controller.loadError !== ""

                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "error"
                    size: 48
                    color: Theme.danger
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: page.controller.loadError
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurface
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Try reloading your vault.")
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 14
                }
                FilledButton {
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Retry")
                    onClicked: page.controller.retry()
                }
            }

            Column {
                objectName: "emptyState"
                anchors.centerIn: parent
                spacing: 8
                visible: page.controller.showEmptyState

                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "shield"
                    size: 64
                    color: Theme.colors.outline
                }
                Text {
                    objectName: "emptyTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.controller.searchHasNoHits ? qsTr("No accounts match your search")
                                                          : qsTr("No accounts yet")
                    color: Theme.colors.onSurface
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.controller.searchHasNoHits ? qsTr("Check the spelling, or clear the search.")
                                                          : qsTr("Tap Add to get started")
                    color: Theme.colors.onSurfaceVariant
                    font.pixelSize: 14
                }
                OutlinedButton {
                    objectName: "clearSearchButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.controller.searchHasNoHits
                    text: qsTr("Clear search")
                    onClicked: {
                        searchField.text = ""
                        searchField.forceActiveFocus()
                    }
                }
            }

            ListView {
                id: list
                objectName: "accountList"
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, 800)
                visible: !page.controller.loading && page.controller.loadError === ""
                         && !page.controller.showEmptyState
                clip: true
                spacing: Theme.compactList ? 2 : 12
                topMargin: Theme.compactList ? 4 : 8
                bottomMargin: 24
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: page.controller.model
                ScrollBar.vertical: ScrollBar {}

                activeFocusOnTab: true
                // The page's key handling moves the selection; the view's own would
                // move a current item nothing shows.
                keyNavigationEnabled: false
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Accounts")

                delegate: Theme.compactList ? rowDelegate : cardDelegate

                Component {
                    id: cardDelegate
                    AccountCard {
                        id: card
                        width: ListView.view.width
                        selected: index === page.selectedRow
                        onCopyRequested: page.controller.actions.copyCode(accountId)
                        onToggleHiddenRequested: page.controller.actions.toggleHidden(accountId)
                        onEditRequested: page.controller.actions.editTitle(accountId)
                        onQrRequested: page.controller.actions.showQr(accountId)
                        onDeleteRequested: page.controller.actions.deleteAccount(accountId)
                        onNextCodeRequested: page.controller.actions.nextCode(accountId)
                        onMenuRequested: at => accountMenu.openFor(card, at)
                        onCodeChanged: page.codeChanged(card)
                        onAlertChanged: page.alertChanged(card)
                    }
                }
                Component {
                    id: rowDelegate
                    AccountRow {
                        id: accountRow
                        width: ListView.view.width
                        selected: index === page.selectedRow
                        onCopyRequested: page.controller.actions.copyCode(accountId)
                        onNextCodeRequested: page.controller.actions.nextCode(accountId)
                        onMenuRequested: at => accountMenu.openFor(accountRow, at)
                        onCodeChanged: page.codeChanged(accountRow)
                        onAlertChanged: page.alertChanged(accountRow)
                    }
                }
            }
        }
    }
}
