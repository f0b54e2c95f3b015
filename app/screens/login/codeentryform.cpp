/*
 * Keeps the state behind a code field: the text, the kind of code, and whether a resend is
 * allowed. Typed text passes through the filter of the current kind before it is stored, and the
 * countdown's changes are passed on as the form's own signal.
 */
#include "screens/login/codeentryform.h"

CodeEntryForm::CodeEntryForm(Texts texts, QObject *parent)
    : QObject(parent)
    , m_texts(std::move(texts))
{
    connect(&m_countdown, &ResendCountdown::changed, this, &CodeEntryForm::resendChanged);
}

QString CodeEntryForm::prompt() const
{
    return m_useRecoveryCode ? m_texts.recoveryPrompt
                             : QStringLiteral("A verification code has been sent to your email");
}

QString CodeEntryForm::resendText() const
{
    if (m_countdown.remaining() > 0)
        return QStringLiteral("Resend code (") + QString::number(m_countdown.remaining()) + QStringLiteral("s)");
    return QStringLiteral("Resend code");
}

void CodeEntryForm::setCode(const QString &text)
{
    const QString filtered = input().filter(text);
    // Compared after filtering: "12a" typed over "12" in an e-mailed code filters back to "12" and
    // emits nothing.
    if (m_code == filtered)
        return;
    m_code = filtered;
    Q_EMIT codeChanged();
}

void CodeEntryForm::setUseRecoveryCode(bool on)
{
    if (m_useRecoveryCode == on)
        return;
    m_useRecoveryCode = on;
    Q_EMIT kindChanged();
}

void CodeEntryForm::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // resendEnabled depends on the busy flag as well as the countdown, so both share this signal.
    Q_EMIT resendChanged();
}

void CodeEntryForm::toggleRecoveryCode()
{
    // Clear first: the field's rule changes with the kind.
    setCode({});
    setUseRecoveryCode(!m_useRecoveryCode);
}
