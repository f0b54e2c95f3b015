/*
 * Stores ids as the keys of a box named after the vault box; writing needs an instance, while
 * reading goes through a static lookup.
 */
#include "account/keptdeletions.h"

#include "storage/box.h"
#include "storage/recordstore.h"

KeptDeletions::KeptDeletions(RecordStore &store, const QString &vaultBoxName)
    : m_box(store.openBox(boxNameFor(vaultBoxName)))
{
}

// Lower-casing makes names differing only in case share one box: "Vault_A" and "vault_a" both give
// "kept_deletions_vault_a".
QString KeptDeletions::boxNameFor(const QString &vaultBoxName)
{
    // Not "otp_accounts…": migration must never take this box for a vault.
    return QStringLiteral("kept_deletions_") + vaultBoxName.toLower();
}

void KeptDeletions::remember(const QStringList &ids, qint64 nowMs)
{
    QList<std::pair<BoxKey, Value>> entries;
    entries.reserve(ids.size());
    for (const QString &id : ids) {
        // An id already recorded is skipped, so it keeps its first time.
        if (!m_box.containsKey(BoxKey(id)))
            entries.append({BoxKey(id), Value(nowMs)});
    }
    if (!entries.isEmpty())
        m_box.putAll(entries);
}

QSet<QString> KeptDeletions::recorded(RecordStore &store, const QString &vaultBoxName)
{
    // Must precede the constructor below, which opens the box.
    if (!store.hasBox(boxNameFor(vaultBoxName)))
        return {};
    QSet<QString> out;
    for (const BoxKey &key : KeptDeletions(store, vaultBoxName).m_box.keys()) {
        if (const auto *text = std::get_if<QString>(&key))
            out.insert(*text);
    }
    return out;
}
