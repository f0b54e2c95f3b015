#include "scan/qrdecoder.h"

#include <QImage>
#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace {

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

QStringList read(const QImage &grey)
{
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);

    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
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
