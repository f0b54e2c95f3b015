/*
 * Renders QR codes in memory and checks that the decoder returns their exact texts and that the
 * scan sorts those texts by kind. The helpers build links and distort rendered images;
 * decodes_data pairs such images with the expected texts, and decodes runs once per row. noCode
 * feeds images without a code to both the decoder and the scan. scanSortsEachCode puts four kinds
 * of content in one picture and checks which list of the result each lands in.
 */
#include "migration.pb.h"
#include "scan/qrdecoder.h"
#include "scan/scanimage.h"
#include "support/qrimages.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kLink = u"otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example"_s;
const QString kOtherLink = u"otpauth://hotp/Work:bob?secret=GEZDGNBVGY3TQOJQ&counter=3"_s;

using QrImages::render;
using QrImages::sheet;
using QrImages::sideBySide;

// `count` distinct account links, each a code of its own.
QStringList numberedLinks(int count)
{
    QStringList links;
    for (int i = 1; i <= count; ++i)
        links.append(u"otpauth://totp/Sheet:user%1@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Sheet"_s.arg(i));
    return links;
}

QList<QImage> codesOf(const QStringList &texts, int pixels)
{
    QList<QImage> images;
    for (const QString &text : texts)
        images.append(render(text, pixels));
    return images;
}

// Turned about its centre; the corners it uncovers are transparent.
QImage rotated(const QImage &image, qreal degrees)
{
    // Converting first guarantees an alpha channel, without which the uncovered corners could not
    // be transparent.
    return image.convertToFormat(QImage::Format_ARGB32)
        .transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
}

// White made transparent, as codes saved for a web page often are.
QImage transparentBackground(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Cleared pixels become transparent black, the same RGB as the dark modules, so a
            // reader that drops alpha sees one black square.
            if (line[x] == qRgb(255, 255, 255))
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return out;
}

QString migrationLink()
{
    cvx::migration::Payload payload;
    payload.set_version(1);
    payload.set_batch_size(2);
    payload.set_batch_index(1);
    payload.set_batch_id(4242);
    auto *account = payload.add_accounts();
    // These ten raw bytes are 80 bits, which is 16 Base32 characters: JBSWY3DPEHPK3PXP, the secret
    // in kLink.
    account->set_secret("Hello!\xDE\xAD\xBE\xEF");
    account->set_name("alice@example.com");
    account->set_issuer("Example");
    std::string bytes;
    payload.SerializeToString(&bytes);
    // Base64 may contain '+', '/' and '=', which have meanings of their own in a query, so it is
    // percent-encoded.
    return u"otpauth-migration://offline?data="_s
        + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64())));
}

} // namespace

class TestQrDecode final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
    void noCode_data();
    void noCode();
    void scanSortsEachCode();
};

void TestQrDecode::decodes_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QStringList>("texts");

    const QImage code = render(kLink, 4);
    QTest::newRow("otpauth link") << code << QStringList{kLink};
    QTest::newRow("two codes side by side")
        << sideBySide(code, render(kOtherLink, 4)) << QStringList{kLink, kOtherLink};
    QTest::newRow("turned 90 degrees") << code.transformed(QTransform().rotate(90)) << QStringList{kLink};
    QTest::newRow("turned 30 degrees") << rotated(code, 30) << QStringList{kLink};
    QTest::newRow("scaled up 3x") << code.scaled(code.size() * 3) << QStringList{kLink};
    QTest::newRow("scaled down to 2 px per module")
        << render(kLink, 6).scaled(code.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        << QStringList{kLink};
    const QString migration = migrationLink();
    QTest::newRow("transfer link") << render(migration, 3) << QStringList{migration};
    QTest::newRow("transparent background") << transparentBackground(code) << QStringList{kLink};
    // Inverting works on a copy, because the rows below still need the original code.
    QImage inverted = code;
    inverted.invertPixels();
    QTest::newRow("light on dark") << inverted << QStringList{kLink};
    // Eight pixels share a byte here, so reading one byte per pixel would fail.
    QTest::newRow("one bit per pixel") << code.convertToFormat(QImage::Format_Mono) << QStringList{kLink};
    QTest::newRow("24-bit RGB") << code.convertToFormat(QImage::Format_RGB888) << QStringList{kLink};
    const QStringList four = numberedLinks(4);
    QTest::newRow("four codes, two by two") << sheet(codesOf(four, 4), 2) << four;
    const QStringList sixtyFour = numberedLinks(64);
    QTest::newRow("sheet of 64 codes, eight by eight") << sheet(codesOf(sixtyFour, 3), 8) << sixtyFour;
    QTest::newRow("sheet of 64 codes with gaps") << sheet(codesOf(sixtyFour, 4), 8, 20) << sixtyFour;
    // An odd width (the code's side is odd times 3) pads every line to four bytes: a
    // reader that ignores the stride sees skewed rows.
    QTest::newRow("grey, odd width") << render(kLink, 3).convertToFormat(QImage::Format_Grayscale8)
        << QStringList{kLink};
}

void TestQrDecode::decodes()
{
    QFETCH(QImage, image);
    QFETCH(QStringList, texts);

    QStringList found = QrDecoder::decodeAll(image);
    // Both lists are sorted because the order in which codes are found does not matter. The
    // lengths still have to match, so a code reported twice fails.
    found.sort();
    texts.sort();
    QCOMPARE(found, texts);
}

void TestQrDecode::noCode_data()
{
    QTest::addColumn<QImage>("image");

    QImage white(200, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    QTest::newRow("white") << white;
    QImage drawing = white;
    QPainter painter(&drawing);
    painter.fillRect(20, 20, 60, 60, Qt::black);
    painter.drawEllipse(100, 100, 80, 50);
    // A link drawn as ordinary letters must not be taken for a code.
    painter.drawText(10, 190, u"otpauth://totp/a?secret=JBSWY3DP"_s);
    painter.end();
    QTest::newRow("shapes and text") << drawing;
    QTest::newRow("null image") << QImage();
}

void TestQrDecode::noCode()
{
    QFETCH(QImage, image);
    QCOMPARE(QrDecoder::decodeAll(image), QStringList());
    QVERIFY(scanImage(image).isEmpty());
}

void TestQrDecode::scanSortsEachCode()
{
    // One picture holds a valid link, a transfer link, a web address and an account link whose
    // secret uses 1, 8 and 9, digits outside the Base32 alphabet. The last two must be refused
    // without losing the first two.
    const QImage image = sideBySide(sideBySide(render(kLink, 4), render(migrationLink(), 3)),
                                    sideBySide(render(u"https://example.com/"_s, 4),
                                               render(u"otpauth://totp/x?secret=189"_s, 4)));
    const ScanResult result = scanImage(image);

    QCOMPARE(result.links.size(), 1);
    QCOMPARE(result.links.first().issuer, u"Example"_s);
    QCOMPARE(result.links.first().secret, u"JBFHX9CSUMMI2IFV"_s);
    QCOMPARE(result.batches.size(), 1);
    QCOMPARE(result.batches.first().batchId, 4242);
    QCOMPARE(result.batches.first().batchIndex, 1);
    QCOMPARE(result.batches.first().accounts.first().secret, u"JBFHX9CSUMMI2IFV"_s);
    QStringList refused = result.refused;
    refused.sort();
    // The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(refused, (QStringList{u"The secret is not valid Base32."_s, u"This QR code holds no account."_s}));
}

// Drawing text needs a GUI application object, which the guiless variant would not create.
QTEST_MAIN(TestQrDecode)
#include "tst_qrdecode.moc"
