#pragma once

#include <QObject>
#include <QString>
#include <optional>

// Whether the app runs signed in to the account service or as an offline vault, and
// who is signed in. Exactly one of isSignedIn and isOffline is true.
class AuthProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthProvider)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool isOffline READ isOffline NOTIFY changed)
    // Views see an absent value as an empty text.
    Q_PROPERTY(QString username READ usernameText NOTIFY changed)
    Q_PROPERTY(QString email READ emailText NOTIFY changed)
    Q_PROPERTY(QString userId READ userIdText NOTIFY changed)
    Q_PROPERTY(QString sessionScopeKey READ sessionScopeKey NOTIFY changed)

public:
    explicit AuthProvider(QObject *parent = nullptr);

    [[nodiscard]] bool isSignedIn() const { return m_signedIn; }
    [[nodiscard]] bool isOffline() const { return !m_signedIn; }
    // Absent (std::nullopt) while offline; an empty text is a stored empty value.
    [[nodiscard]] const std::optional<QString> &username() const { return m_username; }
    [[nodiscard]] const std::optional<QString> &email() const { return m_email; }
    [[nodiscard]] const std::optional<QString> &userId() const { return m_userId; }

    // "offline"; else "user:" + userId, or + username when the id is absent, or
    // "user:signed-in" when both are absent. An empty id counts as present.
    [[nodiscard]] QString sessionScopeKey() const;

    // Signs in with the stored identity (empty texts for missing values). Notifies
    // even when nothing changed.
    Q_INVOKABLE void setUserData(const QString &username, const QString &email,
                                 const QString &userId);
    // Back to the offline vault, identity cleared. Notifies even when already offline.
    Q_INVOKABLE void continueOffline();

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QString usernameText() const { return m_username.value_or(QString()); }
    [[nodiscard]] QString emailText() const { return m_email.value_or(QString()); }
    [[nodiscard]] QString userIdText() const { return m_userId.value_or(QString()); }

    bool m_signedIn = false;
    std::optional<QString> m_username;
    std::optional<QString> m_email;
    std::optional<QString> m_userId;
};
