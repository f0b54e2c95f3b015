#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <memory>
#include <qrencode.h>

// QR codes drawn as a screen or a scanner would see them, for the decoding tests.
namespace QrImages {

struct QrcodeDeleter
{
    void operator()(QRcode *code) const { QRcode_free(code); }
};

// The code for `text` drawn black on white, `pixels` per module and the four-module
// quiet zone readers expect around it.
inline QImage render(const QString &text, int pixels = 4)
{
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, QrcodeDeleter> code(QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M));
    if (!code)
        qFatal("no QR code for %s", bytes.constData());
    constexpr int kQuietZone = 4;
    const int side = (code->width + 2 * kQuietZone) * pixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + kQuietZone) * pixels, (y + kQuietZone) * pixels, pixels, pixels, Qt::black);
        }
    }
    return image;
}

// Both images on one white canvas, left and right.
inline QImage sideBySide(const QImage &left, const QImage &right)
{
    QImage canvas(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width(), 0, right);
    return canvas;
}

} // namespace QrImages
