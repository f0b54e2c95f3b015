#pragma once

#include "screens/encryption/vaultchangeform.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class DialogHost;
class Messenger;
class PreferenceStore;
class RandomSource;
class VaultKeyService;
class VaultPasswordThrottle;

// The dialogs that change how the vault is protected, for the home screen's one-time
// offer and the settings' Security rows alike.
class VaultEncryptionFlows final
{
public:
    VaultEncryptionFlows(VaultKeyService &keys, VaultPasswordThrottle &throttle, DialogHost &dialogs,
                         Messenger &messenger, PreferenceStore &prefs, RandomSource &random);

    [[nodiscard]] VaultKeyService &keys() { return m_keys; }

    // Once per data folder, while the vault is not encrypted: what encryption protects
    // against, "Encrypt with the keyring" (or "Encrypt with a password" where no
    // keyring answers) and "Not now". Remembered as offered as it shows.
    QCoro::Task<> offerOnce(QPointer<QObject> context);
    // The dialog of `action`, through to the converted vault; true when it was made.
    // `startAtOnce`: the user chose it already (the offer's keyring answer), so a
    // change without fields to fill runs as the dialog opens.
    QCoro::Task<bool> change(VaultChangeForm::Action action, QPointer<QObject> context, bool startAtOnce = false);

private:
    VaultKeyService &m_keys;
    VaultPasswordThrottle &m_throttle;
    DialogHost &m_dialogs;
    Messenger &m_messenger;
    PreferenceStore &m_prefs;
    PasswordGenerator m_generator;
    bool m_offering = false;
};
