import QtQuick
import Corvantix.App

// The launch animation: a diagonal wash from the page colour through a hint of the
// accent and back, and the app mark on a soft glow that grows in, rises into place,
// then pulses and catches a light sweep every 1,250 ms while it is shown.
Item {
    id: screen

    readonly property color base: Theme.colors.background
    readonly property color primary: Theme.colors.primary
    readonly property color wash: Qt.tint(base, Qt.rgba(primary.r, primary.g, primary.b, Theme.dark ? 0.16 : 0.06))
    readonly property real markSize: 138

    objectName: "launchScreen"
    clip: true
    Accessible.role: Accessible.Animation
    Accessible.name: "Corvantix Authenticator"

    // A vertical gradient turned to run corner to corner.
    Rectangle {
        readonly property real diagonal: Math.sqrt(screen.width * screen.width + screen.height * screen.height)
        width: diagonal
        height: diagonal
        anchors.centerIn: parent
        rotation: -Math.atan2(screen.width, screen.height) * 180 / Math.PI
        gradient: Gradient {
            GradientStop { position: 0.0; color: screen.base }
            GradientStop { position: 0.5; color: screen.wash }
            GradientStop { position: 1.0; color: screen.base }
        }
    }

    Item {
        id: stage
        width: screen.markSize
        height: screen.markSize
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -24

        // The glow: rings of the accent, fading outwards.
        Repeater {
            model: 5
            Rectangle {
                required property int index
                readonly property real spread: 14 + index * 13
                anchors.centerIn: parent
                width: screen.markSize + spread * 2
                height: width
                radius: width / 2
                color: Qt.rgba(screen.primary.r, screen.primary.g, screen.primary.b,
                               (Theme.dark ? 0.075 : 0.055) * (1 - index / 5))
                scale: mark.scale
                opacity: mark.opacity
            }
        }

        Rectangle {
            id: mark
            width: screen.markSize
            height: screen.markSize
            radius: 36
            opacity: 0
            scale: 0.6
            transform: Translate { id: rise; y: 18 }
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.lighter(screen.primary, 1.18) }
                GradientStop { position: 1.0; color: Theme.colors.secondary }
            }
            clip: true

            AppIcon {
                anchors.centerIn: parent
                name: "shield"
                size: 76
                color: Theme.colors.onPrimary
            }

            // The light sweep: a pale band, faded at both ends, crossing the mark.
            Rectangle {
                id: sweep
                width: 42
                height: mark.height * 1.6
                y: -mark.height * 0.3
                x: -width * 2
                rotation: 20
                gradient: Gradient {
                    GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0) }
                    GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.32) }
                    GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0) }
                }
            }
        }
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: stage.bottom
        anchors.topMargin: 44
        text: "Corvantix Authenticator"
        color: Theme.colors.onSurface
        opacity: mark.opacity * 0.9
        font.pixelSize: 22
        font.weight: Font.DemiBold
        font.letterSpacing: 0.3
    }

    // Once: grow in and rise into place.
    ParallelAnimation {
        running: true
        NumberAnimation { target: mark; property: "opacity"; from: 0; to: 1; duration: 380; easing.type: Easing.OutCubic }
        NumberAnimation { target: mark; property: "scale"; from: 0.6; to: 1; duration: 450; easing.type: Easing.OutBack; easing.overshoot: 1.1 }
        NumberAnimation { target: rise; property: "y"; from: 18; to: 0; duration: 450; easing.type: Easing.OutCubic }
    }

    // Every 1,250 ms: a gentle pulse and the sweep.
    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        PauseAnimation { duration: 450 }
        ParallelAnimation {
            SequentialAnimation {
                NumberAnimation { target: mark; property: "scale"; to: 1.045; duration: 300; easing.type: Easing.OutSine }
                NumberAnimation { target: mark; property: "scale"; to: 1.0; duration: 420; easing.type: Easing.InOutSine }
            }
            NumberAnimation { target: sweep; property: "x"; from: -sweep.width * 2; to: screen.markSize + sweep.width; duration: 720; easing.type: Easing.InOutQuad }
        }
        PauseAnimation { duration: 80 }
    }
}
