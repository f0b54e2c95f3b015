/*
 * Keeps the current one-time code and its remaining seconds up to date for display. A one-second
 * timer asks the OTP service for both, and a change in either is signalled. Hiding affects only
 * the displayed text; the code goes on being refreshed underneath.
 */
#include "screens/showqr/showqrcode.h"

#include "models/codeformat.h"
#include "platform/clipboard.h"
#include "screens/showqr/showqrnotice.h"
#include "services/otpservice.h"

ShowQrCode::ShowQrCode(OTPService &otp, Clipboard &clipboard, Messenger &messenger, QString base32Secret,
                       OtpParameters parameters, QObject *parent)
    : QObject(parent)
    , m_otp(otp)
    , m_clipboard(clipboard)
    , m_messenger(messenger)
    , m_base32Secret(std::move(base32Secret))
    , m_parameters(parameters)
{
    // Fills in the code right away; the timer's first tick comes only after a second.
    refreshCode();
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &ShowQrCode::refreshCode);
    m_ticker.start();
}

QString ShowQrCode::codeText() const
{
    return m_codeHidden ? CodeFormat::masked(m_parameters.digits) : CodeFormat::grouped(m_code);
}

QString ShowQrCode::codeToggleTooltip() const
{
    return m_codeHidden ? QStringLiteral("Show OTP") : QStringLiteral("Hide OTP");
}

QString ShowQrCode::secondsText() const
{
    return QString::number(m_secondsRemaining) + QLatin1Char('s');
}

void ShowQrCode::refreshCode()
{
    const QString code = m_otp.generate(m_base32Secret, m_parameters).text;
    const int seconds = m_otp.secondsRemaining(m_parameters);
    // The seconds are compared as well, since the countdown moves while the code stays the same.
    if (code == m_code && seconds == m_secondsRemaining)
        return;
    m_code = code;
    m_secondsRemaining = seconds;
    Q_EMIT codeChanged();
}

void ShowQrCode::toggleCodeHidden()
{
    m_codeHidden = !m_codeHidden;
    Q_EMIT codeChanged();
}

void ShowQrCode::copyOtp()
{
    // The code is not behind the PIN: it can be copied while hidden.
    QString code = m_code;
    // Removes any spaces from the local copy, leaving m_code as generated.
    code.remove(QLatin1Char(' '));
    m_clipboard.setText(code);
    showQrNotice(m_messenger, QStringLiteral("OTP copied to clipboard"));
}
