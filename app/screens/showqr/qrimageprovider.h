#pragma once

#include <QBitArray>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <optional>

// The modules of one QR code, dark or light, row by row.
struct QrMatrix
{
    int version = 0;
    int width = 0;      // modules per side: 17 + 4 * version
    QBitArray dark;     // width * width entries

    [[nodiscard]] bool isDark(int x, int y) const { return dark.testBit(y * width + x); }
};

// Draws QR codes for "image://qr/<text in Base64url>" (sharp) and
// "image://qr/blurred/<text in Base64url>" (the blurred preview shown before the
// user is verified): black modules on white with a 4-module quiet zone.
class QrImageProvider final : public QQuickImageProvider
{
public:
    static constexpr int quietZoneModules = 4;

    QrImageProvider();

    // The id to register the provider under: "qr".
    [[nodiscard]] static QString providerId();
    // The image URL that draws `text`.
    [[nodiscard]] static QString sourceFor(const QString &text, bool blurred = false);

    // Error correction level M, 8-bit mode, the smallest version that fits; absent
    // when the text does not fit in a QR code.
    [[nodiscard]] static std::optional<QrMatrix> encode(const QByteArray &text);
    // The code of `text` as an RGB32 image of `requestedSize` (4 pixels per module
    // when the size is not given), whole pixels per module, centred on white.
    // A null image when the text cannot be encoded.
    [[nodiscard]] static QImage render(const QByteArray &text, QSize requestedSize, bool blurred = false);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
