import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// The home page and the pages pushed above it. The home page is made anew whenever
// the root hands over a new home controller (another session).
StackView {
    id: stack

    required property QmlNavigator navigator
    property QtObject homeController: null

    readonly property RouteTable routes: RouteTable {}
    readonly property string homePage: routes.modulePath + "screens/home/HomePage.qml"

    function showHome() {
        stack.clear(StackView.Immediate);
        if (stack.homeController)
            stack.push(stack.homePage, { controller: stack.homeController }, StackView.Immediate);
    }

    onHomeControllerChanged: showHome()
    Component.onCompleted: showHome()

    Connections {
        target: stack.navigator
        function onPushed(id, route, controller) {
            const url = stack.routes.pageUrl(route);
            const item = url ? stack.push(url, { controller: controller }) : null;
            if (item) {
                stack.navigator.attachPage(id, item);
            } else {
                // The flow that pushed it resumes without a result instead of waiting.
                console.warn("Could not open the page for route", route);
                stack.navigator.discardPage(id);
            }
        }
        function onPopped(count) {
            if (stack.depth > 1)
                stack.pop(stack.get(Math.max(0, stack.depth - 1 - count)));
        }
    }

    // Pages slide in from the right and fade; back slides them out again.
    pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: stack.width * 0.12; to: 0; duration: 220; easing.type: Easing.OutCubic }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180 }
        }
    }
    pushExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0.6; duration: 220 }
    }
    popEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0.6; to: 1; duration: 200 }
    }
    popExit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: 0; to: stack.width * 0.12; duration: 200; easing.type: Easing.InCubic }
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 180 }
        }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit
}
