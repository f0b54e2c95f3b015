import QtQuick
import Corvantix.App

// The time left of a code as a shrinking ring with the seconds inside. Repaints only
// when the period's countdown moves, once a second for every ring of that period.
Item {
    id: ring

    required property PeriodCountdown countdown
    property bool alert: false
    property real size: 30

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%n second(s) left", "", countdown.secondsLeft)

    Canvas {
        id: canvas
        anchors.fill: parent
        renderStrategy: Canvas.Immediate
        readonly property real progress: ring.countdown.progress
        readonly property color track: Theme.colors.outlineVariant
        readonly property color ink: ring.alert ? Theme.danger : Theme.colors.primaryInk
        onProgressChanged: requestPaint()
        onTrackChanged: requestPaint()
        onInkChanged: requestPaint()

        onPaint: {
            const ctx = getContext("2d");
            const r = Math.min(width, height) / 2 - 2;
            ctx.reset();
            ctx.lineWidth = 3;
            ctx.strokeStyle = track;
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI);
            ctx.stroke();
            ctx.strokeStyle = ink;
            ctx.lineCap = "round";
            ctx.beginPath();
            // Starts at twelve o'clock and runs clockwise for the share left.
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * Math.max(0, progress));
            ctx.stroke();
        }
    }
    Text {
        anchors.centerIn: parent
        text: ring.countdown.secondsLeft
        color: ring.alert ? Theme.danger : Theme.colors.onSurfaceVariant
        font.pixelSize: ring.size * 0.36
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }
}
