/*
 * Builds the prompt from the device label and holds the two values that change, emitting after the
 * member is set so that bindings read the new value.
 */
#include "screens/devices/accountpasswordform.h"

AccountPasswordForm::AccountPasswordForm(QString deviceLabel, QObject *parent)
    : QObject(parent)
    , m_deviceLabel(std::move(deviceLabel))
{
}

QString AccountPasswordForm::text() const
{
    return QStringLiteral("Enter your account password to make ") + m_deviceLabel
        + QStringLiteral(" your primary device.");
}

bool AccountPasswordForm::submit(const QString &password)
{
    const QString error = password.isEmpty() ? QStringLiteral("Password is required.") : QString();
    // A second empty submit stays silent; a later non-empty one clears the line.
    if (error != m_passwordError) {
        m_passwordError = error;
        Q_EMIT passwordErrorChanged();
    }
    return error.isEmpty();
}

void AccountPasswordForm::toggleRevealed()
{
    m_revealed = !m_revealed;
    Q_EMIT revealedChanged();
}
