#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Box;
class RecordStore;

// The account ids of one vault box that the service deleted and the user chose to
// keep on this device: sync runs neither remove them nor ask about them again.
//
// Kept in a box of its own, "kept_deletions_<vault box name>": the id is the key,
// the time of the choice in milliseconds the value.
class KeptDeletions final
{
public:
    // Throws StoreError when the box cannot be opened.
    KeptDeletions(RecordStore &store, const QString &vaultBoxName);

    // One append for all of them; throws StoreError and records none on failure.
    void remember(const QStringList &ids, qint64 nowMs);
    // The ids recorded for that vault box; none, without making the box, when
    // nothing was ever kept there.
    [[nodiscard]] static QSet<QString> recorded(RecordStore &store, const QString &vaultBoxName);

    [[nodiscard]] static QString boxNameFor(const QString &vaultBoxName);

private:
    Box &m_box;
};
