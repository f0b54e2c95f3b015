import QtQuick
import Corvantix.App

// The square mark in front of an account: the service's favicon on its brand tile,
// or the brand mark while the favicon is loading, unknown or unreachable.
Rectangle {
    id: badge

    property string service: ""
    property var issuer: null
    property real size: 44
    property real glyphSize: 22

    // Bound to the names (and the theme) only, so a card redrawn every second does
    // not look anything up again. A letter or lock on the primary tint takes the
    // accent's ink: the accent itself is too faint on the tint in the dark theme and
    // for the lighter accents.
    readonly property var spec: AccountLogo.brandSpec(service, Theme.colors.primary, Theme.colors.primaryInk)
    readonly property string domain: AccountLogo._resolveLogoDomain(
        service, issuer === null || issuer === undefined ? "" : String(issuer))
    // With service icons turned off there is no address, so no request is made.
    readonly property string faviconSource: Theme.loadServiceIcons ? AccountLogo._faviconUrl(domain) : ""
    readonly property bool showsFavicon: favicon.status === Image.Ready && rounded.drawn

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: 0.28 * size
    color: spec.background
    Accessible.ignored: true

    // Loads the favicon through the engine's disk-cached network access; the decoded
    // pixmap stays in Qt Quick's image cache for the next card built for this account.
    Image {
        id: favicon
        objectName: "logoFavicon"
        visible: false
        source: badge.faviconSource
        cache: true
        asynchronous: true
        sourceSize: Qt.size(rounded.width, rounded.height)
        onStatusChanged: rounded.refresh()
    }

    // Draws the loaded favicon with rounded corners: painted in software, so it looks
    // the same under every scene graph backend (no shader, no layer).
    Canvas {
        id: rounded
        objectName: "logoRoundedFavicon"

        property bool drawn: false
        property string loadedSource: ""

        anchors.fill: parent
        anchors.margins: Math.round(0.16 * badge.size)
        visible: badge.showsFavicon

        function refresh() {
            if (favicon.status !== Image.Ready) {
                drawn = false
                return
            }
            // Ready means the reply is in the disk cache, so this reads no network.
            if (loadedSource !== favicon.source.toString()) {
                if (loadedSource !== "")
                    unloadImage(loadedSource)
                loadedSource = favicon.source.toString()
                loadImage(loadedSource)
            }
            if (isImageLoaded(loadedSource))
                requestPaint()
        }

        onImageLoaded: refresh()
        onWidthChanged: refresh()
        onHeightChanged: refresh()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (!isImageLoaded(loadedSource))
                return
            ctx.drawImage(loadedSource, 0, 0, width, height)
            // Erase the four corners outside the rounded square (the square minus the
            // rounded one, even-odd): edges stay smooth, and only the favicon's own
            // pixels are touched (the tile may be translucent).
            const r = 0.18 * badge.size
            ctx.globalCompositeOperation = "destination-out"
            ctx.fillRule = Qt.OddEvenFill
            ctx.fillStyle = "black"
            ctx.beginPath()
            ctx.rect(0, 0, width, height)
            ctx.roundedRect(0, 0, width, height, r, r)
            ctx.fill()
            drawn = true
        }
    }

    Text {
        id: textMark
        objectName: "logoTextMark"
        anchors.centerIn: parent
        visible: !badge.showsFavicon && text !== ""
        text: badge.spec.label
        textFormat: Text.PlainText
        color: badge.spec.foreground
        font.pixelSize: 0.84 * badge.glyphSize
        font.weight: Font.Black
        font.letterSpacing: text.length >= 2 ? -0.6 : 0
    }

    AppIcon {
        id: iconMark
        objectName: "logoIconMark"
        anchors.centerIn: parent
        visible: !badge.showsFavicon && badge.spec.icon !== ""
        name: badge.spec.icon
        size: badge.glyphSize
        color: badge.spec.foreground
    }
}
