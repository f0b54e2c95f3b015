/*
 * Keeps a separate id set per vault box and kind, each in its own box. The kind only picks the box
 * name at construction; after that both kinds share the same code.
 */
#include "account/localdeletions.h"

#include "storage/box.h"
#include "storage/recordstore.h"

LocalDeletions::LocalDeletions(RecordStore &store, const QString &vaultBoxName, Kind kind)
    : m_box(store.openBox(boxNameFor(vaultBoxName, kind)))
{
}

QString LocalDeletions::boxNameFor(const QString &vaultBoxName, Kind kind)
{
    // Not "otp_accounts…": migration must never take these boxes for a vault.
    const QString prefix = kind == Kind::KeptHere ? QStringLiteral("kept_deletions_") : QStringLiteral("local_deletions_");
    // KeptHere with "Vault_A" gives "kept_deletions_vault_a", DeletedHere
    // "local_deletions_vault_a".
    return prefix + vaultBoxName.toLower();
}

void LocalDeletions::remember(const QStringList &ids, qint64 nowMs)
{
    QList<std::pair<BoxKey, Value>> entries;
    entries.reserve(ids.size());
    for (const QString &id : ids) {
        // Checks the box only, not `entries`: an id repeated within `ids` is appended twice, both
        // with the same time.
        if (!m_box.containsKey(BoxKey(id)))
            entries.append({BoxKey(id), Value(nowMs)});
    }
    // When all ids were known already, nothing is written.
    if (!entries.isEmpty())
        m_box.putAll(entries);
}

QSet<QString> LocalDeletions::recorded(RecordStore &store, const QString &vaultBoxName, Kind kind)
{
    if (!store.hasBox(boxNameFor(vaultBoxName, kind)))
        return {};
    return LocalDeletions(store, vaultBoxName, kind).ids();
}

QSet<QString> LocalDeletions::ids() const
{
    QSet<QString> out;
    for (const BoxKey &key : m_box.keys()) {
        // Keys can hold other types than text; those are passed over.
        if (const auto *text = std::get_if<QString>(&key))
            out.insert(*text);
    }
    return out;
}
