/*
 * Holds the sign-in flag and optional identity; both mutators write every field before emitting
 * changed, so listeners read a consistent state.
 */
#include "providers/authprovider.h"

AuthProvider::AuthProvider(QObject *parent)
    : QObject(parent)
{
}

QString AuthProvider::sessionScopeKey() const
{
    if (!m_signedIn)
        return QStringLiteral("offline");
    // An id of "42" gives "user:42"; an empty one gives just "user:".
    if (m_userId)
        return QStringLiteral("user:") + *m_userId;
    if (m_username)
        return QStringLiteral("user:") + *m_username;
    return QStringLiteral("user:signed-in");
}

void AuthProvider::setUserData(const QString &username, const QString &email, const QString &userId)
{
    m_username = username;
    m_email = email;
    m_userId = userId;
    m_signedIn = true;
    Q_EMIT changed();
}

void AuthProvider::continueOffline()
{
    m_signedIn = false;
    m_username.reset();
    m_email.reset();
    m_userId.reset();
    Q_EMIT changed();
}
