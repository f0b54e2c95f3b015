#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Box;
class RecordStore;

// Account ids of one vault box that this device keeps a record of, by kind:
// - DeletedHere: deleted on this device. Migration copies accounts out of older
//   local boxes at every start and sign-in; it skips these ids, so a deletion stays
//   a deletion without ever writing a box that is not the current user's (an older
//   box may be another user's own vault).
// - KeptHere: deleted by the service, and the user chose to keep them on this
//   device: sync runs neither remove them nor ask about them again.
//
// Each kind in a box of its own, "local_deletions_<vault box name>" or
// "kept_deletions_<vault box name>": the id is the key, the time in milliseconds
// the value.
class LocalDeletions final
{
public:
    enum class Kind { DeletedHere, KeptHere };

    // Throws StoreError when the box cannot be opened.
    LocalDeletions(RecordStore &store, const QString &vaultBoxName, Kind kind = Kind::DeletedHere);

    // One append for all of them; throws StoreError and records none on failure.
    void remember(const QStringList &ids, qint64 nowMs);
    [[nodiscard]] QSet<QString> ids() const;
    // The ids recorded for that vault box; none, without making the box, when
    // nothing was ever recorded for it.
    [[nodiscard]] static QSet<QString> recorded(RecordStore &store, const QString &vaultBoxName,
                                                Kind kind = Kind::DeletedHere);

    [[nodiscard]] static QString boxNameFor(const QString &vaultBoxName, Kind kind = Kind::DeletedHere);

private:
    Box &m_box;
};
