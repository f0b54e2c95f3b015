#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Box;
class RecordStore;

// The account ids deleted on this device from one vault box. Migration copies
// accounts out of older local boxes at every start and sign-in; it skips these
// ids, so a deletion stays a deletion without ever writing a box that is not the
// current user's (an older box may be another user's own vault).
//
// Kept in a box of its own, "local_deletions_<vault box name>": the id is the key,
// the time of the deletion in milliseconds the value.
class LocalDeletions final
{
public:
    // Throws StoreError when the box cannot be opened.
    LocalDeletions(RecordStore &store, const QString &vaultBoxName);

    // One append for all of them; throws StoreError and records none on failure.
    void remember(const QStringList &ids, qint64 nowMs);
    [[nodiscard]] QSet<QString> ids() const;
    // The ids recorded for that vault box; none, without making the box, when
    // nothing was ever deleted from it here.
    [[nodiscard]] static QSet<QString> recorded(RecordStore &store, const QString &vaultBoxName);

    [[nodiscard]] static QString boxNameFor(const QString &vaultBoxName);

private:
    Box &m_box;
};
