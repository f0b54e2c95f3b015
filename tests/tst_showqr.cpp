/*
 * Checks the page that shows an account's setup QR code, from the link and the secret's display to
 * the finished QML view. The fixture builds a ShowQrController over a real core, and the
 * controller splits the work in three: access() holds whether the secret is revealed, secret()
 * gives out the link, texts and image source according to that state, and code() runs the live
 * code. Image tests follow the source through QrImageProvider, and one reads the picture back with
 * the app's decoder. Tests that expect a certain code set the fake clock first, because the code
 * follows from it.
 */
#include "platform/uicontext.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "models/otpauthuri.h"
#include "scan/qrdecoder.h"
#include "screens/showqr/qrimageprovider.h"
#include "screens/showqr/showqrcontroller.h"
#include "services/securestorageservice.h"
#include "support/corefixture.h"
#include "support/flowwait.h"
#include "support/otpparameterset.h"
#include "support/testrow.h"
#include "support/uifixture.h"
#include "support/scriptedui.h"

#include "main/themebridge.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

// 16 Base32 characters, so it shows as four groups of four both masked and revealed. Some tests
// declare a local of the same name that hides it.
const QString secret = QStringLiteral("JBFHX9CSUMMI2IFV");

// An optional text in a table row: an invalid QVariant stands for "absent".
std::optional<QString> optionalText(const QVariant &value)
{
    // A valid but blank value is passed on as text and does not become "absent". The rows with a
    // blank issuer or label depend on that difference.
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The seams of one show-QR page over a real core.
struct Fixture : UiFixture
{
    // The app PIN is set and typed right unless a test says otherwise.
    Fixture() { answerPinDialogsWith(QStringLiteral("2468"), QStringLiteral("2468")); }

    // The default `stored` text differs from the Base32 secret, which is what makes the page offer
    // the advanced value. The page works on the fixture's context and core, so tests declare the
    // Fixture first and the page is destroyed before it.
    std::unique_ptr<ShowQrController> page(const QString &base32 = secret, const QString &stored = QStringLiteral("c2VhbGVk"),
                                           const QString &service = QStringLiteral("GitHub"),
                                           std::optional<QString> issuer = std::nullopt,
                                           std::optional<QString> label = std::nullopt,
                                           const OtpParameters &parameters = {})
    {
        return std::make_unique<ShowQrController>(ctx, fx.core->otp(), base32, stored, service, std::move(issuer),
                                                  std::move(label), parameters);
    }
};

bool isWhite(QRgb pixel)
{
    // A QRgb is 0xAARRGGBB. The mask drops the alpha byte, so opaque white, 0xFFFFFFFF, compares
    // equal to 0xFFFFFF.
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

bool isBlack(QRgb pixel)
{
    return (pixel & 0xFFFFFF) == 0;
}

// The image behind an "image://qr/..." URL, fetched the way the engine does.
QImage fetch(const QString &source, QSize requested)
{
    // The part after this prefix is the id the provider is asked for. A source with another prefix
    // gives a null image, so callers notice a wrong URL as a missing picture.
    const QString prefix = QStringLiteral("image://qr/");
    if (!source.startsWith(prefix))
        return {};
    QrImageProvider provider;
    QSize size;
    QImage image = provider.requestImage(source.mid(prefix.size()), &size, requested);
    // The provider has to report the size of the image it returns; if the two differ, the image is
    // treated as missing.
    if (size != image.size())
        return {};
    return image;
}

// Views under test never reach the network (the logo badge would fetch a favicon).
class OfflineNetworkFactory final : public QQmlNetworkAccessManagerFactory
{
    // Overrides the one virtual method that all of QNetworkAccessManager's requests pass through,
    // so code that uses the manager needs no change.
    class Offline final : public QNetworkAccessManager
    {
    public:
        using QNetworkAccessManager::QNetworkAccessManager;

    protected:
        QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
        {
            const QString scheme = request.url().scheme();
            // Other schemes, such as qrc and data, are local and must keep working, or the view
            // could not load its own resources.
            if (scheme != u"http" && scheme != u"https")
                return QNetworkAccessManager::createRequest(op, request, data);
            // The request is redirected to a loopback port where normally nothing listens. The
            // caller still gets a real reply that fails in the ordinary way, where a null reply
            // could crash it.
            QNetworkRequest refused(request);
            refused.setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/")));
            return QNetworkAccessManager::createRequest(op, refused, data);
        }
    };

public:
    // The manager belongs to the given parent, which deletes it. The factory keeps no state, so it
    // can be asked for several managers.
    QNetworkAccessManager *create(QObject *parent) override { return new Offline(parent); }
};

} // namespace

// Each test has its own Fixture, so the PIN, clock, clipboard and messages start afresh for every
// row.
class TestShowQr final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void otpauthUri_data();
    void otpauthUri();
    void linkCarriesCodeSettings_data();
    void linkCarriesCodeSettings();
    void subtitle_data();
    void subtitle();
    void maskedSecret_data();
    void maskedSecret();
    void formatSecret_data();
    void formatSecret();
    void advancedSecret_data();
    void advancedSecret();

    void codeBadge_data();
    void codeBadge();
    void hiddenCodeCanStillBeCopied();
    void codeRefreshesEverySecond();

    void secretIsGatedUntilRevealed();
    void failedAuthenticationKeepsEverythingHidden();
    void revealAsksForTheAppPin();
    void revealWithoutAPin_data();
    void revealWithoutAPin();
    void advancedToggleRevealsFirst();
    void hideClearsRevealAndAdvanced();
    void helpOpensItsDialog();
    void backArrowClosesThePage();

    void qrImageHasQuietZoneAndModules_data();
    void qrImageHasQuietZoneAndModules();
    void qrSourceServesTheUri();
    void blurredImageIsNotTheCode();
    void badImageIdGivesNoImage();
    void qrImageDecodesBack();

    void viewRevealsOnEnterPin();
    void helpDialogShowsItsTexts();
};

void TestShowQr::otpauthUri_data()
{
    QTest::addColumn<QString>("base32");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QVariant>("issuer");
    QTest::addColumn<QVariant>("label");
    QTest::addColumn<QString>("uri");

    const QVariant absent;
    // The service stands in for both missing parts: issuer and label are both "GitHub", joined by
    // a colon that is written as %3A.
    QTest::newRow("service only: issuer doubles as label prefix")
        << secret << "GitHub" << absent << absent
        << "otpauth://totp/GitHub%3AGitHub?secret=JBFHX9CSUMMI2IFV&issuer=GitHub";
    // The two parts of the link encode differently: a space becomes %20 in the path but a plus
    // sign in the query.
    QTest::newRow("issuer with space, e-mail label")
        << secret << "Acme" << QVariant("Acme Corp") << QVariant("john@example.com")
        << "otpauth://totp/Acme%20Corp%3Ajohn%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Acme+Corp";
    // With a blank issuer there is no prefix and no colon. The three spaces stay in the path as
    // %20, and the empty issuer is written as a name without an equals sign.
    QTest::newRow("service of spaces, no issuer: bare issuer name")
        << secret << "   " << absent << absent << "otpauth://totp/%20%20%20?secret=JBFHX9CSUMMI2IFV&issuer";
    // Each letter is encoded by its UTF-8 bytes: ä is C3 A4 and ö is C3 B6, so one letter becomes
    // two percent groups.
    QTest::newRow("UTF-8 bytes in upper-case hex")
        << secret << "Bänk" << absent << QVariant("jö")
        << "otpauth://totp/B%C3%A4nk%3Aj%C3%B6?secret=JBFHX9CSUMMI2IFV&issuer=B%C3%A4nk";
    // In the query ! * ' ( ) become %21 %2A %27 %28 %29. The tilde, hyphen, underscore and dot are
    // left as they are in both parts.
    QTest::newRow("path keeps !~*'() that the query encodes")
        << secret << "x" << QVariant("a!~*'()-_.b") << absent
        << "otpauth://totp/a!~*'()-_.b%3Ax?secret=JBFHX9CSUMMI2IFV&issuer=a%21~%2A%27%28%29-_.b";
    QTest::newRow("issuer and label trimmed, blank issuer falls back to service")
        << secret << " GitHub " << QVariant("  ") << QVariant("  me  ")
        << "otpauth://totp/GitHub%3Ame?secret=JBFHX9CSUMMI2IFV&issuer=GitHub";
    // Base32 uses the letters A to Z and the digits 2 to 7, so the spaces, the tab, the padding
    // and the final 1 and 8 are dropped, and the rest is put in upper case.
    QTest::newRow("secret cleaned: spaces, case, padding, foreign characters")
        << " jbsw y3dp\tehpk 3pxp==18" << "GitHub" << absent << absent
        << "otpauth://totp/GitHub%3AGitHub?secret=JBFHX9CSUMMI2IFV&issuer=GitHub";
    QTest::newRow("empty secret: bare secret name")
        << "" << "GitHub" << absent << absent << "otpauth://totp/GitHub%3AGitHub?secret&issuer=GitHub";
    // A literal plus must become %2B, because a bare one in the query stands for a space. An
    // unencoded & or = would start a new field or value.
    QTest::newRow("plus and percent encoded")
        << secret << "a+b%c&d=e" << absent << absent
        << "otpauth://totp/a%2Bb%25c%26d%3De%3Aa%2Bb%25c%26d%3De?secret=JBFHX9CSUMMI2IFV&issuer=a%2Bb%25c%26d%3De";
}

void TestShowQr::otpauthUri()
{
    QFETCH(QVariant, issuer);
    QFETCH(QVariant, label);
    Fixture f;
    const auto page = f.page(row<QString>("base32"), QString(), row<QString>("service"), optionalText(issuer),
                             optionalText(label));
    // The link can be read here with nothing revealed. What depends on the reveal is qrSource(),
    // which decides whether the view gets the real picture.
    QCOMPARE(page->secret()->otpauthUri(), row<QString>("uri"));
}

void TestShowQr::linkCarriesCodeSettings_data()
{
    using T = OtpParameters::Type;
    using A = OtpParameters::Algorithm;
    QTest::addColumn<OtpParameters>("parameters");
    QTest::addColumn<QString>("tail");       // what follows the secret and issuer
    QTest::addColumn<QString>("codeText");   // the badge at 59 s
    QTest::addColumn<QString>("kind");
    QTest::newRow("defaults: nothing added") << OtpParameters() << u""_s << u"287 082"_s << u"TOTP"_s;
    // At 59 s a 60-second period is still in step 0, while the default 30-second period is already
    // in step 1. Eight digits are shown as two groups of four, six digits as two groups of three.
    QTest::newRow("SHA-256, 8 digits, 60 s") << parameters(T::Totp, A::Sha256, 8, 60)
                                             << u"&algorithm=SHA256&digits=8&period=60"_s << u"7487 5740"_s
                                             << u"TOTP"_s;
    // The code comes from counter value 5 and not from the clock, so the time set by the test has
    // no effect on this row.
    QTest::newRow("counter-based: counter, no period") << parameters(T::Hotp, A::Sha1, 6, 30, 5)
                                                       << u"&counter=5"_s << u"254 676"_s << u"HOTP"_s;
    // Steam adds no fields, since "steam" is the link's type. Its code is five characters and is
    // shown without a space.
    QTest::newRow("Steam: the type says it all") << OtpParameters::steam() << u""_s << u"PV9M4"_s << u"STEAM"_s;
}

void TestShowQr::linkCarriesCodeSettings()
{
    QFETCH(OtpParameters, parameters);
    QFETCH(QString, tail);
    Fixture f;
    // RFC 4226 / 6238 key "12345678901234567890"; 59 s is TOTP step 1.
    f.fx.clock.set(59'000);
    const auto page = f.page(u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s, QString(), u"GitHub"_s, std::nullopt,
                             std::nullopt, parameters);
    const QString uri = page->secret()->otpauthUri();
    QCOMPARE(uri, u"otpauth://"_s + OtpParameters::typeName(parameters.type)
                      + u"/GitHub%3AGitHub?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=GitHub"_s + tail);
    // Another app reading the QR gets the same settings.
    const auto read = OtpAuthUri::parse(uri);
    // Checked before std::get, which would throw if the parser had returned its other result.
    QVERIFY(std::holds_alternative<OtpAuthLink>(read));
    QCOMPARE(std::get<OtpAuthLink>(read).parameters, parameters);
    QCOMPARE(page->code()->codeText(), row<QString>("codeText"));
    QCOMPARE(page->code()->kindText(), row<QString>("kind"));
    // Asked of the parameters instead of a column, so Steam counts as time-based here just as TOTP
    // does.
    QCOMPARE(page->code()->counterBased(), !parameters.isTimeBased());
}

void TestShowQr::subtitle_data()
{
    QTest::addColumn<QVariant>("issuer");
    QTest::addColumn<QVariant>("label");
    QTest::addColumn<QString>("subtitle");
    const QVariant absent;
    // An @ in the label decides between "Email:" and "Account:". The label wins over the issuer,
    // which is used when the label is absent or blank.
    QTest::newRow("e-mail label") << QVariant("Acme") << QVariant("john@example.com") << "Email: john@example.com";
    QTest::newRow("plain label") << QVariant("Acme") << QVariant("john") << "Account: john";
    QTest::newRow("no label: issuer") << QVariant("Acme Corp") << absent << "Acme Corp";
    QTest::newRow("blank label: issuer") << QVariant("Acme") << QVariant("   ") << "Acme";
    // The service name is passed in this row too, but it is not used as a fallback: the general
    // text appears instead.
    QTest::newRow("neither") << absent << absent << "Authenticator setup";
}

void TestShowQr::subtitle()
{
    QFETCH(QVariant, issuer);
    QFETCH(QVariant, label);
    Fixture f;
    const auto page = f.page(secret, QString(), QStringLiteral("GitHub"), optionalText(issuer), optionalText(label));
    QCOMPARE(page->subtitle(), row<QString>("subtitle"));
}

// The number of groups is the length divided by four, rounded up and kept between two and four. So
// 5 characters give 2 groups, 9 give 3, 16 give 4, and 40 would give 10 but are held at 4. Beyond
// 16 characters the mask no longer tells the length.
void TestShowQr::maskedSecret_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("masked");
    QTest::newRow("empty") << "" << "**** ****";
    QTest::newRow("5 chars: at least two groups") << "ABCDE" << "**** ****";
    QTest::newRow("9 chars: rounded up") << "ABCDEFGHI" << "**** **** ****";
    QTest::newRow("16 chars: four groups") << "ABCDEFGHIJKLMNOP" << "**** **** **** ****";
    QTest::newRow("40 chars: at most four groups") << QString(40, u'A') << "**** **** **** ****";
}

void TestShowQr::maskedSecret()
{
    QFETCH(QString, secret);
    // Checked twice: on the static function with the raw text, and then through a page. These
    // secrets are plain Base32 letters, so the page's cleaning does not change their length and
    // both must agree.
    QCOMPARE(SetupSecret::_maskedSecret(secret), row<QString>("masked"));
    Fixture f;
    const auto page = f.page(secret);
    QCOMPARE(page->secret()->maskedSecret(), SetupSecret::_maskedSecret(secret));
}

void TestShowQr::formatSecret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("short") << "ABC" << "ABC";
    QTest::newRow("exact groups") << "ABCDEFGH" << "ABCD EFGH";
    // 17 characters leave one over, which forms a group of its own with no padding and no space
    // after it.
    QTest::newRow("short last group") << "JBFHX9CSUMMI2IFVQ" << "JBSW Y3DP EHPK 3PXP Q";
}

void TestShowQr::formatSecret()
{
    QCOMPARE(SetupSecret::_formatSecret(row<QString>("text")), row<QString>("formatted"));
}

// The advanced value is offered when the stored text, once trimmed, is not empty and differs from
// the Base32 secret. A record that holds the plain Base32 would show the same text twice.
void TestShowQr::advancedSecret_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("offered");
    QTest::newRow("sealed value") << "  c2VhbGVkIHZhbHVl  " << true;
    QTest::newRow("unsealed old record: same as Base32") << secret << false;
    QTest::newRow("same after trimming") << " " + secret + "\n" << false;
    QTest::newRow("empty") << "   " << false;
}

void TestShowQr::advancedSecret()
{
    QFETCH(QString, stored);
    QFETCH(bool, offered);
    Fixture f;
    const auto page = f.page(secret, stored);
    QCOMPARE(page->secret()->hasAdvancedSecret(), offered);
    // This getter gives the value without a reveal, whereas advancedSecret() stays empty until the
    // value is revealed and shown.
    if (offered)
        QCOMPARE(page->secret()->_advancedSecret(), stored.trimmed());
}

void TestShowQr::codeBadge_data()
{
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("urgent");
    // RFC 6238 SHA-1 key "12345678901234567890": 94287082 at 59 s, 07081804 at 1111111109 s.
    QTest::addColumn<QString>("code");
    // The seconds left are 30 minus the time modulo 30: 59 modulo 30 is 29, which leaves 1. The
    // cast is needed because QtTest checks a value's type against its column, and a plain int
    // would stop the test.
    QTest::newRow("59 s: one second left") << qint64(59'000) << 1 << true << "287 082";
    QTest::newRow("1111111109 s") << qint64(1'111'111'109'000) << 1 << true << "081 804";
    // These two rows sit on either side of the limit: 54 modulo 30 is 24, which leaves 6 and is
    // not urgent, while 55 leaves 5 and is.
    QTest::newRow("6 s left: not red yet") << qint64(54'000) << 6 << false << "287 082";
    QTest::newRow("5 s left: red") << qint64(55'000) << 5 << true << "287 082";
    // On the step's first second the full 30 are shown, never 0. The empty code means that this
    // row checks only the countdown.
    QTest::newRow("new step: 30 s left") << qint64(60'000) << 30 << false << "";
}

void TestShowQr::codeBadge()
{
    QFETCH(QString, code);
    QFETCH(int, seconds);
    Fixture f;
    // Set before the page is built, so its first code and countdown already belong to this time.
    f.fx.clock.set(row<qint64>("nowMs"));
    // Lower case and grouped: cleaned before the code is made.
    const auto page = f.page(QStringLiteral("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"));
    if (!code.isEmpty())
        QCOMPARE(page->code()->codeText(), code);
    QCOMPARE(page->code()->secondsRemaining(), seconds);
    QCOMPARE(page->code()->secondsText(), QString::number(seconds) + u's');
    QCOMPARE(page->code()->codeUrgent(), row<bool>("urgent"));
}

void TestShowQr::hiddenCodeCanStillBeCopied()
{
    Fixture f;
    f.fx.clock.set(59'000);
    const auto page = f.page(QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
    QCOMPARE(page->code()->codeToggleTooltip(), QStringLiteral("Hide OTP"));
    page->code()->toggleCodeHidden();
    // The mask keeps the grouping of a six-digit code, so the badge has the same shape hidden and
    // shown.
    QCOMPARE(page->code()->codeText(), QStringLiteral("*** ***"));
    QCOMPARE(page->code()->codeToggleTooltip(), QStringLiteral("Show OTP"));

    // Hiding affects the display alone. The copy is the real code, and without the space that the
    // badge puts in the middle.
    page->code()->copyOtp();
    QCOMPARE(f.clipboard.texts, QStringList{QStringLiteral("287082")});
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.messenger.shown[0].text, QStringLiteral("OTP copied to clipboard"));
    QCOMPARE(f.messenger.shown[0].durationMs, 2000);

    page->code()->toggleCodeHidden();
    QCOMPARE(page->code()->codeText(), QStringLiteral("287 082"));
}

void TestShowQr::codeRefreshesEverySecond()
{
    Fixture f;
    f.fx.clock.set(59'000);
    const auto page = f.page(QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
    // Connected before the clock is moved, so the change cannot slip by unseen. Nothing below
    // calls the page: it has to notice the new time by itself within the 3 seconds.
    QSignalSpy changed(page->code(), &ShowQrCode::codeChanged);
    f.fx.clock.set(1'111'111'109'000);
    QVERIFY(changed.wait(3000));
    QCOMPARE(page->code()->codeText(), QStringLiteral("081 804"));
}

void TestShowQr::secretIsGatedUntilRevealed()
{
    Fixture f;
    const auto page = f.page(secret);
    QVERIFY(!page->access()->revealed());
    QVERIFY(!page->secret()->canCopySecret());
    QVERIFY(page->secret()->formattedSecret().isEmpty());
    QCOMPARE(page->access()->secretToggleTooltip(), QStringLiteral("Reveal secret"));
    QVERIFY(page->secret()->qrSource().startsWith(QStringLiteral("image://qr/blurred/")));

    // Before the reveal both copy calls must do nothing at all: no clipboard text and no message
    // claiming that something was copied.
    page->secret()->copySecret();
    page->secret()->copyAdvancedSecret();
    QVERIFY(f.clipboard.texts.isEmpty());
    QVERIFY(f.messenger.shown.isEmpty());
    page->code()->copyOtp();   // the code is not behind the PIN
    QCOMPARE(f.clipboard.texts.size(), 1);

    // Counts the change signal to make sure one reveal announces itself once, since bindings on
    // the page are re-read on it.
    QSignalSpy revealed(page->access(), &SecretAccess::revealedChanged);
    QVERIFY(WAIT_FOR_FLOW(page->access()->_revealSensitiveInfo()));
    QCOMPARE(revealed.size(), 1);
    QVERIFY(page->secret()->canCopySecret());
    QCOMPARE(page->secret()->formattedSecret(), QStringLiteral("JBSW Y3DP EHPK 3PXP"));
    QCOMPARE(page->access()->secretToggleTooltip(), QStringLiteral("Hide secret"));
    // The reveal switches the source from the blurred picture to the one made from the link, so
    // the view needs no logic of its own for this.
    QCOMPARE(page->secret()->qrSource(), QrImageProvider::sourceFor(page->secret()->otpauthUri()));

    page->secret()->copySecret();
    // The copy has no group spaces, unlike the formatted text shown on the page.
    QCOMPARE(f.clipboard.texts.last(), secret);
    QCOMPARE(f.messenger.lastText(), QStringLiteral("Base32 secret copied to clipboard"));
    QCOMPARE(f.messenger.shown.last().durationMs, 2000);
}

void TestShowQr::failedAuthenticationKeepsEverythingHidden()
{
    Fixture f;
    const auto page = f.page(secret);
    int asked = 0;
    // Takes the place of the PIN check. It awaits nothing, so it finishes within the call, and
    // `asked` shows how often the page wanted authentication.
    page->access()->setAuthenticator([&asked]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    });

    QVERIFY(!WAIT_FOR_FLOW(page->access()->_revealSensitiveInfo()));
    // While nothing is revealed, showing the advanced value needs authentication too, which makes
    // this the second refusal.
    WAIT_FOR_FLOW(page->access()->_toggleAdvancedSecret());
    QCOMPARE(asked, 2);
    QVERIFY(!page->access()->revealed());
    QVERIFY(!page->access()->advancedShown());
    // The busy state must end after a refusal as well, not just after a successful reveal.
    QVERIFY(!page->access()->revealing());
    QVERIFY(page->secret()->advancedSecret().isEmpty());
    QVERIFY(page->secret()->qrSource().startsWith(QStringLiteral("image://qr/blurred/")));
    QCOMPARE(f.messenger.shown.size(), 2);
    for (const Message &message : f.messenger.shown) {
        QCOMPARE(message.text, QStringLiteral("PIN required to show QR code and secret key."));
        QCOMPARE(message.durationMs, 2000);
    }
    page->secret()->copySecret();
    QVERIFY(f.clipboard.texts.isEmpty());
}

void TestShowQr::revealAsksForTheAppPin()
{
    // A wrong PIN: the "Enter PIN" dialog stays, so the scripted user cancels it.
    Fixture f;
    f.verifier.supported = true;   // the system's verification is never offered here
    // The first text is the PIN that is set, the second the one typed into the dialog, so this
    // makes the user enter a wrong one.
    f.answerPinDialogsWith(QStringLiteral("2468"), QStringLiteral("1111"));
    const auto page = f.page(secret);
    QVERIFY(!WAIT_FOR_FLOW(page->access()->_revealSensitiveInfo()));
    QCOMPARE(f.verifier.verifications, 0);
    // One request, although the PIN was wrong: the dialog handles the wrong entry itself, and the
    // page does not ask again.
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::EnterPin);
    QVERIFY(!page->access()->revealed());
    QCOMPARE(f.messenger.lastText(), QStringLiteral("PIN required to show QR code and secret key."));

    // The right PIN reveals.
    f.answerPinDialogsWith(QStringLiteral("2468"), QStringLiteral(" 2468 "));
    // The same page is used again, so an earlier refusal must not block a later try. The spaces
    // typed around the PIN are ignored.
    QVERIFY(WAIT_FOR_FLOW(page->access()->_revealSensitiveInfo()));
    QVERIFY(page->access()->revealed());
}

void TestShowQr::revealWithoutAPin_data()
{
    QTest::addColumn<bool>("systemCheck");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("revealed");

    // Whoever sits at the keyboard must not pick a PIN and see the secret with it.
    QTest::newRow("system check available: told, stays hidden") << true << QStringList{Ui::nameOf(Ui::DialogKind::Confirm)}
                                                                << false;
    // Without a system check there is nothing else to ask for, so a first PIN is made. It must
    // then be entered as well: creating it does not reveal anything on its own.
    QTest::newRow("no system check: a first PIN, then entered")
        << false
        << QStringList{Ui::nameOf(Ui::DialogKind::CreatePin), Ui::nameOf(Ui::DialogKind::EnterPin)}
        << true;
}

void TestShowQr::revealWithoutAPin()
{
    QFETCH(bool, systemCheck);
    QFETCH(QStringList, kinds);
    QFETCH(bool, revealed);
    Fixture f;
    // The Fixture has set a PIN, and removing its stored hash brings back the state of an app that
    // never had one. If the removal failed, the rows would test the wrong case.
    QVERIFY(f.fx.core->secureStorage().remove(QStringLiteral("app_pin_hash")));
    f.verifier.supported = systemCheck;
    // Fills in whichever PIN form comes with the request and passes on what submit() returned.
    // qobject_cast gives null for a missing or different form, so a request without either form
    // gets an invalid answer.
    f.dialogs.responder = [](const ScriptedDialogHost::Request &request) -> QVariant {
        QObject *form = request.args.value(QStringLiteral("form")).value<QObject *>();
        if (auto *create = qobject_cast<CreatePinForm *>(form))
            return create->submit(QStringLiteral("8642"), QStringLiteral("8642"));
        if (auto *enter = qobject_cast<EnterPinForm *>(form))
            return enter->submit(QStringLiteral("8642"));
        return {};
    };
    if (systemCheck)
        f.dialogs.answers.enqueue(true);   // "OK" on the notice
    const auto page = f.page(secret);

    QCOMPARE(WAIT_FOR_FLOW(page->access()->_revealSensitiveInfo()), revealed);
    QStringList shown;
    // Names are compared instead of enum values, so a failure prints which dialogs were shown.
    for (const auto &request : f.dialogs.requests)
        shown.append(Ui::nameOf(request.kind));
    QCOMPARE(shown, kinds);
    QCOMPARE(page->access()->revealed(), revealed);
    QCOMPARE(f.verifier.verifications, 0);
    if (systemCheck) {
        QCOMPARE(f.dialogs.requests.first().args.value(QStringLiteral("text")).toString(),
                 QStringLiteral("No Corvantix PIN is set yet. Unlock with your computer's password, then set a PIN in "
                                "Settings."));
        QVERIFY(page->secret()->formattedSecret().isEmpty());
        QCOMPARE(f.messenger.lastText(), QStringLiteral("PIN required to show QR code and secret key."));
        // The refusal must not leave a PIN behind, or the next try could be passed with it.
        QVERIFY(!f.biometric.hasAppPin());
    }
}

void TestShowQr::advancedToggleRevealsFirst()
{
    Fixture f;
    const auto page = f.page(secret, QStringLiteral("c2VhbGVk"));
    QCOMPARE(page->access()->advancedButtonText(), QStringLiteral("Advanced Base64"));
    // One call does both steps: it asks for the PIN because nothing is revealed yet, and then
    // shows the advanced value.
    WAIT_FOR_FLOW(page->access()->_toggleAdvancedSecret());
    QVERIFY(page->access()->revealed());
    QVERIFY(page->access()->advancedShown());
    QCOMPARE(page->secret()->advancedSecret(), QStringLiteral("c2VhbGVk"));
    QCOMPARE(page->access()->advancedButtonText(), QStringLiteral("Hide advanced Base64"));

    page->secret()->copyAdvancedSecret();
    QCOMPARE(f.clipboard.texts, QStringList{QStringLiteral("c2VhbGVk")});
    QCOMPARE(f.messenger.lastText(), QStringLiteral("Advanced Base64 copied to clipboard"));

    // The second call hides just the advanced value. The secret and the QR code stay revealed, so
    // going back does not cost another PIN entry.
    WAIT_FOR_FLOW(page->access()->_toggleAdvancedSecret());
    QVERIFY(page->access()->revealed());
    QVERIFY(!page->access()->advancedShown());
}

void TestShowQr::hideClearsRevealAndAdvanced()
{
    Fixture f;
    const auto page = f.page(secret, QStringLiteral("c2VhbGVk"));
    WAIT_FOR_FLOW(page->access()->_toggleAdvancedSecret());
    QVERIFY(page->access()->advancedShown());
    // Hiding clears both flags together. If the advanced flag stayed set, the next reveal would
    // show the advanced value without being asked.
    page->access()->hideSensitive();
    QVERIFY(!page->access()->revealed());
    QVERIFY(!page->access()->advancedShown());
    QVERIFY(page->secret()->advancedSecret().isEmpty());
    QVERIFY(page->secret()->formattedSecret().isEmpty());
}

void TestShowQr::helpOpensItsDialog()
{
    Fixture f;
    const auto page = f.page();
    // An invalid answer, as when the dialog is closed without choosing anything.
    f.dialogs.answers.enqueue(QVariant());
    // Nothing is awaited, so the dialog has to be requested before this call returns.
    page->showHelp();
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests[0].kind, Ui::DialogKind::SecretHelp);
    QVERIFY(f.dialogs.requests[0].args.isEmpty());
}

void TestShowQr::backArrowClosesThePage()
{
    Fixture f;
    const auto page = f.page();
    page->close();
    QCOMPARE(f.navigator.pops, 1);
}

void TestShowQr::qrImageHasQuietZoneAndModules_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "otpauth://totp/GitHub%3AGitHub?secret=JBFHX9CSUMMI2IFV&issuer=GitHub";
    QTest::newRow("long") << "otpauth://totp/Acme%20Corp%3Ajohn%40example.com?secret=" + QString(64, u'A')
                                 + "&issuer=Acme+Corp";
}

void TestShowQr::qrImageHasQuietZoneAndModules()
{
    const QByteArray text = row<QString>("text").toUtf8();
    // No value means that the text could not be encoded. The matrix is the reference that the
    // drawn pixels are compared with below.
    const std::optional<QrMatrix> matrix = QrImageProvider::encode(text);
    QVERIFY(matrix);
    // The QR standard's size rule: version 1 is 21 modules wide, and each further version adds 4.
    QCOMPARE(matrix->width, 17 + 4 * matrix->version);

    // Natural size: 4 pixels per module and a 4-module white border.
    const QImage image = QrImageProvider::render(text, QSize());
    // Four white modules on each side make 8. A version 5 code is 37 modules wide, so its picture
    // is 45 modules or 180 pixels.
    const int modules = matrix->width + 8;
    QCOMPARE(image.size(), QSize(modules * 4, modules * 4));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // 16 pixels are the 4 border modules at 4 pixels each. Readers need this white margin
            // to find the code, so a single dark pixel in it fails the test.
            const bool border = x < 16 || y < 16 || x >= image.width() - 16 || y >= image.height() - 16;
            if (border && !isWhite(image.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("quiet zone not white at %1,%2").arg(x).arg(y)));
            // A grey pixel would mean that the modules were smoothed or scaled by a fraction.
            if (!isWhite(image.pixel(x, y)) && !isBlack(image.pixel(x, y)))
                QFAIL("a pixel that is neither black nor white");
        }
    }

    // Read the module size from the top-left finder pattern (7 dark modules), then
    // count modules across from it to the right edge of the top-right finder.
    const int top = 16;
    int left = 0;
    while (left < image.width() && isWhite(image.pixel(left, top)))
        ++left;
    QCOMPARE(left, 16);
    // The finder's top row is 7 dark modules followed by a white separator, so the run ends there.
    // At 4 pixels each it is 28 pixels long, and 28 / 7 gives the module size.
    int run = 0;
    while (isBlack(image.pixel(left + run, top)))
        ++run;
    QCOMPARE(run % 7, 0);
    const int modulePixels = run / 7;
    QCOMPARE(modulePixels, 4);
    // The top-right finder ends in a dark corner on this same row, so the first dark pixel from
    // the right marks the code's outer edge.
    int right = image.width() - 1;
    while (isWhite(image.pixel(right, top)))
        --right;
    QCOMPARE((right - left + 1) / modulePixels, matrix->width);

    // A requested size that is no multiple: whole pixels per module, centred.
    const QImage sized = QrImageProvider::render(text, QSize(220, 220));
    QCOMPARE(sized.size(), QSize(220, 220));
    // Whole-number division keeps modules sharp. For 37 modules, 220 / 45 gives 4 pixels each, and
    // (220 - 148) / 2 puts the code 36 pixels in, which is more than the 16 pixels the border
    // needs.
    const int scale = 220 / modules;
    const int offset = (220 - matrix->width * scale) / 2;
    QVERIFY(offset >= 4 * scale);
    for (int y = 0; y < matrix->width; ++y) {
        for (int x = 0; x < matrix->width; ++x) {
            // Samples the middle of each module, so the test does not hang on a single edge pixel.
            // With the numbers above, the first sample is at 36 + 2 = 38.
            const QRgb pixel = sized.pixel(offset + x * scale + scale / 2, offset + y * scale + scale / 2);
            if (isBlack(pixel) != matrix->isDark(x, y))
                QFAIL(qPrintable(QStringLiteral("module %1,%2 drawn wrong").arg(x).arg(y)));
        }
    }
}

void TestShowQr::qrSourceServesTheUri()
{
    Fixture f;
    const auto page = f.page(secret, QString(), QStringLiteral("Acme"), QStringLiteral("Acme Corp"),
                             QStringLiteral("john@example.com"));
    // Without the reveal the source would name the blurred picture, and the comparison with the
    // sharp one would fail.
    WAIT_FOR_FLOW(page->access()->_revealSensitiveInfo());
    const QString source = page->secret()->qrSource();
    // No character of the URI that a URL would re-encode.
    QVERIFY(!source.mid(6).contains(u':'));
    QVERIFY(!source.contains(u'%'));
    QVERIFY(!source.contains(u'?'));
    QVERIFY(!source.contains(u'='));
    const QImage served = fetch(source, QSize(200, 200));
    QVERIFY(!served.isNull());
    // Equal in size and in every pixel, so the link went through the source and back without
    // changing.
    QCOMPARE(served, QrImageProvider::render(page->secret()->otpauthUri().toUtf8(), QSize(200, 200)));
}

void TestShowQr::blurredImageIsNotTheCode()
{
    Fixture f;
    const auto page = f.page();
    // Nothing has been revealed, so this is the source that the page shows behind its veil.
    const QImage blurred = fetch(page->secret()->qrSource(), QSize(220, 220));
    const QImage sharp = QrImageProvider::render(page->secret()->otpauthUri().toUtf8(), QSize(220, 220));
    QCOMPARE(blurred.size(), sharp.size());
    // Grey all over the code area: no module keeps its edge.
    int blackOrWhite = 0;
    int area = 0;
    // Looks at the inner 120 by 120 pixels, 14400 in all, which keeps the white rim out of the
    // count.
    for (int y = 50; y < 170; ++y) {
        for (int x = 50; x < 170; ++x) {
            ++area;
            const QRgb pixel = blurred.pixel(x, y);
            if (isBlack(pixel) || isWhite(pixel))
                ++blackOrWhite;
        }
    }
    // Fewer than 5 percent may be pure black or white: 719 pixels pass and 720 fail. The count is
    // printed on failure to show how far off the blur is.
    QVERIFY2(blackOrWhite * 20 < area, qPrintable(QString::number(blackOrWhite)));
    QVERIFY(isWhite(blurred.pixel(0, 0)));   // the tile stays white at the rim
}

void TestShowQr::badImageIdGivesNoImage()
{
    QrImageProvider provider;
    // Starts as a non-empty size, so the check below proves that the provider resets it for a bad
    // id and does not just leave it alone.
    QSize size(1, 1);
    // Has to come before the call. It also makes the warning required: QtTest fails the test if
    // the message never appears.
    QTest::ignoreMessage(QtWarningMsg, "No QR code for an image request");
    QVERIFY(provider.requestImage(QStringLiteral("not*base64"), &size, QSize(100, 100)).isNull());
    QVERIFY(size.isEmpty());
    // Beyond the largest QR code.
    QVERIFY(!QrImageProvider::encode(QByteArray(8000, 'a')));
    // 8000 bytes are far above the 2953 that the largest QR code can hold. encode() reports this
    // with no value and render() with a null image, so callers must check for both.
    QVERIFY(QrImageProvider::render(QByteArray(8000, 'a'), QSize()).isNull());
}

void TestShowQr::qrImageDecodesBack()
{
    // Read back by the app's own decoder, from the image as saved and loaded again.
    Fixture f;
    // The non-ASCII letters check that the name survives the whole way, as they are written into
    // the link as percent-encoded UTF-8 bytes.
    const auto page = f.page(secret, QString(), QStringLiteral("Bänk"), std::nullopt, QStringLiteral("jö@example.com"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    QVERIFY(QrImageProvider::render(page->secret()->otpauthUri().toUtf8(), QSize(220, 220)).save(file));
    // Exactly one code with exactly this text is expected, so a second, false reading would fail
    // as well. PNG keeps every pixel, so the file step cannot blur the modules.
    QCOMPARE(QrDecoder::decodeAll(QImage(file)), QStringList{page->secret()->otpauthUri()});
}

void TestShowQr::viewRevealsOnEnterPin()
{
    Fixture f;
    // The theme, the network factory and the controller are all declared before the view. They are
    // destroyed after it, so its bindings never meet a deleted object.
    ThemeBridge theme(f.theme);
    ThemeBridge::registerForQml(&theme);
    OfflineNetworkFactory network;
    // Any script or binding error of the view.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("Error|Unable to assign|non-existent|not defined|Cannot |[Ll]oop detected")));
    const auto controller = f.page(secret, QStringLiteral("c2VhbGVk"));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine does not take ownership of the factory, which is why it is a local that outlives
    // the view. It is set before the source, so the page's first request already uses it.
    view.engine()->setNetworkAccessManagerFactory(&network);
    // The engine owns an image provider once it is added, so this one must not be deleted here.
    view.engine()->addImageProvider(QrImageProvider::providerId(), new QrImageProvider);
    // Given before setSource(), so the controller is there when the page's bindings are evaluated
    // for the first time.
    view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(controller.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/screens/showqr/ShowQrPage.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    QObject *root = view.rootObject();
    const auto item = [root](const char *name) {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    // The view is never shown, so the root item gets its size directly and the layout follows from
    // that.
    view.rootObject()->setSize(QSizeF(1000, 900));
    QVERIFY(root->property("wide").toBool());
    QCOMPARE(root->property("qrSize").toInt(), 220);

    // Checked first, because item() gives null for an unknown name and the lines below use these
    // items without looking.
    QVERIFY(item("qrVeil") && item("qrImage") && item("enterPinButton") && item("copySecretButton"));
    QVERIFY(item("qrVeil")->isVisible());
    QVERIFY(!item("copySecretButton")->isEnabled());
    QVERIFY(!item("advancedBox")->isVisible());
    // Retried for a while, since an image may finish loading after the page itself is ready.
    QTRY_COMPARE(item("qrImage")->property("status").toInt(), 1);   // Image.Ready, the blurred one
    QVERIFY(item("qrImage")->property("source").toString().startsWith(QStringLiteral("image://qr/blurred/")));

    QVERIFY(QMetaObject::invokeMethod(item("enterPinButton"), "activate"));
    // No wait is needed: the scripted dialog answers at once, so the whole reveal runs inside the
    // button's call.
    QVERIFY(controller->access()->revealed());
    QVERIFY(!item("qrVeil")->isVisible());
    QVERIFY(item("copySecretButton")->isEnabled());
    QCOMPARE(item("secretValue")->property("text").toString(), QStringLiteral("JBSW Y3DP EHPK 3PXP"));
    QCOMPARE(item("qrImage")->property("source").toString(), controller->secret()->qrSource());
    QTRY_COMPARE(item("qrImage")->property("status").toInt(), 1);

    // Invoked by name, so the button's handler runs without mouse events or a visible window.
    QVERIFY(QMetaObject::invokeMethod(item("advancedButton"), "clicked"));
    QVERIFY(item("advancedBox")->isVisible());
    QCOMPARE(item("advancedValue")->property("text").toString(), QStringLiteral("c2VhbGVk"));

    QVERIFY(QMetaObject::invokeMethod(item("copyOtpButton"), "activate"));
    QCOMPARE(f.clipboard.texts.size(), 1);

    // Narrow: panels stacked, smaller tile.
    view.rootObject()->setSize(QSizeF(500, 900));
    QVERIFY(!root->property("wide").toBool());
    QCOMPARE(root->property("qrSize").toInt(), 200);
    QCOMPARE(root->property("sideMargin").toReal(), 16.0);
}

void TestShowQr::helpDialogShowsItsTexts()
{
    Fixture f;
    ThemeBridge theme(f.theme);
    ThemeBridge::registerForQml(&theme);
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("Error|Unable to assign|non-existent|not defined|Cannot |[Ll]oop detected")));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/screens/showqr/SecretHelpDialog.qml")));
    // The dialog gets an empty argument map, just as showHelp() sends no arguments. It is owned
    // here and declared after the engine, so it is deleted first.
    std::unique_ptr<QObject> dialog(component.createWithInitialProperties({{QStringLiteral("args"), QVariantMap()}}));
    // A component that fails to load gives null, and the error string then says why.
    QVERIFY2(dialog, qPrintable(component.errorString()));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("About Secret Key"));

    QStringList texts;
    for (const QObject *child : dialog->findChildren<QObject *>()) {
        // Matched by class name, since the C++ class behind a QML Text is not part of Qt's public
        // headers.
        if (child->inherits("QQuickText"))
            texts.append(child->property("text").toString());
    }
    // Each text must appear somewhere in the dialog. Their order is not checked, and further texts
    // are allowed.
    for (const char *expected : {"What is a Secret Key?",
                                 "The secret key is the foundation of your 2FA codes. It generates your time-based "
                                 "one-time passwords.",
                                 "Security Notes:", "- Never share your secret key", "- Store it in a secure place",
                                 "- Keep it hidden from others", "Got it"}) {
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
    }

    // The signal is declared in QML and has no C++ member to point to, so the string form is used.
    QSignalSpy finished(dialog.get(), SIGNAL(finished(QVariant)));
    auto *gotIt = dialog->findChild<QQuickItem *>(QStringLiteral("gotItButton"));
    QVERIFY(gotIt);
    QVERIFY(QMetaObject::invokeMethod(gotIt, "activate"));
    QCOMPARE(finished.size(), 1);
    // The button closes the dialog without an answer. An undefined or null value from QML can
    // arrive as either an invalid or a null QVariant, so both are accepted.
    QVERIFY(!finished[0][0].isValid() || finished[0][0].isNull());
}

// This main creates a GUI application, which the QQuickView and the QML items need.
QTEST_MAIN(TestShowQr)
#include "tst_showqr.moc"
