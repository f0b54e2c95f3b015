#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The folder automatic backups go to: writes one backup file atomically (a private
// temporary file in the same folder, flushed to the disk, then renamed) and removes
// the oldest of our own backups beyond the count to keep. Only files named like our
// backups are ever listed or removed; everything else in the folder is left alone.
// Safe to call from any thread.
//
//   corvantix-backup-20270103T204501.123Z.json
namespace BackupFolder {

// The name of a backup written at `utcMs` (ms since 1970 UTC).
[[nodiscard]] QString fileNameFor(qint64 utcMs);
// Whether `name` is one of our backup names.
[[nodiscard]] bool isBackupName(const QString &name);
// Our backups in `folder` (regular files with our names only), oldest first.
[[nodiscard]] QStringList backups(const QString &folder);

struct Written
{
    QString fileName;                 // the new backup, when written
    std::optional<QString> error;     // the system's own words when it was not ("No space left on device")
};

// Writes `bytes` as a new backup named for `utcMs` (a later millisecond when that
// name is taken), mode 0600, then keeps only the newest `keep` of our backups.
// A failed write leaves the folder as it was.
[[nodiscard]] Written write(const QString &folder, const QByteArray &bytes, qint64 utcMs, int keep);

} // namespace BackupFolder
