/*
 * Trims a typed code, checks its length and passes it to the injected verifier, then emits the
 * verdict as `answered`. While a check runs, submit() ignores further calls.
 */
#include "screens/settings/deletecodeform.h"

#include <QPointer>

DeleteCodeForm::DeleteCodeForm(Verifier verify, std::function<void()> onInvalid, QObject *parent)
    : QObject(parent)
    , m_verify(std::move(verify))
    , m_onInvalid(std::move(onInvalid))
{
}

void DeleteCodeForm::submit(const QString &input)
{
    if (m_verifying)
        return;
    QPointer<DeleteCodeForm> self(this);
    QCoro::connect(submitFlow(input), this, [self](std::optional<bool> verified) {
        // `verified` here tests whether there is an answer, not what it is: a refused code still
        // emits answered(false), while a wrong length emits nothing.
        if (self && verified)
            Q_EMIT self->answered(*verified);
    });
}

QCoro::Task<std::optional<bool>> DeleteCodeForm::submitFlow(QString input)
{
    const QString code = input.trimmed();
    if (code.size() != codeLength) {
        m_onInvalid();
        co_return std::nullopt;
    }
    QPointer<DeleteCodeForm> self(this);
    m_verifying = true;
    Q_EMIT verifyingChanged();
    const bool verified = co_await m_verify(code);
    if (!self)
        co_return std::nullopt;
    m_verifying = false;
    Q_EMIT verifyingChanged();
    co_return verified;
}
