import QtQuick
import Corvantix.App

// The window's content: the one screen the root decides on, the pages above the
// home screen, then the dialogs and the message bars over everything.
Rectangle {
    id: shell

    required property RootController root
    required property QmlNavigator navigator
    required property QmlDialogHost dialogs
    required property QmlMessenger messenger
    required property QmlFilePicker filePicker

    readonly property bool launching: root.screen === RootController.Launch
    // A gate screen covers the home screen and its pages; nothing under it is reachable.
    readonly property bool gated: !launching && root.screen !== RootController.Home

    objectName: "shell"
    color: Theme.colors.background

    // The bottom strip a message bar takes while it shows: screens and pages end above
    // it (clipped there, so nothing of theirs is drawn or clicked under the bar).
    readonly property real messageInset: messages.reservedHeight

    // The keyboard's focus is always in view: a field or button that Tab reaches
    // inside a scrolled area (a page, a list, a dialog's body) is scrolled to.
    function revealFocus() {
        const item = shell.Window.activeFocusItem;
        if (!item)
            return;
        let target = item;
        for (let p = item.parent; p; p = p.parent) {
            // Flickables, ListViews and ScrollViews' flickables alike.
            if (p.contentItem === undefined || p.contentY === undefined || p.flickableDirection === undefined)
                continue;
            const r = target.mapToItem(p.contentItem, 0, 0, target.width, target.height);
            const margin = 12;
            const low = p.originY - p.topMargin;
            const high = Math.max(low, p.originY + p.contentHeight + p.bottomMargin - p.height);
            if (r.y - margin < p.contentY)
                p.contentY = Math.max(low, r.y - margin);
            else if (r.y + r.height + margin > p.contentY + p.height)
                p.contentY = Math.min(high, Math.max(low, r.y + r.height + margin - p.height));
            target = p;
        }
    }

    // What the keyboard belongs to: the dialog opened last, else the page on top,
    // else the gate screen.
    function frontItem() {
        const dialog = dialogLayer.topDialog();
        if (dialog)
            return dialog;
        if (pages.visible)
            return pages.topPage();
        return gate.item;
    }
    function focusFront() {
        const dialog = dialogLayer.topDialog();
        if (dialog)
            dialog.forceActiveFocus(Qt.OtherFocusReason);
        else if (pages.visible)
            pages.focusTop();
        else if (gate.item)
            gate.item.forceActiveFocus(Qt.OtherFocusReason);
    }
    function isInside(item, container) {
        for (let at = item; at; at = at.parent) {
            if (at === container)
                return true;
        }
        return false;
    }
    // After a dialog: back to the control that had the keyboard when it still stands
    // in front (a settings row, a field of the dialog below), else to the front.
    // A menu's entry, a card the dialog removed, a screen that went: the front.
    function returnFocus(previous) {
        const front = shell.frontItem();
        if (previous && previous.visible && previous.enabled && front && shell.isInside(previous, front))
            previous.forceActiveFocus(Qt.OtherFocusReason);
        else
            shell.focusFront();
    }
    // Whether the keyboard rests on the window itself: what had it went away (a
    // closed menu or file dialog takes it along) and no key would reach anything.
    function keyboardAdrift() {
        const window = shell.Window.window;
        if (!window || !window.active || shell.launching)
            return false;
        const item = window.activeFocusItem;
        return !item || item === window.contentItem || item === shell;
    }
    function regainKeyboard() {
        if (shell.keyboardAdrift())
            shell.focusFront();
    }

    Connections {
        target: shell.Window.window
        function onActiveFocusItemChanged() {
            shell.revealFocus();
            // Later, so whoever moves the keyboard on purpose in the same step goes first.
            if (shell.keyboardAdrift())
                Qt.callLater(shell.regainKeyboard);
        }
        function onActiveChanged() {
            if (shell.keyboardAdrift())
                Qt.callLater(shell.regainKeyboard);
        }
    }

    // Ctrl+L locks the vault from anywhere above the lock (pages and dialogs close).
    Shortcut {
        sequence: "Ctrl+L"
        enabled: shell.root.screen === RootController.Home
        onActivated: shell.root.lockFromKeyboard()
    }

    Loader {
        id: gate
        objectName: "gateLoader"
        anchors.fill: parent
        anchors.bottomMargin: shell.messageInset
        clip: shell.messageInset > 0
        active: shell.gated
        focus: active && !pages.visible
        // Under a page of its own (a legal document over the consent screen) it is
        // out of the Tab order and takes no clicks.
        enabled: !pages.visible
        sourceComponent: {
            switch (shell.root.screen) {
            case RootController.Locked: return lockScreen;
            case RootController.Onboarding: return onboardingScreen;
            case RootController.LegalConsent: return consentScreen;
            case RootController.RequiredUpdate: return requiredUpdateScreen;
            case RootController.KeyringUnavailable: return keyringScreen;
            default: return null;
            }
        }
    }

    // Pages draw over the gate screens: a gate may open pages of its own (the legal
    // documents), and the lock closes every page before it shows.
    PageStack {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        anchors.bottomMargin: shell.messageInset
        clip: shell.messageInset > 0
        navigator: shell.navigator
        homeController: shell.root.homeController
        visible: !shell.launching && (!shell.gated || shell.navigator.depth > 0)
        enabled: visible
        focus: visible
    }

    Component {
        id: lockScreen
        LockScreen {
            focus: true
            isBusy: shell.root.lockScreen.unlocking
            pinUnreadable: shell.root.lockScreen.pinUnreadable
            pinProblemTitle: shell.root.lockScreen.pinProblemTitle
            pinProblemText: shell.root.lockScreen.pinProblemText
            waysBack: shell.root.lockScreen.waysBack
            thisLogin: shell.root.lockScreen.thisLogin
            passwordMode: shell.root.unlocksWithPassword
            onUnlockRequested: shell.root.lockScreen.unlock()
            onUsePinRequested: shell.root.lockScreen.unlockWithPin()
        }
    }

    Component {
        id: keyringScreen
        KeyringUnavailableScreen {
            focus: true
            controller: shell.root.keyringWait
        }
    }

    Component {
        id: requiredUpdateScreen
        RequiredUpdateScreen {
            focus: true
            controller: shell.root.requiredUpdate
        }
    }

    Component {
        id: consentScreen
        LegalConsentScreen {
            focus: true
            controller: shell.root.consentController
        }
    }

    Component {
        id: onboardingScreen
        OnboardingScreen {
            focus: true
            controller: shell.root.onboardingController
        }
    }

    // The launch animation stays on top and fades out once the home screen is ready;
    // the loader then drops it, so nothing animates behind the home screen.
    Loader {
        id: launch
        objectName: "launchLoader"
        anchors.fill: parent
        active: true
        sourceComponent: LaunchScreen {}

        NumberAnimation {
            id: launchFade
            target: launch
            property: "opacity"
            to: 0
            duration: 320
            easing.type: Easing.InOutQuad
            onFinished: launch.active = false
        }
    }

    Connections {
        target: shell.root
        function onScreenChanged() {
            if (!shell.launching && launch.active && !launchFade.running)
                launchFade.start();
            // The unlocked vault takes the keyboard from the gate screen that is going,
            // unless a dialog opened over it meanwhile (the offer after an unlock).
            if (shell.root.screen === RootController.Home)
                Qt.callLater(shell.focusFront);
        }
    }

    DialogLayer {
        id: dialogLayer
        objectName: "dialogLayer"
        anchors.fill: parent
        host: shell.dialogs
        onClosed: previousFocus => shell.returnFocus(previousFocus)
    }

    FilePickerLayer {
        objectName: "filePickerLayer"
        anchors.fill: parent
        picker: shell.filePicker
    }

    MessageLayer {
        id: messages
        objectName: "messageLayer"
        anchors.fill: parent
        messenger: shell.messenger
    }
}
