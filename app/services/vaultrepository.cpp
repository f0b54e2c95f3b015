#include "services/vaultrepository.h"

#include "models/base32secret.h"
#include "platform/secretwipe.h"
#include "sealing/encryptionservice.h"
#include "services/currentuser.h"
#include "storage/recordstore.h"

#include <algorithm>

namespace {

// The cleaned Base32 text when `text` is a secret that gives codes.
std::optional<QString> base32Of(const QString &text)
{
    // Returns the parsed secret's own text, not the input, so callers get the cleaned form.
    const std::optional<Base32Secret> secret = Base32Secret::from(text);
    return secret ? std::optional<QString>(secret->text()) : std::nullopt;
}

bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return !text.isEmpty();
}

} // namespace

VaultRepository::VaultRepository(RecordStore &store, CurrentUser &user)
    : m_store(store)
    , m_user(user)
{
}

QString VaultRepository::vaultBoxName()
{
    return m_user.vaultBoxName();
}

QString VaultRepository::sealingUserId()
{
    return m_user.userId();
}

QString VaultRepository::readOnlyReason() const
{
    return m_store.readOnlyReason();
}

TypedBox<OTPAccount> VaultRepository::getUserBox()
{
    return m_store.openTypedBox<OTPAccount>(vaultBoxName(), otpAccountTypeId);
}

QList<OTPAccount> VaultRepository::accountsNewestFirst()
{
    QList<OTPAccount> accounts = getUserBox().values();
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const OTPAccount &a, const OTPAccount &b) { return a.createdAt > b.createdAt; });
    return accounts;
}

void VaultRepository::put(const OTPAccount &account)
{
    getUserBox().put(account.id, account);
}

// Works on its own copy, so the caller's account keeps the old title. The whole record is written,
// not just the title.
void VaultRepository::rename(OTPAccount account, const QString &title)
{
    account.service = title;
    put(account);
}

void VaultRepository::remove(const QString &id)
{
    getUserBox().remove(id);
}

std::optional<OTPAccount> VaultRepository::advanceCounter(const QString &id)
{
    TypedBox<OTPAccount> box = getUserBox();
    std::optional<OTPAccount> account = box.get(id);
    if (!account || account->parameters.type != OtpParameters::Type::Hotp)
        return std::nullopt;
    // Steps the counter read from the box, not one held by a caller: a stored 4 is saved and
    // returned as 5. If the write throws, no account is returned.
    ++account->parameters.counter;
    box.put(account->id, *account);
    return account;
}

QByteArray VaultRepository::sealingKey()
{
    return EncryptionService::sealingKeyFor(sealingUserId());
}

std::optional<QString> VaultRepository::openSecret(OTPAccount account, const QString &userId)
{
    try {
        // The opened text is wiped unless it is what is returned.
        QString opened = EncryptionService::decryptSecret(account.secret, userId);
        const WipedOnExit wipeOpened(opened);
        if (auto secret = base32Of(opened))
            return secret;
        // A secret stored with a stray character gives codes (they drop it), so its
        // setup link and export carry the same key. Only readable text qualifies: a
        // pad of the wrong user opens to control and high bytes.
        if (isPrintableAscii(opened)) {
            Base32Secret::CleanBuffer cleaned;
            const WipedOnExit wipeCleaned(cleaned);
            if (Base32Secret::storedInto(opened, cleaned) == Base32Secret::Check::Valid)
                return QString(reinterpret_cast<const QChar *>(cleaned.constData()), cleaned.size());
        }
    } catch (const std::exception &) {
        // Not a sealed text: an older record may keep the Base32 text itself.
    }
    if (auto stored = base32Of(account.secret))
        return stored;
    return base32Of(account.getSecret(userId));
}
