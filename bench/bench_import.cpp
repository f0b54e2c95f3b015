// Importing a CSV export into a vault that already holds 10,000 accounts, from the
// file to the flushed box: reading and parsing the file, the duplicate test against
// every stored account, sealing, and the one batched write.
//
// Two figures: 10,000 rows may take at most 3x the time of writing the same 10,000
// records in one batch (the least an import must do), so the per-row work beside
// the write stays small; and 100,000 rows at most 12x the time of 10,000, so the
// import grows linearly (no per-row look-up over the vault or over earlier rows).
#include "platform/clock.h"
#include "platform/hostinfo.h"
#include "platform/randomsource.h"
#include "services/otpimportservice.h"
#include "services/securestorageservice.h"
#include "services/vaultaccounts.h"
#include "services/currentuser.h"
#include "services/vaultrepository.h"
#include "storage/jsonpreferencestore.h"
#include "storage/otpaccountadapter.h"
#include "storage/passwordentryadapter.h"
#include "storage/recordstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ratio.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStored = 10'000;
constexpr qint64 kNowMs = 1'718'000'000'000;
const QString kBoxName = u"otp_accounts_default"_s;
const QString kBoxFile = kBoxName + u".box"_s;

const QStringList &services()
{
    static const QStringList list{u"GitHub"_s, u"Google"_s, u"Microsoft"_s, u"Amazon Web Services"_s,
                                  u"Dropbox"_s, u"Proton Mail"_s, u"Bitwarden"_s, u"Cloudflare"_s};
    return list;
}

// A 32-character Base32 secret that differs per row.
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

// Sealed records like the ones the app stores; `first` keeps service and label
// pairs apart. Import ids ("<ms>_<n>") as an import writes them, else ids of
// accounts added by hand earlier.
QList<std::pair<BoxKey, Value>> records(int first, int count, bool importIds)
{
    QList<std::pair<BoxKey, Value>> entries;
    entries.reserve(count);
    for (int i = first; i < first + count; ++i) {
        const QString id = importIds ? QString::number(kNowMs) + u'_' + QString::number(i - first)
                                     : QString::number(kNowMs - 1'000'000 + i);
        const QString &service = services()[i % services().size()];
        OTPAccount account = OTPAccount::withPlainSecret(
            id, service, secretFor(i), service, QDateTime::fromMSecsSinceEpoch(kNowMs),
            u"user%1@example.com"_s.arg(i), u"default_user"_s);
        entries.append({BoxKey(id), StoredRecord{VaultRepository::otpAccountTypeId, std::move(account)}});
    }
    return entries;
}

// An export of `rows` accounts, none of them in the stored vault.
QByteArray csvOf(int rows)
{
    QString text = u"Service,Account,Secret\r\n"_s;
    text.reserve(rows * 64);
    for (int i = kStored; i < kStored + rows; ++i) {
        text += services()[i % services().size()] + u',' + u"user%1@example.com"_s.arg(i) + u',' + secretFor(i)
            + u"\r\n"_s;
    }
    return text.toUtf8();
}

// The files every iteration starts from: a vault of 10,000 accounts and two exports.
struct Template
{
    QTemporaryDir dir;
    QString csv10k;
    QString csv100k;
    QList<std::pair<BoxKey, Value>> batch10k;   // the reference's records

    Template()
    {
        {
            RecordStore store(dir.path());
            store.registerAdapter(std::make_shared<OTPAccountAdapter>());
            store.registerAdapter(std::make_shared<PasswordEntryAdapter>());
            store.openBox(kBoxName).putAll(records(0, kStored, false));
        }
        csv10k = write(u"10k.csv"_s, csvOf(10'000));
        csv100k = write(u"100k.csv"_s, csvOf(100'000));
        batch10k = records(kStored, 10'000, true);
    }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }
};

Template &files()
{
    static Template t;
    return t;
}

// A vault of 10,000 accounts in a fresh folder, open and ready, as the app holds it.
struct Vault
{
    QTemporaryDir dir;
    std::unique_ptr<RecordStore> store;
    std::unique_ptr<JsonPreferenceStore> prefs;
    SystemHostInfo host;
    SystemRandomSource random;
    std::unique_ptr<SecureStorageService> secure;
    FixedClock clock{kNowMs};
    std::unique_ptr<CurrentUser> user;
    std::unique_ptr<VaultRepository> locator;
    std::unique_ptr<VaultAccounts> accounts;

    Vault()
    {
        QFile::copy(QDir(files().dir.path()).filePath(kBoxFile), dir.filePath(kBoxFile));
        store = std::make_unique<RecordStore>(dir.path());
        store->registerAdapter(std::make_shared<OTPAccountAdapter>());
        store->registerAdapter(std::make_shared<PasswordEntryAdapter>());
        prefs = std::make_unique<JsonPreferenceStore>(dir.path());
        secure = std::make_unique<SecureStorageService>(*prefs, host, random);
        user = std::make_unique<CurrentUser>(*secure);
        locator = std::make_unique<VaultRepository>(*store, *user);
        accounts = std::make_unique<VaultAccounts>(*locator, clock);
        (void)locator->getUserBox();   // opened and read, as the running app has it
    }

    [[nodiscard]] qsizetype size() { return locator->getUserBox().size(); }
};

void importRows(benchmark::State &state, const QString &csv, int rows)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto vault = std::make_unique<Vault>();
        state.ResumeTiming();

        const _ImportResult result = vault->accounts->importCsv(OTPImportService::readCsvFile(csv));

        state.PauseTiming();
        if (result.importedCount != rows || vault->size() != kStored + rows) {
            state.SkipWithError("wrong number of imported accounts");
            return;
        }
        vault.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_Import10kInto10k(benchmark::State &state)
{
    importRows(state, files().csv10k, 10'000);
}
BENCHMARK(BM_Import10kInto10k)->Unit(benchmark::kMillisecond);

void BM_Import100kInto10k(benchmark::State &state)
{
    importRows(state, files().csv100k, 100'000);
}
// Long enough for a few runs: one run of 100,000 rows is too noisy to compare.
BENCHMARK(BM_Import100kInto10k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The reference: the same 10,000 records, already built, written in one batch.
void BM_PutAll10kInto10k(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto vault = std::make_unique<Vault>();
        Box &box = vault->locator->getUserBox().raw();
        state.ResumeTiming();

        box.putAll(files().batch10k);

        state.PauseTiming();
        if (vault->size() != kStored + 10'000) {
            state.SkipWithError("wrong number of records");
            return;
        }
        vault.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_PutAll10kInto10k)->Unit(benchmark::kMillisecond);

} // namespace

CORVANTIX_RATIO("BM_Import10kInto10k", "BM_PutAll10kInto10k", 3.0, "import 10k rows vs putAll 10k records");
CORVANTIX_RATIO("BM_Import100kInto10k/min_time:3.000", "BM_Import10kInto10k", 12.0, "import 100k rows vs 10k rows (linear)");
