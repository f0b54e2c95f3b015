#include "screens/showqr/showqrcontroller.h"

#include "lock/applockservice.h"
#include "models/base32secret.h"

#include "platform/clipboard.h"
#include "platform/dialoghost.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "screens/showqr/qrimageprovider.h"
#include "services/otpservice.h"

#include <QPointer>

namespace {

constexpr int messageMs = 2000;

bool isAsciiAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The UTF-8 bytes of `text`, each kept when `keep` says so, else %XX in upper-case hex.
template<class Keep>
QString percentEncode(const QString &text, Keep keep, bool spaceAsPlus)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (isAsciiAlnum(c) || keep(c)) {
            out.append(QLatin1Char(c));
        } else if (spaceAsPlus && c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[byte >> 4]));
            out.append(QLatin1Char(hex[byte & 0xF]));
        }
    }
    return out;
}

// "name=value", or the bare name when the value is empty.
QString queryParameter(const QString &name, const QString &value)
{
    if (value.isEmpty())
        return name;
    return name + QLatin1Char('=') + ShowQrController::encodeQueryComponent(value);
}

} // namespace

ShowQrController::ShowQrController(const UiContext &ctx, OTPService &otp, QString base32Secret,
                                   QString storedSecret, QString service, std::optional<QString> issuer,
                                   std::optional<QString> accountLabel, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_otp(otp)
    , m_base32Secret(Base32Secret::alphabetOnly(base32Secret))
    , m_advancedSecret(storedSecret.trimmed())
    , m_service(std::move(service))
    , m_issuer(std::move(issuer))
    , m_accountLabel(std::move(accountLabel))
{
    // The app PIN only: the system's verification is not offered here.
    m_authenticate = [lock = &ctx.lock, self = QPointer<QObject>(this)]() -> QCoro::Task<bool> {
        return lock->authenticateWithPinOnly(self);
    };
    refreshCode();
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &ShowQrController::refreshCode);
    m_ticker.start();
}

ShowQrController::~ShowQrController() = default;

void ShowQrController::setAuthenticator(Authenticator authenticator)
{
    m_authenticate = std::move(authenticator);
}

// ---- derived values ----

bool ShowQrController::_hasAdvancedSecret() const
{
    return !m_advancedSecret.isEmpty() && m_advancedSecret != m_base32Secret;
}

QString ShowQrController::issuerText() const
{
    const QString issuer = m_issuer.value_or(QString()).trimmed();
    return issuer.isEmpty() ? m_service.trimmed() : issuer;
}

QString ShowQrController::labelText() const
{
    const QString label = m_accountLabel.value_or(QString()).trimmed();
    const QString base = label.isEmpty() ? m_service : label;
    const QString issuer = issuerText();
    return issuer.isEmpty() ? base : issuer + QLatin1Char(':') + base;
}

QString ShowQrController::subtitle() const
{
    const QString label = m_accountLabel.value_or(QString()).trimmed();
    if (!label.isEmpty()) {
        const QString kind = label.contains(u'@') ? QStringLiteral("Email") : QStringLiteral("Account");
        return kind + QStringLiteral(": ") + label;
    }
    return m_issuer.value_or(QStringLiteral("Authenticator setup"));
}

// otpauth://totp/Acme%20Corp%3Ajohn%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Acme+Corp
QString ShowQrController::otpauthUri() const
{
    return QStringLiteral("otpauth://totp/") + encodeUriComponent(labelText()) + QLatin1Char('?')
        + queryParameter(QStringLiteral("secret"), m_base32Secret) + QLatin1Char('&')
        + queryParameter(QStringLiteral("issuer"), issuerText());
}

QString ShowQrController::encodeUriComponent(const QString &text)
{
    return percentEncode(text, [](char c) { return QByteArrayView("-_.!~*'()").contains(c); }, false);
}

QString ShowQrController::encodeQueryComponent(const QString &text)
{
    return percentEncode(text, [](char c) { return QByteArrayView("-._~").contains(c); }, true);
}

QString ShowQrController::_maskedSecret(const QString &secret)
{
    if (secret.isEmpty())
        return QStringLiteral("**** ****");
    const auto groups = std::clamp<qsizetype>((secret.size() + 3) / 4, 2, 4);
    QStringList parts;
    for (qsizetype i = 0; i < groups; ++i)
        parts.append(QStringLiteral("****"));
    return parts.join(QLatin1Char(' '));
}

QString ShowQrController::_formatSecret(const QString &text)
{
    QStringList groups;
    for (qsizetype i = 0; i < text.size(); i += 4)
        groups.append(text.mid(i, 4));
    return groups.join(QLatin1Char(' '));
}

// ---- what the page draws ----

QString ShowQrController::codeText() const
{
    if (m_codeHidden)
        return QStringLiteral("*** ***");
    if (m_code.size() == 6)
        return m_code.left(3) + QLatin1Char(' ') + m_code.mid(3);
    return m_code;
}

QString ShowQrController::codeToggleTooltip() const
{
    return m_codeHidden ? QStringLiteral("Show OTP") : QStringLiteral("Hide OTP");
}

QString ShowQrController::secondsText() const
{
    return QString::number(m_secondsRemaining) + QLatin1Char('s');
}

QString ShowQrController::qrSource() const
{
    // Before the reveal only a blurred image is ever made.
    return QrImageProvider::sourceFor(otpauthUri(), !m_revealed);
}

QString ShowQrController::secretToggleTooltip() const
{
    return m_revealed ? QStringLiteral("Hide secret") : QStringLiteral("Reveal secret");
}

QString ShowQrController::formattedSecret() const
{
    return m_revealed ? _formatSecret(m_base32Secret) : QString();
}

QString ShowQrController::advancedButtonText() const
{
    return m_advancedShown ? QStringLiteral("Hide advanced Base64") : QStringLiteral("Advanced Base64");
}

QString ShowQrController::advancedSecret() const
{
    return m_revealed && m_advancedShown ? m_advancedSecret : QString();
}

// ---- actions ----

void ShowQrController::refreshCode()
{
    const QString code = m_otp.generateOTP(m_base32Secret);
    const int seconds = m_otp.secondsRemaining();
    if (code == m_code && seconds == m_secondsRemaining)
        return;
    m_code = code;
    m_secondsRemaining = seconds;
    Q_EMIT codeChanged();
}

void ShowQrController::reveal()
{
    if (m_revealed || m_revealing)
        return;
    QCoro::connect(_revealSensitiveInfo(), this, [](bool) {});
}

QCoro::Task<bool> ShowQrController::_revealSensitiveInfo()
{
    if (m_revealed)
        co_return true;
    if (m_revealing)
        co_return false;

    QPointer<ShowQrController> self(this);
    m_revealing = true;
    Q_EMIT revealingChanged();
    // A copy: the authenticator may be replaced while its check is running.
    const Authenticator authenticate = m_authenticate;
    const bool allowed = co_await authenticate();
    if (!self)
        co_return false;
    m_revealing = false;
    Q_EMIT revealingChanged();

    if (!allowed) {
        showMessage(QStringLiteral("PIN required to show QR code and secret key."));
        co_return false;
    }
    setRevealed(true);
    co_return true;
}

void ShowQrController::hideSensitive()
{
    setRevealed(false);
    setAdvancedShown(false);
}

void ShowQrController::toggleAdvanced()
{
    if (m_revealing)
        return;
    QCoro::connect(_toggleAdvancedSecret(), this, [] {});
}

QCoro::Task<> ShowQrController::_toggleAdvancedSecret()
{
    if (!m_revealed) {
        QPointer<ShowQrController> self(this);
        const bool revealed = co_await _revealSensitiveInfo();
        if (!self || !revealed)
            co_return;
    }
    setAdvancedShown(!m_advancedShown);
}

void ShowQrController::toggleCodeHidden()
{
    m_codeHidden = !m_codeHidden;
    Q_EMIT codeChanged();
}

void ShowQrController::copyOtp()
{
    // The code is not behind the PIN: it can be copied while hidden.
    QString code = m_code;
    code.remove(QLatin1Char(' '));
    m_ctx.clipboard.setText(code);
    showMessage(QStringLiteral("OTP copied to clipboard"));
}

void ShowQrController::copySecret()
{
    if (!m_revealed)
        return;
    m_ctx.clipboard.setText(m_base32Secret);
    showMessage(QStringLiteral("Base32 secret copied to clipboard"));
}

void ShowQrController::copyAdvancedSecret()
{
    if (!m_revealed || !_hasAdvancedSecret())
        return;
    m_ctx.clipboard.setText(m_advancedSecret);
    showMessage(QStringLiteral("Advanced Base64 copied to clipboard"));
}

void ShowQrController::showHelp()
{
    QCoro::connect(m_ctx.dialogs.open(Ui::DialogKind::SecretHelp, {}), this,
                   [](const QVariant &) {});
}

void ShowQrController::close()
{
    m_ticker.stop();
    m_ctx.navigator.pop();
}

void ShowQrController::setRevealed(bool revealed)
{
    if (m_revealed == revealed)
        return;
    m_revealed = revealed;
    Q_EMIT revealedChanged();
    // The advanced value is drawn only while revealed.
    Q_EMIT advancedShownChanged();
}

void ShowQrController::setAdvancedShown(bool shown)
{
    if (m_advancedShown == shown)
        return;
    m_advancedShown = shown;
    Q_EMIT advancedShownChanged();
}

void ShowQrController::showMessage(const QString &text)
{
    Message message = Message::neutral(text);
    message.durationMs = messageMs;
    m_ctx.messenger.show(std::move(message));
}
