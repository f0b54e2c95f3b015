// An automatic backup of a 1,000-account vault: the whole write (the vault read,
// the database JSON, AES-256-GCM with the kept master key, the file flushed to the
// disk and renamed, the oldest removed) and the part of it the UI thread waits for
// (reading the box's records and handing the rest to the worker). The UI part may
// take at most half of the whole (about a quarter here): opening the secrets,
// sealing, writing and flushing happen off the UI thread, and the write with its
// flush back on it would pass the limit.
#include "platform/clock.h"
#include "platform/hostinfo.h"
#include "platform/randomsource.h"
#include "services/currentuser.h"
#include "services/securestorageservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/jsonpreferencestore.h"
#include "storage/otpaccountadapter.h"
#include "storage/passwordentryadapter.h"
#include "storage/recordstore.h"
#include "transfer/backupfolder.h"
#include "transfer/backupservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "ratio.h"

#include <benchmark/benchmark.h>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr int kAccounts = 1'000;
constexpr qint64 kNowMs = 1'718'000'000'000;

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_backup";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

QString secretFor(int row)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString secret(32, u'A');
    quint64 x = quint64(row) * 0x9E3779B97F4A7C15ull + 1;
    for (qsizetype i = 0; i < secret.size(); ++i) {
        x ^= x >> 13;
        x *= 0xBF58476D1CE4E5B9ull;
        secret[i] = QLatin1Char(alphabet[(x >> 27) & 31]);
    }
    return secret;
}

// A vault of 1,000 accounts with backups set up, as the running app holds it.
struct BackedUpVault
{
    QTemporaryDir dir;
    QString folder = dir.filePath(u"backups"_s);
    RecordStore store{dir.filePath(u"data"_s)};
    JsonPreferenceStore prefs{dir.filePath(u"data"_s)};
    SystemHostInfo host;
    SystemRandomSource random;
    SecureStorageService secure{prefs, host, random};
    FixedClock clock{kNowMs};
    CurrentUser user{secure};
    VaultRepository vault{store, user};
    VaultAccounts accounts{vault, clock};
    std::unique_ptr<BackupService> backups;

    BackedUpVault()
    {
        app();
        QDir().mkpath(folder);
        store.registerAdapter(std::make_shared<OTPAccountAdapter>());
        store.registerAdapter(std::make_shared<PasswordEntryAdapter>());
        QList<OTPImportEntry> entries;
        for (int i = 0; i < kAccounts; ++i)
            entries.append({u"Service %1"_s.arg(i), secretFor(i), u"Issuer %1"_s.arg(i % 40),
                            u"user%1@example.com"_s.arg(i), {}});
        (void)accounts.importEntries(entries, {});
        // One line per backup would drown the figures.
    QLoggingCategory::setFilterRules(u"corvantix.app.info=false"_s);
    backups = std::make_unique<BackupService>(store, vault, secure, prefs, clock);
        backups->setFolder(folder);
        QSignalSpy written(backups.get(), &BackupService::written);
        backups->setPassword(u"bench password"_s);
        while (written.isEmpty())
            written.wait(10'000);
    }

    // Starts one backup now; returns once the UI thread is free again.
    QCoro::Task<bool> start()
    {
        clock.advance(1000);
        return backups->backupNow();
    }
};

BackedUpVault &vault()
{
    static BackedUpVault v;
    return v;
}

void waitFor(QCoro::Task<bool> &task)
{
    QEventLoop loop;
    while (!task.isReady())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_BackupWrite1k(benchmark::State &state)
{
    BackedUpVault &v = vault();
    for (auto _ : state) {
        QCoro::Task<bool> task = v.start();
        waitFor(task);
    }
    if (BackupFolder::backups(v.folder).size() > BackupService::defaultKeepCount)
        state.SkipWithError("the count to keep was not kept");
}
BENCHMARK(BM_BackupWrite1k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackupUiThread1k(benchmark::State &state)
{
    BackedUpVault &v = vault();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<bool> task = v.start();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        waitFor(task);
    }
}
BENCHMARK(BM_BackupUiThread1k)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

CORVANTIX_RATIO("BM_BackupUiThread1k/manual_time", "BM_BackupWrite1k/real_time", 0.5,
                "the UI thread's share of a 1,000-account backup");
