/*
 * Keeps the chosen export format, checks the password of an encrypted backup, then hands the form
 * itself to the save callback and waits for it. The password is stored only for the encrypted
 * format and cleared after the callback returns. Format, error and busy state all share the one
 * changed() signal.
 */
#include "screens/settings/exportaccountsform.h"

#include <QPointer>

ExportAccountsForm::ExportAccountsForm(Saver save, QObject *parent)
    : QObject(parent)
    , m_save(std::move(save))
{
}

QStringList ExportAccountsForm::formatNames()
{
    // A name's position is its Format value, so index 1 must stay AegisJson.
    return {QStringLiteral("Encrypted backup (recommended)"), QStringLiteral("Aegis JSON (unencrypted)"),
            QStringLiteral("otpauth links (unencrypted)")};
}

void ExportAccountsForm::setFormatIndex(int index)
{
    // LinkList is the last format, which makes 0 to 2 the valid range; a format added after it
    // needs this bound moved.
    if (m_busy || index < 0 || index > static_cast<int>(Format::LinkList) || index == formatIndex())
        return;
    m_format = static_cast<Format>(index);
    m_error.clear();
    Q_EMIT changed();
}

void ExportAccountsForm::submit(const QString &password, const QString &confirmation)
{
    if (m_busy)
        return;
    QCoro::connect(submitFlow(password, confirmation), this, [] {});
}

QCoro::Task<> ExportAccountsForm::submitFlow(QString password, QString confirmation)
{
    if (encrypted()) {
        if (password.size() < minPasswordLength) {
            showError(QStringLiteral("Use at least 8 characters."));
            co_return;
        }
        if (password != confirmation) {
            showError(QStringLiteral("The passwords do not match."));
            co_return;
        }
        m_password = std::move(password);
    }
    QPointer<ExportAccountsForm> self(this);
    m_error.clear();
    Q_EMIT changed();
    co_await m_save(this);
    if (!self)
        co_return;
    m_password.clear();
}

void ExportAccountsForm::showError(QString error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

void ExportAccountsForm::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

void ExportAccountsForm::close()
{
    m_open = false;
    Q_EMIT closeRequested();
}
