import QtQuick
import Corvantix.App

// An indeterminate progress ring; turns only while visible.
Item {
    id: spinner

    property real size: 24
    property color color: Theme.colors.primaryInk
    property bool running: visible

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Loading")

    Image {
        id: ring
        anchors.fill: parent
        sourceSize: Qt.size(spinner.size, spinner.size)
        opacity: spinner.color.a
        readonly property string hex: {
            const part = v => ("0" + Math.round(v * 255).toString(16)).slice(-2);
            return "#" + part(spinner.color.r) + part(spinner.color.g) + part(spinner.color.b);
        }
        // A faint full track and a three-quarter-open arc.
        source: "data:image/svg+xml;base64," + Qt.btoa(
            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='" + hex
            + "' stroke-width='2.6' stroke-linecap='round'><circle cx='12' cy='12' r='9.5' stroke-opacity='0.18'/>"
            + "<path d='M12 2.5a9.5 9.5 0 0 1 9.5 9.5'/></svg>")

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
