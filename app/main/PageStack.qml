import QtQuick
import QtQuick.Controls.Basic
import Corvantix.App

// The home page and the pages pushed above it. The home page lies under the stack
// and is made anew whenever the root hands over a new home controller (another
// session) without closing the pages above it: signing in from a page returns to it.
Item {
    id: host

    required property QmlNavigator navigator
    property QtObject homeController: null

    readonly property RouteTable routes: RouteTable {}
    readonly property string homePage: routes.modulePath + "screens/home/HomePage.qml"

    function showHome() {
        if (host.homeController)
            home.setSource(host.homePage, { controller: host.homeController });
        else
            home.source = "";
    }

    // The page on top (the home page under an empty stack), or null.
    function topPage() {
        return host.navigator.depth > 0 ? stack.currentItem : home.item;
    }
    // The keyboard goes to the page on top: its first field when it names one
    // (`initialFocusItem`), else the page itself, so Escape and Tab start there.
    function focusTop() {
        const top = host.topPage();
        if (!top)
            return;
        const first = top.initialFocusItem !== undefined ? top.initialFocusItem : null;
        (first && first.visible ? first : top).forceActiveFocus(Qt.OtherFocusReason);
    }
    // Escape on a page that does not handle it itself: its controller's close(), or
    // back() for the sign-in steps.
    function leaveTopPage() {
        const top = stack.currentItem;
        const controller = top ? top.controller : null;
        if (controller && typeof controller.close === "function")
            controller.close();
        else if (controller && typeof controller.back === "function")
            controller.back();
    }

    onHomeControllerChanged: showHome()
    Component.onCompleted: showHome()

    Loader {
        id: home
        anchors.fill: parent
        // Hidden under a page once it has slid in, so neither Tab nor a screen reader
        // reaches it there. The navigator's depth, as StackView.clear() does not
        // report its own.
        visible: host.navigator.depth === 0 || stack.busy
        enabled: host.navigator.depth === 0
        focus: host.navigator.depth === 0
        onLoaded: if (host.navigator.depth === 0) host.focusTop()
    }

    StackView {
        id: stack
        anchors.fill: parent
        focus: host.navigator.depth > 0
        // An empty stack would still take the clicks meant for the home page.
        visible: host.navigator.depth > 0 || busy
        Keys.onEscapePressed: host.leaveTopPage()

        Connections {
            target: host.navigator
            function onPushed(id, route, controller) {
                const url = host.routes.pageUrl(route);
                const item = url ? stack.push(url, { controller: controller }) : null;
                if (item) {
                    host.navigator.attachPage(id, item);
                    host.focusTop();
                } else {
                    // The flow that pushed it resumes without a result instead of waiting.
                    console.warn("Could not open the page for route", route);
                    host.navigator.discardPage(id);
                }
            }
            function onPopped(count) {
                if (count >= stack.depth)
                    stack.clear(StackView.PopTransition);
                else if (count > 0)
                    stack.pop(stack.get(stack.depth - 1 - count));
                host.focusTop();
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
}
