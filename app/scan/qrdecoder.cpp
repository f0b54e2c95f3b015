#include "scan/qrdecoder.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSet>

#include <ZXing/ReadBarcode.h>

namespace {

// The smallest window the sheet search reads: a version 1 code at one pixel a
// module, with its quiet zone, is 29 px, so a code of 32 px still lies whole in one.
constexpr int kSmallestWindow = 64;

// One byte of brightness per pixel. Transparent pixels are laid on white first:
// a code saved with a transparent background has black (0,0,0,0) pixels there,
// which a plain grey conversion would turn into one dark block.
QImage luminance(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

// Every code the reader finds in `area` of `grey`, added to `texts` unless already there.
void readArea(const QImage &grey, const QRect &area, QStringList &texts, QSet<QString> &seen)
{
    const ZXing::ImageView view(grey.constScanLine(area.y()) + area.x(), area.width(), area.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);

    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        QString text = QString::fromStdString(result.text());
        if (!seen.contains(text)) {
            seen.insert(text);
            texts.append(std::move(text));
        }
    }
}

// The whole image, then windows of halving size, each overlapping its neighbours
// by half. The reader pairs the finder patterns of neighbouring codes with each
// other: on a sheet of codes it reads a few, or none of 64 laid edge to edge. A
// code no wider than half a window lies whole in at least one window of that size,
// nearly alone there, so every code is read at some size.
QStringList read(const QImage &grey)
{
    QStringList texts;
    QSet<QString> seen;
    readArea(grey, grey.rect(), texts, seen);
    for (int window = std::max(grey.width(), grey.height()) / 2; window >= kSmallestWindow; window /= 2) {
        const int step = window / 2;
        for (int y = 0; y + step < grey.height() || y == 0; y += step) {
            for (int x = 0; x + step < grey.width() || x == 0; x += step)
                readArea(grey, QRect(x, y, window, window).intersected(grey.rect()), texts, seen);
        }
    }
    return texts;
}

} // namespace

QStringList QrDecoder::decodeAll(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage grey = luminance(image);
    QStringList texts = read(grey);
    if (texts.isEmpty()) {
        // This decoder version has no inverted search of its own; dark themes
        // draw codes light on dark.
        grey.invertPixels();
        texts = read(grey);
    }
    return texts;
}
