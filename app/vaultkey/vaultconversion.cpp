/*
 * Walks the vault box by box and preference by preference, rewriting stored values to the sealed
 * form or back to the older ones. Both directions use the key in the core's holder and refuse to
 * start without it. Store errors thrown along the way come back as text, and files left by
 * interrupted runs are deleted only after a run has got through everything.
 */
#include "vaultkey/vaultconversion.h"

#include "main/appcore.h"
#include "sealing/vaultkeyholder.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"
#include "vaultkey/vaultkeylog.h"

#include <QDir>
#include <QFile>

namespace {

// The boxes that hold account records, opened.
QList<Box *> accountBoxes(RecordStore &store)
{
    // The pointers refer to boxes the store opened and owns, so they are for use while the store
    // lives. Opening can throw StoreError, which each caller turns into its message.
    QList<Box *> boxes;
    for (const QString &name : store.boxNamesOnDisk()) {
        Box &box = store.openBox(name);
        if (box.holdsRecordsOf(VaultRepository::otpAccountTypeId))
            boxes.append(&box);
    }
    return boxes;
}

// Converting files left by an interrupted conversion hold copies of the vault.
void removeStaleConvertingFiles(const RecordStore &store)
{
    const QDir home(store.home());
    for (const QString &name : home.entryList({QStringLiteral("*.box.converting")}, QDir::Files | QDir::System))
        QFile::remove(home.filePath(name));
}

void warnUnopened(const QStringList &keys)
{
    for (const QString &key : keys)
        qCWarning(lcVaultKey).noquote()
            << QStringLiteral("Protected preference \"%1\" could not be opened; left as stored").arg(key);
}

} // namespace

namespace VaultConversion {

QString openAccountBoxes(AppCore &core)
{
    try {
        (void)accountBoxes(core.recordStore());
    } catch (const StoreError &error) {
        return error.message();
    }
    return {};
}

QString sealWithHeldKey(AppCore &core)
{
    VaultKeyHolder &holder = core.vaultKeys();
    if (!holder.hasKey())
        return QStringLiteral("The vault key is not held");
    QStringList unopened;
    // Preferences go first, and a failed save ends the run before any box is touched. Entries that
    // merely would not open are collected in `unopened` and do not stop it.
    if (!core.secureStorage().resealAll(holder.key(), &unopened))
        return QStringLiteral("The protected preferences could not all be saved");
    warnUnopened(unopened);
    try {
        for (Box *box : accountBoxes(core.recordStore())) {
            // With keepUnreadable, a value that cannot be read is counted instead of ending the
            // conversion; a result of 2 logs one warning and the loop goes on.
            const qsizetype kept = box->convertAll(nullptr, /*keepUnreadable=*/true);
            if (kept > 0)
                qCWarning(lcVaultKey).noquote()
                    << QStringLiteral("Box \"%1\": %2 unreadable values left as stored").arg(box->name()).arg(kept);
        }
    } catch (const StoreError &error) {
        return error.message();
    }
    removeStaleConvertingFiles(core.recordStore());
    return {};
}

QString restoreOlderForms(AppCore &core)
{
    VaultKeyHolder &holder = core.vaultKeys();
    if (!holder.hasKey())
        return QStringLiteral("The vault key is not held");
    try {
        // The key is cloned anew for each box because converting one box makes the holder forget
        // it, and the next box can only be read once it is back.
        for (Box *box : accountBoxes(core.recordStore())) {
            // Read with the key, written without it; the key comes back either way.
            VaultKey spare = holder.key()->clone();
            try {
                box->convertAll([&holder] { holder.forget(); }, /*keepUnreadable=*/false);
            } catch (...) {
                // The holder gets its key back before the exception leaves, so the caller can
                // still reseal the vault after a failure.
                holder.setKey(std::move(spare));
                throw;
            }
            holder.setKey(std::move(spare));
        }
    } catch (const StoreError &error) {
        return error.message();
    }
    QStringList unopened;
    if (!core.secureStorage().resealAll(nullptr, &unopened))
        return QStringLiteral("The protected preferences could not all be saved");
    warnUnopened(unopened);
    removeStaleConvertingFiles(core.recordStore());
    return {};
}

} // namespace VaultConversion
