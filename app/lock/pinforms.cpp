#include "lock/pinforms.h"

#include "lock/biometricservice.h"

namespace {

constexpr int minimumPinLength = 4;

QString tooShortError()
{
    return QStringLiteral("PIN must be at least 4 digits.");
}

QString mismatchError()
{
    return QStringLiteral("PINs do not match.");
}

} // namespace

EnterPinForm::EnterPinForm(BiometricService &biometric, QPointer<QObject> context, QObject *parent)
    : QObject(parent), m_biometric(biometric), m_context(std::move(context))
{
}

bool EnterPinForm::submit(const QString &pin)
{
    if (!m_context)
        return false;
    const bool ok = m_biometric.verifyAppPin(pin.trimmed());
    // The text stays in the field for another try; no limit, no delay.
    m_pinError = ok ? QString() : QStringLiteral("Invalid PIN");
    Q_EMIT errorsChanged();
    return ok;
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
    const bool longEnough = first.size() >= minimumPinLength;
    const bool same = first == second;
    // Both lines are set together, so both can show at once.
    m_pinError = longEnough ? QString() : tooShortError();
    m_confirmError = same ? QString() : mismatchError();
    Q_EMIT errorsChanged();
    if (!longEnough || !same)
        return false;
    m_biometric.setAppPin(first);
    return true;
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
    const bool currentOk = !m_hasPin || m_biometric.verifyAppPin(current.trimmed());
    const bool longEnough = newPin.size() >= minimumPinLength;
    const bool same = newPin == confirmPin;
    m_currentError = currentOk ? QString() : QStringLiteral("Current PIN is incorrect.");
    m_pinError = longEnough ? QString() : tooShortError();
    m_confirmError = same ? QString() : mismatchError();
    Q_EMIT errorsChanged();
    if (!currentOk || !longEnough || !same)
        return false;
    m_biometric.setAppPin(newPin);
    return true;
}
