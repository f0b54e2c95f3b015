/*
 * Turns vault changes and explicit requests into encrypted backup files, one at a time. Each
 * change or request raises m_changes; startWrite notes that count as its serial, reads the vault
 * and key on the UI thread, and passes copies to a single-thread pool that seals and writes. The
 * result comes back through a queued call to finishWrite, which advances m_covered, announces the
 * serial and starts another round if the counts still differ. Password derivation shares the same
 * pool, so it never runs alongside a write.
 */
#include "transfer/backupservice.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "transfer/cryptoparts.h"
#include "transfer/transferexport.h"
#include "transfer/vaultexport.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QString key(const PreferenceKeys::TextKey &k)
{
    return k.key();
}

// The sealed file of the vault's accounts; absent when the stored key is unusable.
std::optional<QByteArray> sealedBackup(const QList<OTPImportEntry> &accounts, const QByteArray &masterKey,
                                       const QByteArray &slot)
{
    QByteArray database = TransferExport::aegisDatabase(accounts);
    std::optional<QByteArray> file = AegisCrypt::sealWithKey(database, masterKey, slot);
    CryptoParts::wipe(database);
    return file;
}

} // namespace

BackupService::BackupService(RecordStore &store, VaultRepository &vault, SecureStorageService &secure,
                             PreferenceStore &preferences, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_vault(vault)
    , m_secure(secure)
    , m_preferences(preferences)
    , m_clock(clock)
{
    m_pool.setMaxThreadCount(1);
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(coalesceWindow);
    // The timer and backupNow() both end in startWrite, so the checks there serve both paths.
    connect(&m_coalesce, &QTimer::timeout, this, &BackupService::startWrite);
    m_store.setChangeListener([this](const QString &boxName) { vaultChanged(boxName); });
}

BackupService::~BackupService()
{
    // The listener captures this, so it is taken out of the store before anything else is torn
    // down.
    m_store.setChangeListener({});
    // Pool tasks use this to post their results, so the object has to outlive them.
    m_pool.waitForDone();
    // Whoever still waits in backupNow() ends now, without a backup.
    Q_EMIT written(std::numeric_limits<quint64>::max(), false);
}

bool BackupService::isSetUp() const
{
    return folder().has_value() && hasPassword();
}

std::optional<QString> BackupService::folder() const
{
    // An empty stored path counts as no folder, so setFolder with an empty string leaves backups
    // not set up.
    std::optional<QString> stored = m_preferences.getString(PreferenceKeys::backupFolder.key());
    if (stored && stored->isEmpty())
        return std::nullopt;
    return stored;
}

bool BackupService::hasPassword() const
{
    // Tests only that both values are present, not that they can be read; a value that cannot be
    // read shows up in startWrite as a failed backup.
    return m_preferences.contains(key(PreferenceKeys::backupMasterKey))
        && m_preferences.contains(key(PreferenceKeys::backupPasswordSlot));
}

int BackupService::keepCount() const
{
    const qint64 stored = m_preferences.getInt(PreferenceKeys::backupKeepCount.key())
                              .value_or(PreferenceKeys::backupKeepCount.whenAbsent);
    // Bounds the stored number before narrowing it to int: 0 becomes 1 and 5000 becomes 1000.
    return int(qBound(qint64(1), stored, qint64(maxKeepCount)));
}

bool BackupService::setFolder(const QString &folder)
{
    if (!m_preferences.setString(PreferenceKeys::backupFolder.key(), folder))
        return false;
    Q_EMIT stateChanged();
    // The first backup shows at once whether the folder takes it.
    if (isSetUp())
        QCoro::connect(backupNow(), this, [](bool) {});
    return true;
}

bool BackupService::setKeepCount(int count)
{
    if (count < 1 || count > maxKeepCount)
        return false;
    if (!m_preferences.setInt(PreferenceKeys::backupKeepCount.key(), count))
        return false;
    Q_EMIT stateChanged();
    return true;
}

void BackupService::setPassword(QString password)
{
    // A call made while a derivation is running is dropped, and gets no passwordSet of its own.
    if (m_settingPassword)
        return;
    m_settingPassword = true;
    Q_EMIT stateChanged();
    // scrypt takes a moment and 32 MiB on purpose: off the UI thread.
    m_pool.start([this, password = std::move(password), cost = m_cost]() mutable {
        AegisCrypt::SlotKey made = AegisCrypt::makePasswordSlot(password, cost);
        password.fill(u'\0');
        // Queued to this object's thread, so the members and stored values are changed there and
        // not on the pool thread.
        QMetaObject::invokeMethod(
            this, [this, made = std::move(made)]() mutable { finishPassword(std::move(made)); },
            Qt::QueuedConnection);
    });
}

void BackupService::finishPassword(AegisCrypt::SlotKey made)
{
    m_settingPassword = false;
    const QString keyHex = QString::fromLatin1(made.masterKey.toHex());
    CryptoParts::wipe(made.masterKey);
    const bool ok = m_secure.write(key(PreferenceKeys::backupMasterKey), keyHex)
        && m_secure.write(key(PreferenceKeys::backupPasswordSlot), QString::fromUtf8(made.slot));
    if (!ok)
        qCWarning(lcApp) << "Backups: the new backup password could not be stored";
    Q_EMIT stateChanged();
    Q_EMIT passwordSet(ok);
    if (ok && isSetUp())
        QCoro::connect(backupNow(), this, [](bool) {});
}

void BackupService::turnOff()
{
    m_coalesce.stop();
    m_preferences.remove(PreferenceKeys::backupFolder.key());
    m_secure.remove(key(PreferenceKeys::backupMasterKey));
    m_secure.remove(key(PreferenceKeys::backupPasswordSlot));
    m_preferences.remove(key(PreferenceKeys::backupLastError));
    // Marks outstanding changes as dealt with, so pending() turns false and no write is scheduled
    // for them. A write already on the pool is not cancelled and still reports through
    // finishWrite.
    m_covered = m_changes;
    Q_EMIT stateChanged();
    // A backupNow() still waiting gets no backup now.
    Q_EMIT written(m_changes, false);
}

std::optional<qint64> BackupService::lastWrittenMs() const
{
    return m_preferences.getInt(PreferenceKeys::backupLastWritten.key());
}

std::optional<QString> BackupService::lastError() const
{
    return m_preferences.getString(key(PreferenceKeys::backupLastError));
}

void BackupService::vaultChanged(const QString &boxName)
{
    if (!isSetUp())
        return;
    // Reading the box name may throw; the change is then ignored, so the exception does not reach
    // the store that called the listener.
    try {
        if (boxName != m_vault.vaultBoxName().toLower())
            return;
    } catch (const std::exception &) {
        return;
    }
    // Counted even while a write is running: that write holds an older serial, so finishWrite sees
    // the difference and schedules another.
    ++m_changes;
    scheduleNext();
}

void BackupService::scheduleNext()
{
    // While a write runs nothing is started here; finishWrite calls this again once it ends.
    if (m_writing || m_changes == m_covered)
        return;
    if (m_urgent) {
        m_coalesce.stop();
        startWrite();
    } else if (!m_coalesce.isActive()) {
        m_coalesce.start();
    }
}

QCoro::Task<bool> BackupService::backupNow()
{
    if (!isSetUp())
        co_return false;
    // Raising the count forces a write even when no change is outstanding, and gives this request
    // a serial to wait for.
    const quint64 wanted = ++m_changes;
    m_urgent = true;
    scheduleNext();
    QPointer<BackupService> self(this);
    for (;;) {
        // An earlier write may end first. If serial 4 is being written when this request becomes
        // 5, written(4) is passed over and the loop waits for 5 or higher.
        const auto [serial, ok] = co_await qCoro(this, &BackupService::written);
        if (!self)
            co_return false;
        if (serial >= wanted)
            co_return ok;
    }
}

QCoro::Task<bool> BackupService::backupIfSetUp()
{
    if (!isSetUp())
        co_return true;
    co_return co_await backupNow();
}

void BackupService::startWrite()
{
    if (m_writing || m_changes == m_covered)
        return;
    // Taken before the vault is read, so a change arriving later has a higher number and is not
    // mistaken for covered.
    const quint64 serial = m_changes;
    // Cleared at the start, so a backupNow() arriving during this write can set it again for the
    // next one.
    m_urgent = false;
    if (!isSetUp()) {
        m_covered = serial;
        return;
    }
    m_writing = true;
    Q_EMIT stateChanged();

    // What the worker needs is copied here, on the UI thread: it owns all it reads.
    std::optional<QString> keyHex = m_secure.read(key(PreferenceKeys::backupMasterKey));
    std::optional<QString> slot = m_secure.read(key(PreferenceKeys::backupPasswordSlot));
    // isSetUp() has just found a folder, so the optional has a value here.
    const QString folderPath = *folder();
    const int keep = keepCount();
    const qint64 nowMs = m_clock.nowMs();
    // Only reading the box stays here; opening the secrets and all after it run on the worker.
    QList<OTPAccount> stored;
    QString userId;
    std::optional<QString> failure;
    try {
        stored = m_vault.accountsNewestFirst();
        userId = m_vault.sealingUserId();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << u"Backups: reading the vault failed:"_s << QString::fromUtf8(error.what());
        failure = u"The accounts could not be read"_s;
    }
    // Checked after the vault was read, so this message replaces a read failure when both happen.
    if (!keyHex || !slot)
        failure = u"The backup password could not be read on this computer; set it again"_s;
    if (failure) {
        // Reported like any other result: after this call, never inside it.
        QMetaObject::invokeMethod(
            this, [this, serial, failure] { finishWrite(serial, {QString(), failure}); }, Qt::QueuedConnection);
        return;
    }

    QByteArray masterKey = QByteArray::fromHex(keyHex->toLatin1());
    keyHex->fill(u'\0');
    // The task reads no members: everything is captured by value, and this serves only to post the
    // result.
    m_pool.start([this, serial, stored = std::move(stored), userId, masterKey = std::move(masterKey),
                  slot = slot->toUtf8(), folderPath, keep, nowMs]() mutable {
        // Accounts whose secret cannot be opened are logged and left out; the backup of the others
        // still counts as written.
        VaultExport opened = VaultExport::fromRecords(stored, userId);
        if (opened.unreadable > 0)
            qCWarning(lcApp) << "Backups:" << opened.unreadable << "accounts left out, their secret cannot be opened";
        QList<OTPImportEntry> accounts = std::move(opened.accounts);
        BackupFolder::Written result;
        if (std::optional<QByteArray> file = sealedBackup(accounts, masterKey, slot)) {
            result = BackupFolder::write(folderPath, *file, nowMs, keep);
            CryptoParts::wipe(*file);
        } else {
            result.error = u"The stored backup key is damaged; set the backup password again"_s;
        }
        CryptoParts::wipe(masterKey);
        for (OTPImportEntry &account : accounts)
            account.secret.fill(u'\0');
        QMetaObject::invokeMethod(
            this, [this, serial, result = std::move(result)] { finishWrite(serial, result); }, Qt::QueuedConnection);
    });
}

void BackupService::finishWrite(quint64 serial, BackupFolder::Written result)
{
    // Cleared before the signals and scheduleNext(), which would return at once while it is set.
    m_writing = false;
    // Advances after a failure too, so a failed backup is not retried by itself; the next change
    // or request tries again. The maximum keeps the count from going back: if turnOff() has
    // covered 6, a late result for 4 leaves it at 6.
    m_covered = qMax(m_covered, serial);
    if (result.error) {
        qCWarning(lcApp).noquote() << u"Backups: the backup was not written:"_s << *result.error;
        if (!m_preferences.setString(key(PreferenceKeys::backupLastError), *result.error))
            qCWarning(lcApp) << "Backups: could not store why the backup failed";
    } else {
        qCInfo(lcApp).noquote() << u"Backups: wrote"_s << result.fileName;
        // This is the time the result arrived, which can be later than the time in the file's
        // name, taken when the write began.
        m_preferences.setInt(PreferenceKeys::backupLastWritten.key(), m_clock.nowMs());
        m_preferences.remove(key(PreferenceKeys::backupLastError));
    }
    Q_EMIT stateChanged();
    Q_EMIT written(serial, !result.error.has_value());
    // Last, so those waiting hear of this result before the next write begins.
    scheduleNext();
}
