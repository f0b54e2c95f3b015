#pragma once

#include "platform/messenger.h"
#include "platform/uicontext.h"
#include "transfer/entecrypt.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class ExportAccountsForm;
class VaultRepository;

// The settings screen's backup: behind the app PIN, writes the vault's accounts
// to a file the user chooses, as an encrypted backup or in an unencrypted form
// other authenticators read.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsExport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsExport)

public:
    // Answers whether the user may take the secrets out.
    using Authenticator = std::function<QCoro::Task<bool>()>;

    SettingsExport(const UiContext &ctx, VaultRepository &vault, QObject *parent = nullptr);

    void setAuthenticator(Authenticator authenticator);
    // How hard the encrypted backup's key is to guess; moderate unless a test
    // needs it quick.
    void setEncryptionLimits(EnteCrypt::Limits limits) { m_limits = limits; }

    // Intent of the view.
    Q_INVOKABLE void exportAccounts();

    // The flow behind it; tests await it.
    QCoro::Task<> _exportAccounts();

private:
    // The dialog's Export: asks where to save, writes the file, closes the dialog
    // and reports.
    QCoro::Task<> saveFlow(ExportAccountsForm *form);
    void show(Message::Kind kind, QString text);

    UiContext m_ctx;
    VaultRepository &m_vault;
    Authenticator m_authenticate;
    EnteCrypt::Limits m_limits = EnteCrypt::Limits::moderate();
};
