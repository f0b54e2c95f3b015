#include "lock/pinforms.h"

#include "lock/biometricservice.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int minimumPinLength = 4;

QString tooShortError()
{
    return QStringLiteral("PIN must be at least 4 digits.");
}

QString digitsOnlyError()
{
    return QStringLiteral("PIN must contain digits only.");
}

// A new PIN is what its dialog says: 4 to 6 digits (the fields stop at 6). PINs set
// before may hold other characters and still unlock.
QString newPinError(const QString &trimmed)
{
    if (trimmed.size() < minimumPinLength)
        return tooShortError();
    const bool digits = std::all_of(trimmed.cbegin(), trimmed.cend(),
                                    [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    return digits ? QString() : digitsOnlyError();
}

// While the user types, each error line goes as soon as its check holds; typing
// never sets one (that waits for Save). True when a line went.
bool clearFixedLines(QString &pinError, QString &confirmError, const QString &pin, const QString &confirm)
{
    bool cleared = false;
    if (!pinError.isEmpty() && newPinError(pin.trimmed()).isEmpty()) {
        pinError.clear();
        cleared = true;
    }
    if (!confirmError.isEmpty() && pin.trimmed() == confirm.trimmed()) {
        confirmError.clear();
        cleared = true;
    }
    return cleared;
}

QString mismatchError()
{
    return QStringLiteral("PINs do not match.");
}

QString notSavedError()
{
    return QStringLiteral("Could not save the PIN. Try again.");
}

// "Too many wrong PINs. Try again in 1:05." The seconds are rounded up, so the line
// never reads 0:00 while the wait still runs.
QString waitError(qint64 remainingMs)
{
    const qint64 seconds = (remainingMs + 999) / 1000;
    return QStringLiteral("Too many wrong PINs. Try again in %1:%2.")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

EnterPinForm::EnterPinForm(BiometricService &biometric, QPointer<QObject> context, QObject *parent)
    : QObject(parent), m_biometric(biometric), m_context(std::move(context))
{
    m_ticker.setInterval(std::chrono::seconds(1));
    connect(&m_ticker, &QTimer::timeout, this, &EnterPinForm::refreshWait);
    refreshWait();
}

void EnterPinForm::refreshWait()
{
    // A gone owner may have taken the service with it.
    const qint64 remaining = m_context ? m_biometric.pinRetryDelayMs() : 0;
    if (remaining <= 0 && !m_waiting)
        return;
    // Over: the line clears and the field is free for the next try.
    showWait(remaining, QString());
}

void EnterPinForm::showWait(qint64 remainingMs, const QString &otherwise)
{
    m_waiting = remainingMs > 0;
    m_pinError = m_waiting ? waitError(remainingMs) : otherwise;
    if (m_waiting && !m_ticker.isActive())
        m_ticker.start();
    else if (!m_waiting)
        m_ticker.stop();
    Q_EMIT errorsChanged();
}

bool EnterPinForm::submit(const QString &pin)
{
    if (!m_context)
        return false;
    const BiometricService::PinAttempt attempt = m_biometric.attemptAppPin(pin.trimmed());
    if (attempt == BiometricService::PinAttempt::Accepted) {
        showWait(0, QString());
        return true;
    }
    // The text stays in the field for another try. A wrong PIN that starts a wait
    // shows the wait instead.
    showWait(m_biometric.pinRetryDelayMs(), QStringLiteral("Invalid PIN"));
    return false;
}

CreatePinForm::CreatePinForm(BiometricService &biometric, QPointer<QObject> context, QObject *parent)
    : QObject(parent), m_biometric(biometric), m_context(std::move(context))
{
}

QString CreatePinForm::text() const
{
    return QStringLiteral("This device does not have usable system security for Corvantix, so you must create "
                          "an app PIN.");
}

bool CreatePinForm::submit(const QString &pin, const QString &confirm)
{
    if (!m_context)
        return false;
    const QString first = pin.trimmed();
    const QString second = confirm.trimmed();
    // Both lines are set together, so both can show at once.
    m_pinError = newPinError(first);
    const bool wellFormed = m_pinError.isEmpty();
    const bool same = first == second;
    m_confirmError = same ? QString() : mismatchError();
    m_saveError.clear();
    if (wellFormed && same && !m_biometric.setAppPin(first))
        m_saveError = notSavedError();
    Q_EMIT errorsChanged();
    return wellFormed && same && m_saveError.isEmpty();
}

void CreatePinForm::edited(const QString &pin, const QString &confirm)
{
    if (clearFixedLines(m_pinError, m_confirmError, pin, confirm))
        Q_EMIT errorsChanged();
}

ChangePinForm::ChangePinForm(BiometricService &biometric, bool hasPin, QPointer<QObject> context, QObject *parent)
    : QObject(parent), m_biometric(biometric), m_hasPin(hasPin), m_context(std::move(context))
{
}

QString ChangePinForm::title() const
{
    return m_hasPin ? QStringLiteral("Change Corvantix PIN") : QStringLiteral("Set Corvantix PIN");
}

QString ChangePinForm::text() const
{
    return m_hasPin ? QStringLiteral("Confirm your current PIN, then create a new 4-6 digit PIN.")
                    : QStringLiteral("Create a 4-6 digit PIN for app access.");
}

bool ChangePinForm::submit(const QString &current, const QString &pin, const QString &confirm)
{
    if (!m_context)
        return false;
    const QString newPin = pin.trimmed();
    const QString confirmPin = confirm.trimmed();
    BiometricService::PinAttempt check = BiometricService::PinAttempt::Accepted;
    if (m_hasPin)
        check = m_biometric.attemptAppPin(current.trimmed());
    const bool currentOk = check == BiometricService::PinAttempt::Accepted;
    const bool same = newPin == confirmPin;
    // A wrong current PIN that starts a wait, or a try during one, shows the time left.
    const qint64 wait = currentOk ? 0 : m_biometric.pinRetryDelayMs();
    if (wait > 0)
        m_currentError = waitError(wait);
    else
        m_currentError = currentOk ? QString() : QStringLiteral("Current PIN is incorrect.");
    m_wrongCurrent = !currentOk && wait <= 0 ? std::optional<QString>(current.trimmed()) : std::nullopt;
    m_pinError = newPinError(newPin);
    m_confirmError = same ? QString() : mismatchError();
    m_saveError.clear();
    const bool valid = currentOk && m_pinError.isEmpty() && same;
    if (valid && !m_biometric.setAppPin(newPin))
        m_saveError = notSavedError();
    Q_EMIT errorsChanged();
    return valid && m_saveError.isEmpty();
}

void ChangePinForm::edited(const QString &current, const QString &pin, const QString &confirm)
{
    bool cleared = clearFixedLines(m_pinError, m_confirmError, pin, confirm);
    // A wrong current PIN can only be checked by a try, so its line goes once the
    // user types another; the time left of a wait stays.
    if (m_wrongCurrent && current.trimmed() != *m_wrongCurrent) {
        m_wrongCurrent.reset();
        m_currentError.clear();
        cleared = true;
    }
    if (cleared)
        Q_EMIT errorsChanged();
}
