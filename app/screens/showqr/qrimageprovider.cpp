#include "screens/showqr/qrimageprovider.h"

#include "platform/logging.h"
#include "platform/secretwipe.h"

#include <QPainter>
#include <QScopeGuard>
#include <qrencode.h>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr auto base64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QString blurredPrefix = QStringLiteral("blurred/");
constexpr int naturalModulePixels = 4;

struct QrcodeDeleter
{
    // The modules spell the text, which holds a secret.
    void operator()(QRcode *code) const
    {
        SecretWipe::bytes(code->data, std::size_t(code->width) * std::size_t(code->width));
        QRcode_free(code);
    }
};

// One horizontal then one vertical box blur of `radius` over the grey channel.
void boxBlur(QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    const int span = 2 * radius + 1;
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](int count, int length, auto pixelAt) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j)
                line[size_t(j)] = qGray(*pixelAt(i, j));
            // Edges repeat the border pixel, so the white tile stays white.
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                sum += line[size_t(std::clamp(k, 0, length - 1))];
            for (int j = 0; j < length; ++j) {
                const int grey = sum / span;
                *pixelAt(i, j) = qRgb(grey, grey, grey);
                sum += line[size_t(std::min(j + radius + 1, length - 1))] - line[size_t(std::max(j - radius, 0))];
            }
        }
    };
    pass(h, w, [&](int y, int x) { return reinterpret_cast<QRgb *>(image.scanLine(y)) + x; });
    pass(w, h, [&](int x, int y) { return reinterpret_cast<QRgb *>(image.scanLine(y)) + x; });
}

} // namespace

QrImageProvider::QrImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QString QrImageProvider::providerId()
{
    return QStringLiteral("qr");
}

QString QrImageProvider::sourceFor(const QString &text, bool blurred)
{
    // Base64url keeps ":" "/" "?" "%" of the URI out of the image URL.
    return QStringLiteral("image://") + providerId() + QLatin1Char('/') + (blurred ? blurredPrefix : QString())
        + QString::fromLatin1(text.toUtf8().toBase64(base64Options));
}

std::optional<QrMatrix> QrImageProvider::encode(const QByteArray &text)
{
    // The text is handed over NUL-terminated; an inner NUL would cut it short.
    if (text.contains('\0'))
        return std::nullopt;
    const std::unique_ptr<QRcode, QrcodeDeleter> code(QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M));
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.version = code->version;
    matrix.width = code->width;
    matrix.dark.resize(code->width * code->width);
    for (int i = 0; i < code->width * code->width; ++i)
        matrix.dark.setBit(i, code->data[i] & 1);
    return matrix;
}

QImage QrImageProvider::render(const QByteArray &text, QSize requestedSize, bool blurred)
{
    std::optional<QrMatrix> matrix = encode(text);
    if (!matrix)
        return {};
    // Only the image leaves; the modules it was drawn from are cleared.
    const auto clearModules = qScopeGuard([&matrix] { matrix->dark.fill(false); });
    const int modules = matrix->width + 2 * quietZoneModules;
    QSize size = requestedSize;
    if (size.width() <= 0 && size.height() <= 0)
        size = QSize(modules, modules) * naturalModulePixels;
    else if (size.width() <= 0)
        size.setWidth(size.height());
    else if (size.height() <= 0)
        size.setHeight(size.width());

    const int side = std::min(size.width(), size.height());
    const int scale = side / modules;
    QImage image;
    if (scale >= 1) {
        image = QImage(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Whole pixels per module keep every module the same size; the remainder
        // widens the white border.
        const int left = (size.width() - matrix->width * scale) / 2;
        const int top = (size.height() - matrix->width * scale) / 2;
        QPainter painter(&image);
        for (int y = 0; y < matrix->width; ++y) {
            for (int x = 0; x < matrix->width; ++x) {
                if (matrix->isDark(x, y))
                    painter.fillRect(left + x * scale, top + y * scale, scale, scale, Qt::black);
            }
        }
    } else {
        // Smaller than one pixel per module: draw at one and shrink, nearest pixel.
        QImage full(modules, modules, QImage::Format_RGB32);
        full.fill(Qt::white);
        for (int y = 0; y < matrix->width; ++y) {
            for (int x = 0; x < matrix->width; ++x) {
                if (matrix->isDark(x, y))
                    full.setPixel(x + quietZoneModules, y + quietZoneModules, qRgb(0, 0, 0));
            }
        }
        image = full.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        full.fill(Qt::white);
    }

    if (blurred) {
        // Three box passes come close to a Gaussian blur of 7 on a 220-pixel tile;
        // drawn here, so the software and the GPU scene graph show the same blur.
        const int radius = std::max(1, qRound(6.0 * side / 220.0));
        for (int i = 0; i < 3; ++i)
            boxBlur(image, radius);
    }
    return image;
}

QImage QrImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QString encoded = id;
    const WipedOnExit wipeEncoded(encoded);
    const bool blurred = encoded.startsWith(blurredPrefix);
    if (blurred)
        encoded.remove(0, blurredPrefix.size());
    QByteArray latin1 = encoded.toLatin1();
    const WipedOnExit wipeLatin1(latin1);
    auto decoded = QByteArray::fromBase64Encoding(latin1, base64Options | QByteArray::AbortOnBase64DecodingErrors);
    const WipedOnExit wipeDecoded(decoded.decoded);
    QImage image;
    if (decoded)
        image = render(decoded.decoded, requestedSize, blurred);
    if (image.isNull())
        qCWarning(lcApp) << "No QR code for an image request";   // the id carries a secret: not logged
    if (size)
        *size = image.size();
    return image;
}
