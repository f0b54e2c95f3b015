/*
 * Runs the life of the vault key: turning encryption on and off, unlocking, and moving the key
 * between keyring and password. Each operation that changes or loads the key follows one pattern:
 * refuse if another is running, read the key file again, check the preconditions, then act. The
 * key file is the record of truth; it is saved with a conversion mark before the vault is
 * rewritten and cleared of it afterwards, so an interrupted run is picked up by the next unlock. A
 * key is stored where it can be found again before anything depends on it, and an old copy is
 * dropped only after the new one is in force.
 */
#include "vaultkey/vaultkeyservice.h"

#include "main/appcore.h"
#include "sealing/vaultkeyholder.h"
#include "vaultkey/keyring.h"
#include "vaultkey/passwordwrap.h"
#include "vaultkey/vaultconversion.h"
#include "vaultkey/vaultkeyfile.h"
#include "vaultkey/vaultkeylog.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <memory>

namespace {

using Result = VaultKeyService::Result;
using Outcome = VaultKeyService::Outcome;

const QString keyringDidNotAnswer = QStringLiteral(
    "Your vault's key is in the keyring, which did not answer. Unlock your keyring and try again.");

Result done()
{
    return {Outcome::Done, {}};
}

Result failed(const QString &message)
{
    return {Outcome::Failed, message};
}

// The keyring's answer as the service's result; `Ok` is the caller's to handle.
Result fromKeyring(const Keyring::Answer &answer)
{
    // Locked and NoService show the same text but keep separate outcomes, so a caller can still
    // tell them apart. Failed leaves the switch and is reported below with the keyring's own
    // detail.
    switch (answer.status) {
    case Keyring::Status::Ok:
        return done();
    case Keyring::Status::NotFound:
        return {Outcome::KeyMissing,
                QStringLiteral("The keyring holds no key for this vault. The vault was left as it is.")};
    case Keyring::Status::Locked:
        return {Outcome::KeyringLocked, keyringDidNotAnswer};
    case Keyring::Status::NoService:
        return {Outcome::KeyringNotFound, keyringDidNotAnswer};
    case Keyring::Status::Failed:
        break;
    }
    return failed(QStringLiteral("The keyring refused: %1").arg(answer.detail));
}

// The key as the keyring keeps it: Base64 text (the caller wipes it).
QByteArray keyringSecret(const VaultKey &key)
{
    QByteArray raw(reinterpret_cast<const char *>(key.data()), VaultKey::size);
    QByteArray text = raw.toBase64();
    sodium_memzero(raw.data(), size_t(raw.size()));
    return text;
}

// Takes the secret by reference because it also clears the caller's buffer. Decoding stops at the
// first invalid character and gives an empty array, instead of skipping bad characters and
// building a key from what remains; nullopt from fromBytes is passed on.
std::optional<VaultKey> keyFromKeyringSecret(QByteArray &secret)
{
    QByteArray raw = QByteArray::fromBase64(secret, QByteArray::AbortOnBase64DecodingErrors);
    std::optional<VaultKey> key = VaultKey::fromBytes(raw);
    sodium_memzero(raw.data(), size_t(raw.size()));
    sodium_memzero(secret.data(), size_t(secret.size()));
    return key;
}

// Marks the service busy for as long as a coroutine's frame lives, across its co_await points and
// on every co_return. It does not test the flag itself: callers must do that first, or the inner
// scope would clear the flag while the outer operation is still running. Copying is disabled so
// that the flag is cleared once.
struct BusyScope
{
    explicit BusyScope(bool &flag) : flag(flag) { flag = true; }
    ~BusyScope() { flag = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    bool &flag;
};

const Result busyResult{Outcome::Failed, QStringLiteral("Another change of the vault's key is still running.")};

} // namespace

// Holds the state behind the service: the last reading of the key file, the busy flag and the
// steps that several operations share.
struct VaultKeyService::Private
{
    Private(AppCore &core, Keyring &keyring)
        : core(core)
        , keyring(keyring)
        , path(QDir(core.dataDir()).filePath(QLatin1StringView(VaultKeyFile::fileName)))
    {
        reload();
    }

    // Brings `state` in line with the disk and tells the key holder whether sealing is required. A
    // file that cannot be used also counts as "required", since only an absent file means off.
    // Pointers from file() refer into `state` and must not be used after this call.
    void reload()
    {
        state = VaultKeyFile::read(path);
        core.vaultKeys().setSealingRequired(!isOff());
    }
    [[nodiscard]] const VaultKeyFile *file() const { return std::get_if<VaultKeyFile>(&state); }
    [[nodiscard]] bool isOff() const { return std::holds_alternative<std::monostate>(state); }
    [[nodiscard]] QString fileProblem() const
    {
        const auto *problem = std::get_if<QString>(&state);
        return problem ? *problem : QString();
    }

    // The canonical path gives one name to a data folder reached through different links. It is
    // empty when the folder does not exist, and then the absolute path is used.
    [[nodiscard]] QString folder() const
    {
        const QString canonical = QFileInfo(core.dataDir()).canonicalFilePath();
        return canonical.isEmpty() ? QDir(core.dataDir()).absolutePath() : canonical;
    }
    // Store, lookup and removal all identify the item by these two values, so changing either
    // makes an item stored earlier impossible to find. Because the folder is part of them, vaults
    // in different folders have separate items.
    [[nodiscard]] Keyring::Attributes attributes() const
    {
        return {{QStringLiteral("application"), QStringLiteral("corvantix-authenticator")},
                {QStringLiteral("vault"), folder()}};
    }
    [[nodiscard]] QString label() const
    {
        return QStringLiteral("Corvantix Authenticator vault key (%1)").arg(folder());
    }

    // Writes `next` and adopts it; empty on success.
    [[nodiscard]] QString save(const VaultKeyFile &next)
    {
        // The file is read again even when writing failed, so `state` shows what is really on disk
        // and not what was meant to be there.
        const QString error = next.write(path);
        reload();
        return error;
    }

    QCoro::Task<Result> storeInKeyring(const VaultKey &key)
    {
        // The key is turned into text before the first suspension, so the reference to it is not
        // needed once the keyring is working.
        QByteArray secret = keyringSecret(key);
        const Keyring::Answer answer = co_await keyring.store(label(), attributes(), secret);
        sodium_memzero(secret.data(), size_t(secret.size()));
        co_return fromKeyring(answer);
    }

    // A failure is logged and not returned: callers come here when the vault no longer depends on
    // the item, so their own result stands. An item that is already missing counts as removed.
    QCoro::Task<void> removeFromKeyring()
    {
        const Keyring::Answer answer = co_await keyring.remove(attributes());
        if (answer.status != Keyring::Status::Ok && answer.status != Keyring::Status::NotFound)
            qCWarning(lcVaultKey).noquote() << "The vault key's keyring item was not removed:"
                                            << fromKeyring(answer).message;
    }

    // The future is held in a variable: GCC 12 destroys a temporary's captures twice
    // when the temporary sits in the co_await expression itself.
    static QCoro::Task<std::optional<PasswordWrap::Wrapped>> wrapOffThread(std::shared_ptr<const VaultKey> key,
                                                                          QString password)
    {
        // The work runs on a pool thread because deriving a key from a password is slow and
        // memory-hungry by design. The key travels in a shared_ptr, so copying the lambda copies a
        // pointer and not the key.
        QFuture<std::optional<PasswordWrap::Wrapped>> future
            = QtConcurrent::run([key, password] { return PasswordWrap::wrap(*key, password); });
        std::optional<PasswordWrap::Wrapped> wrapped = co_await future;
        co_return wrapped;
    }

    // A null pointer means the password did not open the wrapped key. The wrapped data is taken by
    // value, so the worker does not depend on `state`.
    static QCoro::Task<std::shared_ptr<VaultKey>> unwrapOffThread(PasswordWrap::Wrapped wrapped, QString password)
    {
        QFuture<std::shared_ptr<VaultKey>> future = QtConcurrent::run([wrapped, password] {
            std::optional<VaultKey> key = PasswordWrap::unwrap(wrapped, password);
            return key ? std::make_shared<VaultKey>(std::move(*key)) : std::shared_ptr<VaultKey>();
        });
        std::shared_ptr<VaultKey> key = co_await future;
        co_return key;
    }

    // Holds `key` and finishes a conversion an earlier run left unfinished.
    // `resumed`: the conversion was left unfinished by an earlier run.
    Result adopt(VaultKey key, bool resumed)
    {
        // The key has to be in the holder before either conversion starts, as both refuse without
        // one. It stays there if the conversion fails, so the result can be Failed while the vault
        // is unlocked.
        core.vaultKeys().setKey(std::move(key));
        const VaultKeyFile *current = file();
        if (!current || current->conversion == VaultKeyFile::Conversion::None)
            return done();
        if (current->conversion == VaultKeyFile::Conversion::On) {
            if (resumed)
                qCInfo(lcVaultKey) << "Finishing an interrupted conversion of the vault to the vault key";
            return finishOn();
        }
        if (resumed)
            qCInfo(lcVaultKey) << "Finishing an interrupted conversion of the vault back to the older forms";
        return finishOff();
    }

    QCoro::Task<Result> adoptAndFinish(VaultKey key, bool resumed = true)
    {
        const Result result = adopt(std::move(key), resumed);
        // finishOff is no coroutine and can only leave a request to remove the keyring item; it is
        // carried out here. The exchange clears the request first, so a later operation does not
        // repeat it.
        if (std::exchange(removeKeyringItem, false))
            co_await removeFromKeyring();
        co_return result;
    }

    Result finishOn()
    {
        // On failure the key file is left alone with its conversion mark, and the next unlock
        // tries again. Values converted already do no harm, as they read with the key in either
        // form.
        const QString error = VaultConversion::sealWithHeldKey(core);
        if (!error.isEmpty())
            return failed(QStringLiteral("The vault could not be encrypted: %1").arg(error));
        if (!file())
            return failed(fileProblem().isEmpty() ? QStringLiteral("The vault's key file is gone") : fileProblem());
        // A copy is changed because save() replaces `state`, and with it the object file() points
        // to.
        VaultKeyFile next = *file();
        next.conversion = VaultKeyFile::Conversion::None;
        const QString saveError = save(next);
        return saveError.isEmpty() ? done() : failed(saveError);
    }

    // The held key's vault back in the older forms, then the key file gone.
    Result finishOff()
    {
        const QString error = VaultConversion::restoreOlderForms(core);
        if (!error.isEmpty()) {
            // Back to a whole encrypted vault: nothing stays half converted.
            const Result resealed = finishOn();
            if (!resealed.ok())
                qCWarning(lcVaultKey).noquote() << resealed.message;
            return failed(QStringLiteral("Vault encryption could not be turned off: %1").arg(error));
        }
        // The mode is noted before the file is removed, since after reload() there is no file to
        // ask.
        const bool inKeyring = file() && file()->mode == VaultKeyFile::Mode::Keyring;
        const QString removeError = VaultKeyFile::remove(path);
        reload();
        // If the key file could not be removed, the key stays in the holder and the keyring item
        // is kept, because the file on disk still refers to them.
        if (!removeError.isEmpty())
            return failed(removeError);
        // Reached only once the values are back in the older forms and the file is gone.
        // Forgetting the key or dropping its keyring item sooner would leave sealed values without
        // their key after a failure.
        core.vaultKeys().forget();
        removeKeyringItem = inKeyring;
        return done();
    }

    // The held key wrapped with `password` (off the calling thread) and the key file
    // saying so; nothing else of the vault changes.
    QCoro::Task<Result> wrapHeldKey(QString password)
    {
        const std::optional<PasswordWrap::Wrapped> wrapped
            = co_await wrapOffThread(std::make_shared<const VaultKey>(core.vaultKeys().key()->clone()),
                                     std::move(password));
        if (!wrapped)
            co_return failed(QStringLiteral("The vault key could not be wrapped: not enough memory."));
        // `state` is still the one the caller checked: each operation that reloads it is turned
        // away by the busy flag during the wait.
        VaultKeyFile next = *file();
        next.mode = VaultKeyFile::Mode::Password;
        next.password = *wrapped;
        const QString error = save(next);
        co_return error.isEmpty() ? done() : failed(error);
    }

    AppCore &core;
    Keyring &keyring;
    const QString path;
    VaultKeyFile::ReadResult state;
    // Tested and set through BusyScope by each operation that reloads the key file.
    bool busy = false;
    // Set by finishOff: the item is removed once the vault no longer needs it.
    bool removeKeyringItem = false;
};

VaultKeyService::VaultKeyService(AppCore &core, Keyring &keyring) : d(std::make_unique<Private>(core, keyring)) {}

// Defined here because unique_ptr needs the complete Private type to delete it.
VaultKeyService::~VaultKeyService() = default;

VaultKeyService::Protection VaultKeyService::protection() const
{
    if (d->isOff())
        return Protection::Off;
    // A key file that cannot be read is never taken for "off": values sealed with the
    // key would then be written over in the older forms, and the offer to turn
    // encryption on would replace the key they need.
    const VaultKeyFile *file = d->file();
    if (file && file->mode == VaultKeyFile::Mode::Keyring)
        return Protection::Keyring;
    // Reached in password mode and also for a file that cannot be used; keyFileProblem() tells the
    // two apart.
    return Protection::Password;
}

bool VaultKeyService::hasKey() const
{
    return d->core.vaultKeys().hasKey();
}

QString VaultKeyService::keyFileProblem() const
{
    return d->fileProblem();
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::loadFromKeyring()
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    if (!d->fileProblem().isEmpty())
        co_return failed(d->fileProblem());
    const VaultKeyFile *file = d->file();
    if (!file || file->mode != VaultKeyFile::Mode::Keyring)
        co_return failed(QStringLiteral("This vault does not keep its key in the keyring."));
    // The fingerprint is copied, so the comparison after the wait does not rely on a pointer into
    // `state`.
    const QString fingerprint = file->fingerprint;

    Keyring::Answer answer = co_await d->keyring.lookup(d->attributes());
    if (answer.status != Keyring::Status::Ok)
        co_return fromKeyring(answer);
    std::optional<VaultKey> key = keyFromKeyringSecret(answer.secret);
    if (!key)
        co_return Result{Outcome::KeyMissing,
                         QStringLiteral("The keyring's item for this vault holds no usable key. The vault was left "
                                        "as it is.")};
    // The check comes before the key reaches the holder: a well-formed key belonging to another
    // vault would otherwise be used to seal values that this vault's key cannot open.
    if (key->fingerprint() != fingerprint) {
        qCWarning(lcVaultKey) << "The keyring's key does not match the vault's key file; not used";
        co_return Result{Outcome::KeyMissing,
                         QStringLiteral("The keyring holds another key than this vault's, so it was not used. The "
                                        "vault was left as it is.")};
    }
    // `resumed` keeps its default of true, so a conversion mark found at this point is logged as
    // an interrupted conversion being finished.
    co_return co_await d->adoptAndFinish(std::move(*key));
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::unlockWithPassword(QString password)
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    if (!d->fileProblem().isEmpty())
        co_return failed(d->fileProblem());
    const VaultKeyFile *file = d->file();
    // The three tests cover encryption being off, a key kept in the keyring, and a missing wrapped
    // key, so the dereference below has a value.
    if (!file || file->mode != VaultKeyFile::Mode::Password || !file->password)
        co_return failed(QStringLiteral("This vault has no password."));
    const QString fingerprint = file->fingerprint;

    const std::shared_ptr<VaultKey> key = co_await Private::unwrapOffThread(*file->password, std::move(password));
    if (!key)
        co_return Result{Outcome::WrongPassword, QStringLiteral("Wrong vault password.")};
    // The password was right here, so this is reported as a missing key and not as a wrong
    // password.
    if (key->fingerprint() != fingerprint)
        co_return Result{Outcome::KeyMissing,
                         QStringLiteral("The vault's key file holds another key than its fingerprint names; it was "
                                        "not used.")};
    co_return co_await d->adoptAndFinish(key->clone());
}

QCoro::Task<bool> VaultKeyService::keyringAnswers()
{
    // Neither the busy flag nor the key file is involved, so this can be asked while an operation
    // is running.
    co_return co_await d->keyring.answers();
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::turnOnWithKeyring()
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    // A key file that cannot be used is refused here as well, since it does not count as off. A
    // new key would otherwise take the place of the one that existing values need.
    if (!d->isOff())
        co_return failed(QStringLiteral("Vault encryption is on already."));

    if (const QString error = VaultConversion::openAccountBoxes(d->core); !error.isEmpty())
        co_return failed(error);
    VaultKey key = VaultKey::generate();
    // The keyring must have the key before a key file refers to it. If the program stops in
    // between, encryption is still off and no value has been sealed.
    const Result stored = co_await d->storeInKeyring(key);
    if (!stored.ok())
        co_return stored;
    VaultKeyFile next;
    next.mode = VaultKeyFile::Mode::Keyring;
    next.fingerprint = key.fingerprint();
    // Saved as "on" before the first value changes. If the program stops during the conversion,
    // loadFromKeyring() finds the mark and finishes the work; finishOn() removes it at the end.
    next.conversion = VaultKeyFile::Conversion::On;
    if (const QString error = d->save(next); !error.isEmpty()) {
        // With no key file written, no value depends on the new key, so its item is taken out
        // again.
        co_await d->removeFromKeyring();
        co_return failed(error);
    }
    co_return co_await d->adoptAndFinish(std::move(key), /*resumed=*/false);
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::turnOnWithPassword(QString password)
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    if (!d->isOff())
        co_return failed(QStringLiteral("Vault encryption is on already."));
    if (password.isEmpty())
        co_return failed(QStringLiteral("The vault password must not be empty."));

    if (const QString error = VaultConversion::openAccountBoxes(d->core); !error.isEmpty())
        co_return failed(error);
    VaultKey key = VaultKey::generate();
    // The wrap works on a clone because the original is still needed for the fingerprint and for
    // the conversion.
    const std::optional<PasswordWrap::Wrapped> wrapped
        = co_await Private::wrapOffThread(std::make_shared<const VaultKey>(key.clone()), std::move(password));
    if (!wrapped)
        co_return failed(QStringLiteral("The vault key could not be wrapped: not enough memory."));
    VaultKeyFile next;
    next.mode = VaultKeyFile::Mode::Password;
    next.fingerprint = key.fingerprint();
    next.password = *wrapped;
    next.conversion = VaultKeyFile::Conversion::On;
    // Unlike in the keyring case there is nothing to undo: the wrapped key exists only in the file
    // that could not be written.
    if (const QString error = d->save(next); !error.isEmpty())
        co_return failed(error);
    co_return co_await d->adoptAndFinish(std::move(key), /*resumed=*/false);
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::turnOff()
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    // Turning off what is already off succeeds. The unusable file is tested separately below,
    // because it is neither off nor something that can be converted.
    if (d->isOff())
        co_return done();
    if (!d->fileProblem().isEmpty())
        co_return failed(d->fileProblem());
    if (!hasKey())
        co_return Result{Outcome::NoKey, QStringLiteral("Unlock the vault with its key first.")};

    if (const QString error = VaultConversion::openAccountBoxes(d->core); !error.isEmpty())
        co_return failed(error);
    VaultKeyFile next = *d->file();
    // This also replaces an "on" mark left by an unfinished conversion. Going back works from a
    // mixed vault, since each value reads with the key in either form.
    next.conversion = VaultKeyFile::Conversion::Off;
    if (const QString error = d->save(next); !error.isEmpty())
        co_return failed(error);
    const Result result = d->finishOff();
    if (std::exchange(d->removeKeyringItem, false))
        co_await d->removeFromKeyring();
    co_return result;
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::changePassword(QString newPassword)
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    const VaultKeyFile *file = d->file();
    if (!file || file->mode != VaultKeyFile::Mode::Password)
        co_return failed(QStringLiteral("This vault has no password."));
    if (!hasKey())
        co_return Result{Outcome::NoKey, QStringLiteral("Unlock the vault with its key first.")};
    if (newPassword.isEmpty())
        co_return failed(QStringLiteral("The vault password must not be empty."));

    // Only the wrapping changes. The vault key and its fingerprint stay the same, so no box or
    // preference has to be rewritten.
    const std::optional<PasswordWrap::Wrapped> wrapped
        = co_await Private::wrapOffThread(std::make_shared<const VaultKey>(d->core.vaultKeys().key()->clone()),
                                          std::move(newPassword));
    if (!wrapped)
        co_return failed(QStringLiteral("The vault key could not be wrapped: not enough memory."));
    VaultKeyFile next = *d->file();
    next.password = *wrapped;
    const QString error = d->save(next);
    co_return error.isEmpty() ? done() : failed(error);
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::moveToKeyring()
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    const VaultKeyFile *file = d->file();
    if (!file || file->mode != VaultKeyFile::Mode::Password)
        co_return failed(QStringLiteral("This vault has no password."));
    if (!hasKey())
        co_return Result{Outcome::NoKey, QStringLiteral("Unlock the vault with its key first.")};

    // The keyring gets the key before the wrapped copy is dropped from the file. If storing or
    // saving fails, the file still names the password, which goes on opening the vault.
    const Result stored = co_await d->storeInKeyring(*d->core.vaultKeys().key());
    if (!stored.ok())
        co_return stored;
    VaultKeyFile next = *d->file();
    next.mode = VaultKeyFile::Mode::Keyring;
    // Without this the struct would still carry a wrapped key that no longer belongs to its mode.
    next.password.reset();
    const QString error = d->save(next);
    co_return error.isEmpty() ? done() : failed(error);
}

QCoro::Task<VaultKeyService::Result> VaultKeyService::moveToPassword(QString password)
{
    if (d->busy)
        co_return busyResult;
    BusyScope busy(d->busy);
    d->reload();
    const VaultKeyFile *file = d->file();
    if (!file || file->mode != VaultKeyFile::Mode::Keyring)
        co_return failed(QStringLiteral("This vault does not keep its key in the keyring."));
    if (!hasKey())
        co_return Result{Outcome::NoKey, QStringLiteral("Unlock the vault with its key first.")};
    if (password.isEmpty())
        co_return failed(QStringLiteral("The vault password must not be empty."));

    // The reverse order of moveToKeyring(): the file must hold the wrapped key before the keyring
    // item goes, or a failed save would leave the vault with no stored key.
    const Result wrapped = co_await d->wrapHeldKey(std::move(password));
    if (!wrapped.ok())
        co_return wrapped;
    co_await d->removeFromKeyring();
    // The move counts as done even if the old item could not be removed, because the key file
    // already names the password.
    co_return done();
}
