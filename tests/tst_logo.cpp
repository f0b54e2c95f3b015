/*
 * Checks the account badge in three layers: plain calls that turn service and issuer text into a
 * domain, a mark or a favicon address; network loads through the disk cache; and the QML badge
 * drawn in a real window. The network tests talk to loopback servers in the same process, which
 * answer only while the test waits in the event loop. The list of request targets kept by
 * FakeFaviconService is the shared evidence: its size or content tells a cached load from a
 * network one. The QML tests register a theme before they create badges, and destroy the badges
 * before they clear it.
 */
#include "fakes/trickleserver.h"
#include "main/themebridge.h"
#include "providers/themeprovider.h"
#include "support/memorypreferencestore.h"
#include "widgets/accountlogo.h"
#include "widgets/faviconcache.h"

#include "appconfig.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QQuickView>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Opaque, as the leading FF is the alpha. Tests pass it as the fallback colour for services that
// have no brand of their own.
const QColor kPrimary = QColor::fromRgba(0xFF6750A4);

// Expected tile colour for a service without a brand: the primary at 12 % opacity. 0.12 × 255 is
// 30.6, which rounds to 31. The parameter is a copy, so the caller's colour keeps its alpha.
QColor tint(QColor color)
{
    color.setAlpha(31);
    return color;
}

// Makes a solid red square, a colour the pixel checks of the badge test can tell from the white
// window and the pale tile.
QByteArray pngBytes()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file suffix to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// A favicon service on 127.0.0.1: answers every GET with one PNG and the given
// caching headers, and records each request target it saw.
class FakeFaviconService final : public QObject
{
public:
    // Port 0 lets the system pick a free port, so tests do not collide with one another or with
    // other programs. A failed listen is not reported here; callers check listening() before they
    // use base().
    explicit FakeFaviconService(QByteArray cachingHeaders)
        : m_cachingHeaders(std::move(cachingHeaders))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &FakeFaviconService::accept);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // Meaningful only while the server listens, since the port is known from then on. Ends in a
    // slash because the favicon path is joined straight onto it.
    [[nodiscard]] QString base() const { return u"http://127.0.0.1:%1/"_s.arg(m_server.serverPort()); }
    [[nodiscard]] bool listening() const { return m_server.isListening(); }

    // In order of arrival, with repeats and with requests that were answered 404, so its size is
    // the number of requests that got past the cache.
    QList<QByteArray> targets;
    QByteArray missing; // a target containing this gets 404
    // Kept as a member so that tests can compare a received body with it byte for byte.
    const QByteArray png = pngBytes();

private:
    // One newConnection signal can stand for several waiting sockets, so the loop takes them until
    // none is left.
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A request may arrive in pieces, so they are collected per socket. The lambda holds
            // the shared buffer, which is freed with the connection when the socket is deleted.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                // A blank line ends the headers, and a GET has no body, so the request is complete
                // at that point. Until then the handler waits for more data.
                if (!received->contains("\r\n\r\n"))
                    return;
                // "GET /s2/favicons?sz=128&domain_url=x HTTP/1.1"
                const QByteArray target = received->left(received->indexOf("\r\n")).split(' ').value(1);
                // Recorded before the answer is chosen, so a refused favicon counts as a request
                // too. For a request line without spaces value(1) gives an empty target instead of
                // failing.
                targets.append(target);
                // Emptied so that further data on this socket is not read as the same request
                // again.
                received->clear();
                // The empty check is needed because contains() is true for an empty pattern, which
                // would turn every answer into a 404.
                if (!missing.isEmpty() && target.contains(missing))
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                else
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" + m_cachingHeaders
                              + "\r\nContent-Length: " + QByteArray::number(png.size())
                              + "\r\nConnection: close\r\n\r\n" + png);
                // Closes only after the written bytes have gone out, and keeps the promise of the
                // Connection: close header. The next request therefore comes on a new connection.
                socket->disconnectFromHost();
            });
            // Sockets belong to the server and would otherwise pile up until it is destroyed.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    // Header lines without the final line break, which accept() adds.
    QByteArray m_cachingHeaders;
};

// Result of one fetch().
struct Fetched
{
    // This default is what a timed-out fetch() reports. It differs from NoError and from
    // OperationCanceledError, so a time-out cannot pass for either outcome the tests expect.
    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    QByteArray body;
    bool fromCache = false;
};

// A plain GET, as the QML image loader makes it: no cache attribute of its own.
Fetched fetch(QNetworkAccessManager &manager, const QUrl &url)
{
    // The caller of get() owns the reply. Deleting it on the time-out path also ends a load that
    // is still running.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that has already finished would not signal again, and waiting for it would cost the
    // full 10 s. The wait runs the event loop, which is also what lets the fake server in this
    // thread answer.
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    // A reply without the cache attribute yields an invalid variant, which reads as false, meaning
    // from the network.
    return {reply->error(), reply->readAll(),
            reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()};
}

// Sends every web request of a QML engine to the fake service, keeping path and query,
// so the badge's real favicon address is what the service sees.
class RedirectingFactory final : public QQmlNetworkAccessManagerFactory
{
    class Redirecting final : public QNetworkAccessManager
    {
    public:
        Redirecting(QUrl target, QObject *parent)
            : QNetworkAccessManager(parent)
            , m_target(std::move(target))
        {
        }

    protected:
        // The manager's get() and its sibling calls pass through this virtual method, so the
        // engine cannot load around the redirection.
        QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
        {
            QUrl url = request.url();
            if (url.scheme() != "https"_L1 && url.scheme() != "http"_L1) // the icons' data: URLs
                return QNetworkAccessManager::createRequest(op, request, data);
            url.setScheme(m_target.scheme());
            url.setHost(m_target.host());
            url.setPort(m_target.port());
            // Starts from a copy so that headers and attributes set by the caller are kept.
            QNetworkRequest redirected(request);
            redirected.setUrl(url);
            return QNetworkAccessManager::createRequest(op, redirected, data);
        }

    private:
        QUrl m_target;
    };

public:
    explicit RedirectingFactory(QUrl target)
        : m_target(std::move(target))
    {
    }
    // QML may call this from more than one thread, so it makes a new manager on each call and
    // reads nothing but the const target. The parent owns the result.
    QNetworkAccessManager *create(QObject *parent) override { return new Redirecting(m_target, parent); }

private:
    const QUrl m_target;
};

} // namespace

// Domain guessing, brand marks and the favicon address of the account badge, and the
// disk cache its favicons load through.
class TestLogo final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name and runs them in this order. A slot ending in _data fills
    // a table, and the slot without the suffix then runs once per row.
    void resolvesDomain_data();
    void resolvesDomain();
    void everyTableKeyResolves_data();
    void everyTableKeyResolves();
    void brandSpec_data();
    void brandSpec();
    void brandSpecForTheView();
    void faviconUrl_data();
    void faviconUrl();
    void defaultFaviconServiceIsTheBuiltOne();
    void faviconIsFetchedOnce_data();
    void faviconIsFetchedOnce();
    void trickledFaviconEndsAtItsDeadline();
    void encodedDomainReachesServiceAsOneParameter();
    void installGivesTheEngineTheCache();
    void badgeShowsMarkThenRoundedFavicon();
    void serviceIconsOffMakeNoRequest();
};

// The rows pin down the order of the rules. The service is tried before the issuer, and within one
// text a dotted host or e-mail domain comes before the table of known names. An empty result means
// that no domain was found.
void TestLogo::resolvesDomain_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("domain");

    QTest::newRow("a name containing a key") << u"Google Workspace"_s << QString() << u"google.com"_s;
    QTest::newRow("e-mail issuer when the service gives nothing")
        << u"Work"_s << u"me@corp.example"_s << u"corp.example"_s;
    QTest::newRow("web address with scheme, www and path")
        << u"https://www.example.org/login"_s << QString() << u"example.org"_s;
    QTest::newRow("http scheme") << u"http://portal.example.net"_s << QString() << u"portal.example.net"_s;
    QTest::newRow("nothing at all") << QString() << QString() << QString();
    QTest::newRow("blank service and issuer") << u"   "_s << u"\t"_s << QString();
    QTest::newRow("no key, no dot") << u"Work"_s << u"Corp"_s << QString();
    // The key x is a single letter found inside many names, so it counts only as a word of its
    // own: "X Premium" gives x.com, while "Netflix Family" and "Xero" do not.
    QTest::newRow("x exactly") << u"x"_s << QString() << u"x.com"_s;
    QTest::newRow("X with spaces") << u"  X "_s << QString() << u"x.com"_s;
    QTest::newRow("twitter") << u"Twitter"_s << QString() << u"x.com"_s;
    QTest::newRow("x as a word of its own") << u"X Premium"_s << QString() << u"x.com"_s;
    QTest::newRow("an x inside a word is not X") << u"Netflix Family"_s << QString() << u"netflix.com"_s;
    QTest::newRow("Dropbox is not X") << u"Dropbox Business"_s << QString() << u"dropbox.com"_s;
    QTest::newRow("Xero is not X") << u"Xero"_s << QString() << QString();
    QTest::newRow("gmail") << u"Gmail"_s << QString() << u"google.com"_s;
    QTest::newRow("aws contained") << u"aws console"_s << QString() << u"aws.amazon.com"_s;
    QTest::newRow("exact key beats a contained earlier key") << u"aws"_s << QString() << u"aws.amazon.com"_s;
    QTest::newRow("the service wins over the issuer") << u"GitHub"_s << u"me@corp.example"_s << u"github.com"_s;
    QTest::newRow("issuer used when the service is empty") << QString() << u"Dropbox"_s << u"dropbox.com"_s;
    QTest::newRow("e-mail in the service") << u"alice@mail.example.com"_s << u"GitHub"_s << u"mail.example.com"_s;
    QTest::newRow("last at sign counts") << u"a@b@shop.example"_s << QString() << u"shop.example"_s;
    // "intranet" has no dot and matches no key, so the service yields nothing and the issuer's
    // corp.example is used.
    QTest::newRow("e-mail part without a dot is skipped")
        << u"admin@intranet"_s << u"me@corp.example"_s << u"corp.example"_s;
    QTest::newRow("e-mail part without a dot still matches a key") << u"me@github"_s << QString() << u"github.com"_s;
    QTest::newRow("host lower-cased") << u"Login.Example.COM"_s << QString() << u"login.example.com"_s;
    // Both keys are contained in the text, so their order in the table decides, not their place in
    // the name.
    QTest::newRow("first key in table order wins")
        << u"google github"_s << QString() << u"google.com"_s;
    QTest::newRow("a dotted name is taken as a host before any key")
        << u"google.de"_s << QString() << u"google.de"_s;
}

void TestLogo::resolvesDomain()
{
    QFETCH(QString, service);
    QFETCH(QString, issuer);
    QFETCH(QString, domain);
    const AccountLogo logo;
    QCOMPARE(logo._resolveLogoDomain(service, issuer), domain);
}

// The pairs are written out here instead of being read from the code under test, so a key that is
// changed or dropped there makes a row fail. A new key needs a new pair.
void TestLogo::everyTableKeyResolves_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("domain");
    const QList<std::pair<QString, QString>> table = {
        {u"google"_s, u"google.com"_s},       {u"gmail"_s, u"google.com"_s},
        {u"github"_s, u"github.com"_s},       {u"facebook"_s, u"facebook.com"_s},
        {u"x"_s, u"x.com"_s},                 {u"twitter"_s, u"x.com"_s},
        {u"x.com"_s, u"x.com"_s},             {u"microsoft"_s, u"microsoft.com"_s},
        {u"outlook"_s, u"outlook.com"_s},     {u"office"_s, u"office.com"_s},
        {u"apple"_s, u"apple.com"_s},         {u"amazon"_s, u"amazon.com"_s},
        {u"aws"_s, u"aws.amazon.com"_s},      {u"discord"_s, u"discord.com"_s},
        {u"slack"_s, u"slack.com"_s},         {u"instagram"_s, u"instagram.com"_s},
        {u"linkedin"_s, u"linkedin.com"_s},   {u"dropbox"_s, u"dropbox.com"_s},
        {u"tiktok"_s, u"tiktok.com"_s},       {u"paypal"_s, u"paypal.com"_s},
        {u"reddit"_s, u"reddit.com"_s},       {u"notion"_s, u"notion.so"_s},
        {u"cloudflare"_s, u"cloudflare.com"_s}, {u"spotify"_s, u"spotify.com"_s},
        {u"netflix"_s, u"netflix.com"_s},     {u"airbnb"_s, u"airbnb.com"_s},
        {u"uber"_s, u"uber.com"_s},           {u"yahoo"_s, u"yahoo.com"_s},
        {u"proton"_s, u"proton.me"_s},        {u"binance"_s, u"binance.com"_s},
        {u"coinbase"_s, u"coinbase.com"_s},   {u"telegram"_s, u"telegram.org"_s},
    };
    // The key is also the row name, so a failure says which key broke.
    for (const auto &[key, domain] : table)
        QTest::newRow(qPrintable(key)) << key << domain;
}

// Calls the lookup twice per key. "GITHUB" as the service shows that case is ignored; "Work" with
// the issuer " github " shows that an unknown service falls through and that blanks around the
// issuer do not matter.
void TestLogo::everyTableKeyResolves()
{
    QFETCH(QString, key);
    QFETCH(QString, domain);
    const AccountLogo logo;
    // As typed by a user, and as the issuer behind an unhelpful service name.
    QCOMPARE(logo._resolveLogoDomain(key.toUpper(), QString()), domain);
    QCOMPARE(logo._resolveLogoDomain(u"Work"_s, u" "_s + key + u" "_s), domain);
}

void TestLogo::brandSpec_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<AccountBrandSpec>("expected");

    // A mark is either a label or an icon name. These two helpers leave the other field empty, and
    // brandSpec() compares both, so a mark that sets the two at once fails.
    const auto text = [](QRgb bg, QRgb fg, const QString &label) {
        return AccountBrandSpec{QColor::fromRgba(bg), QColor::fromRgba(fg), label, {}};
    };
    const auto icon = [](QRgb bg, QRgb fg, const QString &name) {
        return AccountBrandSpec{QColor::fromRgba(bg), QColor::fromRgba(fg), {}, name};
    };
    const AccountBrandSpec x = text(0xFF111111, 0xFFFFFFFF, u"X"_s);
    const AccountBrandSpec google = text(0xFFE8F0FE, 0xFF1A73E8, u"G"_s);
    const AccountBrandSpec window = icon(0xFFE8F2FF, 0xFF2563EB, u"window"_s);
    const AccountBrandSpec amazon = text(0xFFFFF1E8, 0xFFEA580C, u"a"_s);

    QTest::newRow("twitter") << u"Twitter"_s << x;
    QTest::newRow("x exactly") << u" x "_s << x;
    QTest::newRow("x.com contained") << u"login x.com"_s << x;
    QTest::newRow("google") << u"Google Workspace"_s << google;
    QTest::newRow("gmail") << u"GMAIL"_s << google;
    QTest::newRow("github") << u"GitHub"_s << icon(0xFFEEF2FF, 0xFF24292F, u"code"_s);
    QTest::newRow("facebook") << u"Facebook"_s << icon(0xFFE7F0FF, 0xFF1877F2, u"facebook"_s);
    QTest::newRow("microsoft") << u"Microsoft 365"_s << window;
    QTest::newRow("outlook") << u"Outlook"_s << window;
    QTest::newRow("office") << u"Office"_s << window;
    QTest::newRow("apple") << u"Apple ID"_s << icon(0xFFEFEFEF, 0xFF111827, u"apple"_s);
    QTest::newRow("amazon") << u"Amazon"_s << amazon;
    QTest::newRow("aws") << u"aws console"_s << amazon;
    QTest::newRow("discord") << u"Discord"_s << icon(0xFFEEF0FF, 0xFF5865F2, u"headset"_s);
    QTest::newRow("slack") << u"Slack"_s << text(0xFFF9E8FF, 0xFF7C3AED, u"S"_s);
    QTest::newRow("instagram") << u"Instagram"_s << icon(0xFFFFE7F1, 0xFFE11D48, u"camera"_s);
    QTest::newRow("linkedin") << u"LinkedIn"_s << text(0xFFE6F4FF, 0xFF0A66C2, u"in"_s);
    QTest::newRow("dropbox") << u"Dropbox"_s << icon(0xFFE6F0FF, 0xFF2563EB, u"box"_s);
    QTest::newRow("tiktok") << u"TikTok"_s << icon(0xFFFFE6EF, 0xFF111111, u"music"_s);
    // Names containing two brands fix the order of the brand rows: "google github" gives the
    // Google mark, but "google twitter" gives X, since that row comes first.
    QTest::newRow("first row wins: google before github") << u"google github"_s << google;
    QTest::newRow("first row wins: twitter before google") << u"google twitter"_s << x;
    // The fallback label for "Xero" is also X, so only the colours tell this row from the brand
    // mark: the tinted primary here, near-black and white there.
    QTest::newRow("a name with the letter x is not X") << u"Xero"_s
        << AccountBrandSpec{tint(kPrimary), kPrimary, u"X"_s, {}};
    QTest::newRow("other name: first character upper-cased")
        << u"  work vpn"_s << AccountBrandSpec{tint(kPrimary), kPrimary, u"W"_s, {}};
    // This emoji takes two UTF-16 units, so taking just the first QChar would leave half a
    // character.
    QTest::newRow("other name: a whole emoji")
        << u"\U0001F511 keys"_s << AccountBrandSpec{tint(kPrimary), kPrimary, u"\U0001F511"_s, {}};
    // With no character to show, the fallback switches from a label to an icon.
    QTest::newRow("empty name: lock") << QString() << AccountBrandSpec{tint(kPrimary), kPrimary, {}, u"lock"_s};
    QTest::newRow("blank name: lock") << u" \t "_s << AccountBrandSpec{tint(kPrimary), kPrimary, {}, u"lock"_s};
}

void TestLogo::brandSpec()
{
    QFETCH(QString, service);
    QFETCH(AccountBrandSpec, expected);
    const AccountBrandSpec spec = AccountBrandSpec::fromService(service, kPrimary);
    // Compared as 8-bit values because QColor's own equality looks at 16-bit channels. An alpha
    // set as 0.12 is stored as 7864 and one set as 31 is stored as 7967, yet both read back as 31.
    QCOMPARE(spec.background.rgba(), expected.background.rgba());
    QCOMPARE(spec.foreground.rgba(), expected.foreground.rgba());
    QCOMPARE(spec.label, expected.label);
    QCOMPARE(spec.icon, expected.icon);
}

// Covers the form handed to QML, a map with the keys background, foreground, label and icon, for
// one fallback and one brand.
void TestLogo::brandSpecForTheView()
{
    const AccountLogo logo;
    const QVariantMap spec = logo.brandSpec(QString(), kPrimary);
    QCOMPARE(spec.value(u"background"_s).value<QColor>().rgba(), tint(kPrimary).rgba());
    QCOMPARE(spec.value(u"background"_s).value<QColor>().alpha(), 31); // 12 % of 255
    QCOMPARE(spec.value(u"foreground"_s).value<QColor>(), kPrimary);
    QCOMPARE(spec.value(u"label"_s).toString(), QString());
    QCOMPARE(spec.value(u"icon"_s).toString(), u"lock"_s);
    QCOMPARE(logo.brandSpec(u"LinkedIn"_s, kPrimary).value(u"label"_s).toString(), u"in"_s);
}

// The domain may hold any text a user typed, so it must be percent-encoded to stay one parameter
// value. & becomes %26, = becomes %3D and # becomes %23; ü becomes its two UTF-8 bytes, %C3%BC. An
// empty domain gives an empty address, which leaves the image without a source.
void TestLogo::faviconUrl_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("url");

    QTest::newRow("plain domain") << u"corp.example"_s
                                  << u"https://www.google.com/s2/favicons?sz=128&domain_url=corp.example"_s;
    QTest::newRow("ampersand cannot add a parameter")
        << u"a.com&evil=1"_s << u"https://www.google.com/s2/favicons?sz=128&domain_url=a.com%26evil%3D1"_s;
    QTest::newRow("hash and space cannot cut the address")
        << u"a b#c"_s << u"https://www.google.com/s2/favicons?sz=128&domain_url=a%20b%23c"_s;
    QTest::newRow("non-ASCII as UTF-8") << u"bücher.example"_s
                                        << u"https://www.google.com/s2/favicons?sz=128&domain_url=b%C3%BCcher.example"_s;
    QTest::newRow("no domain, no address") << QString() << QString();
}

void TestLogo::faviconUrl()
{
    QFETCH(QString, domain);
    QFETCH(QString, url);
    // The base is passed in, so the rows depend neither on the environment variable nor on the
    // build setting.
    const AccountLogo logo(u"https://www.google.com/"_s);
    QCOMPARE(logo._faviconUrl(domain), url);
}

void TestLogo::defaultFaviconServiceIsTheBuiltOne()
{
    // Tests run with CORVANTIX_FAVICON_BASE pointing at a dead port; this one checks the build setting.
    const QByteArray saved = qgetenv("CORVANTIX_FAVICON_BASE");
    qunsetenv("CORVANTIX_FAVICON_BASE");
    // A failing QCOMPARE returns from the function, so the variable is put back by a guard and
    // later tests still find it. The guard refers to saved, which is declared first and so
    // outlives it.
    const auto restore = qScopeGuard([&] { qputenv("CORVANTIX_FAVICON_BASE", saved); });
    const AccountLogo logo;
    QCOMPARE(logo._faviconUrl(u"github.com"_s),
             QString::fromUtf8(AppConfig::faviconServiceBase) + u"s2/favicons?sz=128&domain_url=github.com"_s);
}

void TestLogo::faviconIsFetchedOnce_data()
{
    QTest::addColumn<QByteArray>("cachingHeaders");
    QTest::newRow("fresh for a day") << QByteArray("Cache-Control: max-age=86400");
    // Expired an hour ago when it arrived: kept anyway, so it is not asked for again.
    const QByteArray anHourAgo =
        QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(-3600), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s).toLatin1();
    // HTTP dates use English day and month names, hence the C locale above. The date is computed
    // at run time so that it lies in the past whenever the test runs.
    QTest::newRow("already expired") << "Expires: " + anHourAgo;
    // A header that says nothing about caching. An empty text would not do: it would leave a blank
    // line in the answer and end the headers before Content-Length.
    QTest::newRow("no caching headers") << QByteArray("X-Served-By: fake");
}

// Two separate signs must agree for a cached load: the reply's own attribute and the unchanged
// number of requests at the service.
void TestLogo::faviconIsFetchedOnce()
{
    QFETCH(QByteArray, cachingHeaders);
    FakeFaviconService service(cachingHeaders);
    QVERIFY(service.listening());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cacheFolder = folder.filePath(u"favicons"_s);
    // The address contains the service's port and the cache finds entries by full address, so the
    // same service has to stay up for both runs.
    const QUrl url(AccountLogo(service.base())._faviconUrl(u"github.com"_s));

    {
        // This block is the first run of the program. Leaving it destroys the manager and then the
        // factory, so what answers afterwards can only come from the folder on disk.
        FaviconCache factory(cacheFolder);
        // Created without a parent, which leaves the unique_ptr as the only owner.
        std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));
        const Fetched first = fetch(*manager, url);
        QCOMPARE(first.error, QNetworkReply::NoError);
        QCOMPARE(first.body, service.png);
        QVERIFY(!first.fromCache);

        const Fetched second = fetch(*manager, url);
        QCOMPARE(second.error, QNetworkReply::NoError);
        QCOMPARE(second.body, service.png);
        QVERIFY(second.fromCache);
        QCOMPARE(service.targets.size(), 1);
    }

    // The next run of the program: a new factory and manager over the same folder.
    FaviconCache nextRun(cacheFolder);
    std::unique_ptr<QNetworkAccessManager> manager(nextRun.create(nullptr));
    const Fetched again = fetch(*manager, url);
    QCOMPARE(again.error, QNetworkReply::NoError);
    QCOMPARE(again.body, service.png);
    QVERIFY(again.fromCache);
    QCOMPARE(service.targets.size(), 1);

    // Another favicon is still fetched.
    QCOMPARE(fetch(*manager, QUrl(AccountLogo(service.base())._faviconUrl(u"corp.example"_s))).body, service.png);
    // The count goes from 1 to 2, which also shows that the service was still reachable and that
    // the earlier hits did not come from a dead connection.
    QCOMPARE(service.targets.size(), 2);
}

void TestLogo::trickledFaviconEndsAtItsDeadline()
{
    // One byte a second never trips the time-out of a silent answer; the 40 bytes
    // would take 40 s. The deadline ends the load.
    const QByteArray body(40, 'x');
    TrickleServer slow(TrickleServer::okHead(body.size(), "image/png"), body);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // At 1.5 s only a byte or two of the 40 have arrived, and fetch() itself would give up only
    // after 10 s.
    FaviconCache factory(folder.filePath(u"favicons"_s), std::chrono::milliseconds(1500));
    std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));

    const Fetched fetched = fetch(*manager, QUrl(slow.baseUrl() + u"s2/favicons?sz=128&domain_url=github.com"_s));
    // The code of an aborted load. Had fetch() run out of patience instead, the error would be
    // UnknownNetworkError.
    QCOMPARE(fetched.error, QNetworkReply::OperationCanceledError);
    // The aborted load is not tried again.
    QCOMPARE(slow.requests(), 1);
}

void TestLogo::encodedDomainReachesServiceAsOneParameter()
{
    FakeFaviconService service("Cache-Control: max-age=86400");
    QVERIFY(service.listening());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    FaviconCache factory(folder.filePath(u"favicons"_s));
    std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));

    const AccountLogo logo(service.base());
    // The text has a dot, so it is taken as a host unchanged, & and = included. Encoding it is
    // left to _faviconUrl().
    const QString domain = logo._resolveLogoDomain(u"evil.com&x=1"_s, QString());
    QCOMPARE(domain, u"evil.com&x=1"_s);
    QCOMPARE(fetch(*manager, QUrl(logo._faviconUrl(domain))).error, QNetworkReply::NoError);

    QCOMPARE(service.targets.size(), 1);
    // The recorded target is a path with a query and no host, which QUrl parses as a relative
    // address.
    const QUrl seen(QString::fromLatin1(service.targets.first()));
    QCOMPARE(seen.path(), u"/s2/favicons"_s);
    const QUrlQuery query(seen);
    // Comparing the whole list also proves that there is no third parameter. Without the encoding,
    // x=1 would show up as one.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded),
             (QList<std::pair<QString, QString>>{{u"sz"_s, u"128"_s}, {u"domain_url"_s, u"evil.com&x=1"_s}}));
}

void TestLogo::installGivesTheEngineTheCache()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cacheFolder = folder.filePath(u"favicons"_s);
    // On the heap so that the test can choose the moment the engine is destroyed.
    auto engine = std::make_unique<QQmlEngine>();
    FaviconCache::install(*engine, cacheFolder);

    const auto *factory = dynamic_cast<const FaviconCache *>(engine->networkAccessManagerFactory());
    QVERIFY(factory);
    QCOMPARE(factory->cacheFolder(), cacheFolder);
    // Asking the engine for its manager makes it call the installed factory, so this looks at a
    // manager the engine really uses.
    const auto *cache = qobject_cast<QNetworkDiskCache *>(engine->networkAccessManager()->cache());
    QVERIFY(cache);
    // QNetworkDiskCache reports its folder with a trailing slash, so both paths are normalised
    // before the comparison.
    QCOMPARE(QDir(cache->cacheDirectory()).absolutePath(), QDir(cacheFolder).absolutePath());
    // The factory goes with the engine (the leak checker of the sanitizer build sees it).
    engine.reset();
}

void TestLogo::badgeShowsMarkThenRoundedFavicon()
{
    FakeFaviconService service("Cache-Control: max-age=86400");
    QVERIFY(service.listening());
    // The redirection keeps the query, so the request for the fourth badge contains this text and
    // gets a 404.
    service.missing = "broken.example";
    // The engine does not own this factory. It is declared before the view so that it outlives the
    // engine, and the same goes for the theme objects.
    RedirectingFactory network{QUrl(service.base())};
    MemoryPreferenceStore preferences;
    ThemeProvider provider(preferences);
    ThemeBridge theme(provider, [] { return false; });
    ThemeBridge::registerForQml(&theme);
    const QColor primary = theme.colors().primary;

    QQuickView view;
    view.engine()->addImportPath(u"qrc:/qt/qml"_s);
    // Must be set before the engine first needs a network manager, which is why it comes before
    // the component is created.
    view.engine()->setNetworkAccessManagerFactory(&network);
    view.setColor(Qt::white);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    // Four cases: no data at all, a two-letter mark with an undefined issuer, a badge of a size
    // other than the default that loads a favicon, and one whose favicon fails. The URL passed
    // with the text is the base against which the inline QML resolves names.
    component.setData(R"(
        import QtQuick
        import Corvantix.App
        Item {
            width: 300; height: 100
            AccountLogoBadge { objectName: "empty"; x: 0 }
            AccountLogoBadge { objectName: "linkedin"; x: 50; service: "LinkedIn"; issuer: undefined }
            AccountLogoBadge { objectName: "work"; x: 100; service: "Work"; issuer: "me@corp.example"; size: 48; glyphSize: 24 }
            AccountLogoBadge { objectName: "broken"; x: 200; service: "Broken"; issuer: "it@broken.example" }
        }
    )", QUrl(u"qrc:/qt/qml/Corvantix/App/tst_logo.qml"_s));
    // Declared after the view and the component, so it is destroyed before them on an early return
    // as well.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    view.setContent(component.url(), &component, root.get());
    view.resize(300, 100);
    view.show();

    const auto badge = [&](const char *name) { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); };
    // The badges use the same object names for their parts, so a part is looked up inside one
    // badge and not from the root.
    const auto part = [&](const char *name, const char *partName) {
        return badge(name)->findChild<QQuickItem *>(QString::fromLatin1(partName));
    };
    // part() uses the badge pointer unchecked, so a missing badge is reported here first.
    for (const char *name : {"empty", "linkedin", "work", "broken"})
        QVERIFY2(badge(name), name);

    // No domain: the lock on the primary tint, and nothing is fetched.
    QCOMPARE(badge("empty")->property("color").value<QColor>().rgba(), tint(primary).rgba());
    // This badge sets no size, so the default of 44 applies: 0.28 × 44 = 12.32. The default glyph
    // size of 22 shows in the icon below.
    QCOMPARE(badge("empty")->property("radius").toReal(), 0.28 * 44);
    QVERIFY(part("empty", "logoIconMark")->isVisible());
    QCOMPARE(part("empty", "logoIconMark")->property("name").toString(), u"lock"_s);
    QCOMPARE(part("empty", "logoIconMark")->property("size").toReal(), 22.0);
    QVERIFY(!part("empty", "logoTextMark")->isVisible());
    QVERIFY(part("empty", "logoFavicon")->property("source").toUrl().isEmpty());

    // A two-letter mark is drawn tighter; heaviest weight at 0.84 of the glyph size.
    const QQuickItem *in = part("linkedin", "logoTextMark");
    QCOMPARE(in->property("text").toString(), u"in"_s);
    const QFont font = in->property("font").value<QFont>();
    // The expected spacing is -0.6 px. In steps of 1/64 that is stored as -38/64 = -0.59375, which
    // is off by 0.00625 and within the tolerance of 0.0156.
    QVERIFY(qAbs(font.letterSpacing() + 0.6) < 1.0 / 64); // kept in 1/64 px
    QCOMPARE(font.weight(), QFont::Black);
    // 0.84 × 22 = 18.48, rounded to 18 pixels.
    QCOMPARE(font.pixelSize(), qRound(0.84 * 22));
    QCOMPARE(part("work", "logoTextMark")->property("font").value<QFont>().letterSpacing(), 0.0);

    // Favicon from the issuer's domain replaces the mark once it is drawn.
    QCOMPARE(part("work", "logoTextMark")->property("text").toString(), u"W"_s);
    // The favicon loads asynchronously, so the property is polled while the event loop serves both
    // the badge and the fake service.
    QTRY_VERIFY(badge("work")->property("showsFavicon").toBool());
    QVERIFY(!part("work", "logoTextMark")->isVisible());
    QVERIFY(part("work", "logoRoundedFavicon")->isVisible());
    QVERIFY(service.targets.contains("/s2/favicons?sz=128&domain_url=corp.example"));

    // Drawn inside the 0.16 x size margin with rounded corners: the favicon's corner
    // shows the tile, its middle and its edges the favicon.
    QTRY_VERIFY(!view.grabWindow().isNull());
    QImage shot;
    // The comma expression takes a new picture on each poll and then tests it, since the favicon
    // may reach the screen a frame after showsFavicon turns true. The badge starts at x = 100 and
    // is 48 wide, so its centre is at (124, 24).
    QTRY_VERIFY((shot = view.grabWindow(), QColor(shot.pixel(100 + 24, 24)) == QColor(Qt::red)));
    // 0.16 × 48 = 7.68, rounded to 8. The checks below read (124, 9) just inside the top edge,
    // (106, 24) in the left margin and (108, 8) at the rounded corner.
    const int margin = qRound(0.16 * 48);
    QCOMPARE(QColor(shot.pixel(100 + 24, margin + 1)), QColor(Qt::red));
    QVERIFY(QColor(shot.pixel(100 + margin - 2, 24)) != QColor(Qt::red));
    const QColor corner = shot.pixel(100 + margin, margin);
    // Pure red has a green value of 0, so more than 150 means that the pale tile shows, with room
    // for some blending along the curve.
    QVERIFY2(corner.green() > 150, qPrintable(corner.name()));

    // A favicon the service cannot give keeps the mark.
    QTRY_COMPARE(part("broken", "logoFavicon")->property("status").toInt(), 3); // Image.Error
    // Checked only after the load has failed. While it is still running the mark is visible too,
    // so an earlier check would prove nothing.
    QVERIFY(part("broken", "logoTextMark")->isVisible());
    QCOMPARE(part("broken", "logoTextMark")->property("text").toString(), u"B"_s);
    QVERIFY(!part("broken", "logoRoundedFavicon")->isVisible());
    QVERIFY(!badge("broken")->property("showsFavicon").toBool());

    // Renaming the account changes the mark and the favicon together.
    badge("work")->setProperty("service", u"GitHub"_s);
    // Bindings update at once, so the new mark needs no polling; only the favicon does. GitHub
    // resolves to github.com by itself, and the issuer's corp.example is no longer used.
    QCOMPARE(part("work", "logoIconMark")->property("name").toString(), u"code"_s);
    // Waits for the new request first, because showsFavicon was already true for the previous
    // favicon.
    QTRY_VERIFY(service.targets.contains("/s2/favicons?sz=128&domain_url=github.com"));
    QTRY_VERIFY(badge("work")->property("showsFavicon").toBool());
    QVERIFY(!part("work", "logoIconMark")->isVisible());

    // The badges go first, so none is alive when the registration is cleared. Clearing it is
    // needed because theme is a local object that dies at the end of this function.
    root.reset();
    ThemeBridge::registerForQml(nullptr);
}

// With service icons turned off the badges keep their marks and ask nothing of
// the network; turned on again, they load.
void TestLogo::serviceIconsOffMakeNoRequest()
{
    FakeFaviconService service("Cache-Control: max-age=86400");
    QVERIFY(service.listening());
    RedirectingFactory network{QUrl(service.base())};
    MemoryPreferenceStore preferences;
    // Stored before loadPreferences() reads it, so the setting is off before a badge exists. The
    // previous test never loads preferences and still gets favicons, so loading is on by default.
    preferences.setBool(u"load_service_icons"_s, false);
    ThemeProvider provider(preferences);
    provider.loadPreferences();
    ThemeBridge theme(provider, [] { return false; });
    ThemeBridge::registerForQml(&theme);

    QQuickView view;
    view.engine()->addImportPath(u"qrc:/qt/qml"_s);
    view.engine()->setNetworkAccessManagerFactory(&network);
    QQmlComponent component(view.engine());
    component.setData(R"(
        import QtQuick
        import Corvantix.App
        Item {
            width: 100; height: 100
            AccountLogoBadge { objectName: "work"; service: "Work"; issuer: "me@corp.example" }
        }
    )", QUrl(u"qrc:/qt/qml/Corvantix/App/tst_logo_off.qml"_s));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    view.setContent(component.url(), &component, root.get());
    view.show();
    // Once the window is exposed, a missing request cannot be put down to a badge that was never
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    auto *badge = root->findChild<QQuickItem *>(u"work"_s);
    QVERIFY(badge);
    const auto part = [&](const char *name) { return badge->findChild<QQuickItem *>(QString::fromLatin1(name)); };
    QVERIFY(part("logoFavicon")->property("source").toUrl().isEmpty());
    // The absence of a request cannot be polled for, so the event loop runs for 200 ms to let a
    // stray one arrive.
    QTest::qWait(200);
    QVERIFY(service.targets.isEmpty());
    QVERIFY(part("logoTextMark")->isVisible());

    // The existing badge has to react to the change without being created again. The setter also
    // writes the choice to the store, where a value that was never written would compare as an
    // empty optional.
    provider.setLoadServiceIcons(true);
    QCOMPARE(preferences.getBool(u"load_service_icons"_s), std::optional<bool>(true));
    QTRY_VERIFY(badge->property("showsFavicon").toBool());
    QVERIFY(service.targets.contains("/s2/favicons?sz=128&domain_url=corp.example"));

    root.reset();
    ThemeBridge::registerForQml(nullptr);
}

// Creates the application object that windows and the event loop need, then runs the slots. The
// moc include below is required because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_MAIN(TestLogo)
#include "tst_logo.moc"
