#pragma once

#include "models/otpparameters.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Clipboard;
class Messenger;
class OTPService;

// The live code badge of the show-QR page: the code, the seconds left and the
// hide toggle. The code is not behind the PIN.
class ShowQrCode final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the show-QR controller")
    Q_DISABLE_COPY_MOVE(ShowQrCode)

    Q_PROPERTY(QString codeText READ codeText NOTIFY codeChanged)
    Q_PROPERTY(bool codeHidden READ codeHidden NOTIFY codeChanged)
    Q_PROPERTY(QString codeToggleTooltip READ codeToggleTooltip NOTIFY codeChanged)
    Q_PROPERTY(int secondsRemaining READ secondsRemaining NOTIFY codeChanged)
    Q_PROPERTY(QString secondsText READ secondsText NOTIFY codeChanged)
    Q_PROPERTY(bool codeUrgent READ codeUrgent NOTIFY codeChanged)
    Q_PROPERTY(bool counterBased READ counterBased CONSTANT)
    Q_PROPERTY(QString kindText READ kindText CONSTANT)

public:
    // Reads the first code and ticks every second from then on.
    ShowQrCode(OTPService &otp, Clipboard &clipboard, Messenger &messenger, QString base32Secret,
               OtpParameters parameters = {}, QObject *parent = nullptr);

    [[nodiscard]] QString codeText() const;
    [[nodiscard]] bool codeHidden() const { return m_codeHidden; }
    [[nodiscard]] QString codeToggleTooltip() const;
    [[nodiscard]] int secondsRemaining() const { return m_secondsRemaining; }
    [[nodiscard]] QString secondsText() const;
    [[nodiscard]] bool codeUrgent() const { return !counterBased() && m_secondsRemaining < 6; }
    // A counter-based code does not run out: no countdown.
    [[nodiscard]] bool counterBased() const { return !m_parameters.isTimeBased(); }
    // The tag beside the code: "TOTP", "HOTP" or "STEAM".
    [[nodiscard]] QString kindText() const { return OtpParameters::typeName(m_parameters.type).toUpper(); }
    [[nodiscard]] QString currentCode() const { return m_code; }

    // Reads the current code and the seconds left; the timer calls it every second.
    void refreshCode();
    // The page is closing: no more ticks.
    void stop() { m_ticker.stop(); }

    Q_INVOKABLE void toggleCodeHidden();
    Q_INVOKABLE void copyOtp();

Q_SIGNALS:
    void codeChanged();

private:
    OTPService &m_otp;
    Clipboard &m_clipboard;
    Messenger &m_messenger;
    QString m_base32Secret;
    OtpParameters m_parameters;
    bool m_codeHidden = false;
    QString m_code = QStringLiteral("------");
    int m_secondsRemaining = 30;
    QTimer m_ticker;
};
