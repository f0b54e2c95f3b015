#pragma once

#include "screens/login/loginchecks.h"
#include "screens/login/resendcountdown.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// An e-mailed or recovery code being typed: which kind, what the field takes, the
// texts that change with the kind, and the pause before the code may be resent.
// Sign-in's second step and the password reset each hold one.
class CodeEntryForm final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the login controller")
    Q_DISABLE_COPY_MOVE(CodeEntryForm)

    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool useRecoveryCode READ useRecoveryCode NOTIFY kindChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY kindChanged)
    Q_PROPERTY(QString label READ label NOTIFY kindChanged)
    Q_PROPERTY(QString pattern READ pattern NOTIFY kindChanged)
    Q_PROPERTY(int maxLength READ maxLength NOTIFY kindChanged)
    Q_PROPERTY(QString switchText READ switchText NOTIFY kindChanged)
    // The button that sends the code.
    Q_PROPERTY(QString submitText READ submitText NOTIFY kindChanged)
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY resendChanged)
    Q_PROPERTY(QString resendText READ resendText NOTIFY resendChanged)
    Q_PROPERTY(bool resendEnabled READ resendEnabled NOTIFY resendChanged)

public:
    // The texts that differ between the places a code is asked for.
    struct Texts
    {
        QString recoveryPrompt;
        QString submit;
        QString recoverySubmit;
    };

    explicit CodeEntryForm(Texts texts, QObject *parent = nullptr);

    [[nodiscard]] QString code() const { return m_code; }
    [[nodiscard]] bool useRecoveryCode() const { return m_useRecoveryCode; }
    [[nodiscard]] CodeInput input() const { return CodeInput(m_useRecoveryCode); }
    [[nodiscard]] QString prompt() const;
    [[nodiscard]] QString label() const { return input().label(); }
    [[nodiscard]] QString pattern() const { return input().pattern(); }
    [[nodiscard]] int maxLength() const { return input().maxLength(); }
    [[nodiscard]] QString switchText() const { return input().switchText(); }
    [[nodiscard]] QString submitText() const { return m_useRecoveryCode ? m_texts.recoverySubmit : m_texts.submit; }
    [[nodiscard]] int resendCountdown() const { return m_countdown.remaining(); }
    [[nodiscard]] QString resendText() const;
    [[nodiscard]] bool resendEnabled() const { return m_countdown.remaining() == 0 && !m_busy; }

    // Drops characters the current kind of code refuses.
    void setCode(const QString &text);
    void setUseRecoveryCode(bool on);
    // While a request runs nothing may be resent.
    void setBusy(bool busy);
    // The resend pause; tests move its time on by hand.
    [[nodiscard]] ResendCountdown &countdown() { return m_countdown; }

    // Empties the field and switches to the other kind of code.
    Q_INVOKABLE void toggleRecoveryCode();

Q_SIGNALS:
    void codeChanged();
    void kindChanged();
    void resendChanged();

private:
    Texts m_texts;
    QString m_code;
    bool m_useRecoveryCode = false;
    bool m_busy = false;
    ResendCountdown m_countdown;
};
