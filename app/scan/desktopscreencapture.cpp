#include "scan/desktopscreencapture.h"

#include "platform/logging.h"

#include <QCoro/QCoroDBus>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString kPortalService = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kRequestInterface = u"org.freedesktop.portal.Request"_s;
// A user who never answers the portal's question does not keep the page waiting forever.
constexpr std::chrono::minutes kPortalAnswerTime(2);

QString unsupportedText()
{
    return u"Reading the screen is not supported on this desktop. Save the QR code as an image and use From Image… "
           u"instead."_s;
}

QString failedText()
{
    return u"The screen could not be read."_s;
}

ScreenShots grabX11Screens()
{
    ScreenShots shots;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QImage image = screen->grabWindow(0).toImage();
        if (!image.isNull())
            shots.images.append(image);
    }
    if (shots.images.isEmpty())
        shots.refusal = failedText();
    return shots;
}

// Receives the portal request's one Response(u response, a{sv} results) signal.
class PortalResponse final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    uint response = 2;   // "ended some other way" until the portal answers
    QVariantMap results;

public Q_SLOTS:
    void take(uint code, const QVariantMap &values)
    {
        response = code;
        results = values;
        Q_EMIT answered();
    }

Q_SIGNALS:
    void answered();
};

// The portal's reply:
//   Screenshot("", {handle_token: "cvx1234", interactive: false}) -> request path;
//   Response(0, {uri: "file:///home/me/Pictures/Screenshot.png"}) on that path.
QCoro::Task<ScreenShots> grabThroughPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return ScreenShots{{}, unsupportedText()};

    // The request's path is known before the call, so the answer cannot arrive
    // before we listen for it.
    const QString token = u"cvx"_s + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString requestPath = kPortalPath + u"/request/"_s + sender + u'/' + token;

    PortalResponse response;
    bus.connect(kPortalService, requestPath, kRequestInterface, u"Response"_s, &response,
                SLOT(take(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       u"org.freedesktop.portal.Screenshot"_s, u"Screenshot"_s);
    call << QString() << QVariantMap{{u"handle_token"_s, token}, {u"interactive"_s, false}};
    const QDBusMessage reply = co_await bus.asyncCall(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcApp).noquote() << "Screen portal refused:" << reply.errorName();
        bus.disconnect(kPortalService, requestPath, kRequestInterface, u"Response"_s, &response,
                       SLOT(take(uint, QVariantMap)));
        co_return ScreenShots{{}, unsupportedText()};
    }

    const auto answered = co_await qCoro(&response, &PortalResponse::answered, kPortalAnswerTime);
    bus.disconnect(kPortalService, requestPath, kRequestInterface, u"Response"_s, &response,
                   SLOT(take(uint, QVariantMap)));
    if (!answered || response.response != 0)
        co_return ScreenShots{{}, failedText()};

    const QString file = QUrl(response.results.value(u"uri"_s).toString()).toLocalFile();
    QImage image(file);
    // The portal saved the picture among the user's files; it may show a secret.
    if (!file.isEmpty())
        QFile::remove(file);
    if (image.isNull())
        co_return ScreenShots{{}, failedText()};
    co_return ScreenShots{{image}, {}};
}

} // namespace

QCoro::Task<ScreenShots> DesktopScreenCapture::grabScreens()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb")
        co_return grabX11Screens();
    if (platform.startsWith(u"wayland"))
        co_return co_await grabThroughPortal();
    co_return ScreenShots{{}, unsupportedText()};
}

#include "desktopscreencapture.moc"
