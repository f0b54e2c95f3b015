#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <algorithm>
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

// The images on one white canvas in rows of `columns`, `gap` pixels apart, as a
// printed sheet of codes or a screenshot of a page of them.
inline QImage sheet(const QList<QImage> &images, int columns, int gap = 0)
{
    int cellWidth = 0;
    int cellHeight = 0;
    for (const QImage &image : images) {
        cellWidth = std::max(cellWidth, image.width());
        cellHeight = std::max(cellHeight, image.height());
    }
    const int rows = (int(images.size()) + columns - 1) / columns;
    QImage canvas(columns * (cellWidth + gap), rows * (cellHeight + gap), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    for (int i = 0; i < images.size(); ++i)
        painter.drawImage((i % columns) * (cellWidth + gap), (i / columns) * (cellHeight + gap), images[i]);
    return canvas;
}

} // namespace QrImages
