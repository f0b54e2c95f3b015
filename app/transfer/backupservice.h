#pragma once

#include "transfer/aegiscrypt.h"
#include "transfer/backupfolder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <optional>

class Clock;
class PreferenceStore;
class RecordStore;
class SecureStorageService;
class VaultRepository;

// Automatic encrypted backups: after every change of the vault box, a backup of the
// whole vault in the encrypted Aegis form goes into the chosen folder. Changes in a
// row make one backup; sealing and writing run off the UI thread, and the oldest of
// our backups beyond the count to keep are removed. The password is never stored:
// the master key and the password slot holding it are kept as protected values and
// each backup seals the database with that key under a fresh nonce.
class BackupService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupService)

public:
    static constexpr int defaultKeepCount = 20;
    static constexpr int maxKeepCount = 1000;
    static constexpr qsizetype minPasswordLength = 8;
    // Changes this close together go into one backup.
    static constexpr std::chrono::milliseconds coalesceWindow{250};

    BackupService(RecordStore &store, VaultRepository &vault, SecureStorageService &secure,
                  PreferenceStore &preferences, const Clock &clock, QObject *parent = nullptr);
    // Waits for a backup being written, so it is never cut short.
    ~BackupService() override;

    // The password slot's cost; the format's own unless a test needs it quick.
    void setScryptCost(AegisScryptCost cost) { m_cost = cost; }

    // A folder and a password are set: changes are backed up.
    [[nodiscard]] bool isSetUp() const;
    [[nodiscard]] std::optional<QString> folder() const;
    [[nodiscard]] bool hasPassword() const;
    [[nodiscard]] int keepCount() const;
    // Each false when the preference could not be saved.
    bool setFolder(const QString &folder);
    bool setKeepCount(int count);
    // Makes a new master key and slot for `password` off the UI thread, then backs
    // up at once; `passwordSet` tells how it ended.
    void setPassword(QString password);
    [[nodiscard]] bool settingPassword() const { return m_settingPassword; }
    // Forgets folder, key and slot; the backups already written stay.
    void turnOff();

    // When the last backup was written, ms since 1970 UTC; absent before the first.
    [[nodiscard]] std::optional<qint64> lastWrittenMs() const;
    // Why the last try failed, in the system's words; absent after a success.
    [[nodiscard]] std::optional<QString> lastError() const;
    [[nodiscard]] bool writing() const { return m_writing; }
    // A change is waiting for (or being written into) a backup.
    [[nodiscard]] bool pending() const { return m_changes != m_covered; }

    // Writes a backup of the vault as it is now, at once, when backups are set up;
    // true when it was written. For flows that are about to remove many accounts.
    QCoro::Task<bool> backupNow();
    // backupNow where backups are set up; true where they are not (nothing to keep).
    // What a removal of many accounts waits for before it goes on.
    QCoro::Task<bool> backupIfSetUp();

Q_SIGNALS:
    // Folder, password, count, the last result or whether one is being written changed.
    void stateChanged();
    // A backup that holds every change up to `serial` ended.
    void written(quint64 serial, bool ok);
    void passwordSet(bool ok);

private:
    void vaultChanged(const QString &boxName);
    void startWrite();
    void finishWrite(quint64 serial, BackupFolder::Written result);
    void finishPassword(AegisCrypt::SlotKey key);
    void scheduleNext();

    RecordStore &m_store;
    VaultRepository &m_vault;
    SecureStorageService &m_secure;
    PreferenceStore &m_preferences;
    const Clock &m_clock;
    AegisScryptCost m_cost;
    // One thread: backups are written one after the other.
    QThreadPool m_pool;
    QTimer m_coalesce;
    // Counts changes (and requests for a backup now); a backup covers the count it saw.
    quint64 m_changes = 0;
    quint64 m_covered = 0;
    bool m_writing = false;
    bool m_urgent = false;
    bool m_settingPassword = false;
};
