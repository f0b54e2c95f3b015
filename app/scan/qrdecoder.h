#pragma once

#include <QStringList>

class QImage;

// Finds QR codes in a picture: a screenshot, a photo, a saved image.
class QrDecoder final
{
public:
    // The text of every QR code in `image`, in the order found, each text once:
    // one code or a whole sheet of them, turned or scaled, light on dark as well
    // as dark on light. Any image format; transparent pixels count as white.
    // Empty when there is none.
    [[nodiscard]] static QStringList decodeAll(const QImage &image);
};
