#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class AppLockService;
class Messenger;

// Whether the QR code and the secret may be seen: the app PIN reveals them, and the
// advanced (stored) value is shown on request once revealed.
class SecretAccess final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the show-QR controller")
    Q_DISABLE_COPY_MOVE(SecretAccess)

    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
    Q_PROPERTY(bool revealing READ revealing NOTIFY revealingChanged)
    Q_PROPERTY(QString secretToggleTooltip READ secretToggleTooltip NOTIFY revealedChanged)
    Q_PROPERTY(bool advancedShown READ advancedShown NOTIFY advancedShownChanged)
    Q_PROPERTY(QString advancedButtonText READ advancedButtonText NOTIFY advancedShownChanged)

public:
    // Answers whether the user may see the QR code and the secret.
    using Authenticator = std::function<QCoro::Task<bool>()>;

    SecretAccess(AppLockService &lock, Messenger &messenger, QObject *parent = nullptr);

    void setAuthenticator(Authenticator authenticator);

    [[nodiscard]] bool revealed() const { return m_revealed; }
    [[nodiscard]] bool revealing() const { return m_revealing; }
    [[nodiscard]] QString secretToggleTooltip() const;
    [[nodiscard]] bool advancedShown() const { return m_advancedShown; }
    [[nodiscard]] QString advancedButtonText() const;

    Q_INVOKABLE void reveal();
    Q_INVOKABLE void hideSensitive();
    Q_INVOKABLE void toggleAdvanced();

    // The flows behind reveal() and toggleAdvanced(); public so tests can await them.
    QCoro::Task<bool> _revealSensitiveInfo();
    QCoro::Task<> _toggleAdvancedSecret();

Q_SIGNALS:
    void revealedChanged();
    void revealingChanged();
    void advancedShownChanged();

private:
    void setRevealed(bool revealed);
    void setAdvancedShown(bool shown);

    Messenger &m_messenger;
    Authenticator m_authenticate;
    bool m_revealed = false;
    bool m_revealing = false;
    bool m_advancedShown = false;
};
