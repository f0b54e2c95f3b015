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

    readonly property bool launching: root.screen === RootController.Launch

    objectName: "shell"
    color: Theme.colors.background
    Behavior on color { ColorAnimation { duration: 200 } }

    PageStack {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        navigator: shell.navigator
        homeController: shell.root.homeController
        visible: !shell.launching
        enabled: !shell.launching
        focus: !shell.launching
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
        }
    }

    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
        host: shell.dialogs
    }

    MessageLayer {
        objectName: "messageLayer"
        anchors.fill: parent
        messenger: shell.messenger
    }
}
