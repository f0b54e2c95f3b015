// Opening a vault box of 10,000 accounts against the least any reader must do with
// the same file: read its bytes and check every frame's CRC-32. Opening may take at
// most twice as long, so locking, indexing and keeping the frames stay small beside
// the I/O and the checksums; records are decoded only when read.
#include "storage/otpaccountadapter.h"
#include "storage/passwordentryadapter.h"
#include "storage/recordstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "ratio.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kAccounts = 10'000;
const QString kBoxName = u"otp_accounts_bench@example.com"_s;

// Used both to write the box and to open it in the timed loop, so the two sides have the same
// adapters registered.
std::unique_ptr<RecordStore> openStore(const QString &home)
{
    auto store = std::make_unique<RecordStore>(home);
    store->registerAdapter(std::make_shared<OTPAccountAdapter>());
    store->registerAdapter(std::make_shared<PasswordEntryAdapter>());
    return store;
}

// A folder holding one box of realistic accounts, written through the store once.
struct BenchBox
{
    QTemporaryDir dir;
    QString path;

    BenchBox()
    {
        const QStringList services{u"GitHub"_s, u"Google"_s, u"Microsoft"_s, u"Amazon Web Services"_s,
                                   u"Dropbox"_s, u"Proton Mail"_s, u"Bitwarden"_s, u"Cloudflare"_s};
        QList<std::pair<BoxKey, Value>> entries;
        entries.reserve(kAccounts);
        const qint64 base = 1'700'000'000'000;
        // Everything derives from i, so each run builds the same accounts. Ids are 7919 apart and
        // therefore unique: i = 1 gives 1700000007919. Every third account has no fourth argument
        // and every fourth no last one, so absent optional values are in the box too.
        for (int i = 0; i < kAccounts; ++i) {
            const QString id = QString::number(base + i * 7919);
            const QString &service = services[i % services.size()];
            // A sealed 32-character Base32 secret is 44 characters of Base64.
            const QString secret = QString::fromLatin1(QByteArray::number(qint64(i) * 2654435761u)
                                                           .repeated(4)
                                                           .left(32)
                                                           .toBase64());
            OTPAccount account(id, service, secret, i % 3 ? std::optional<QString>(service) : std::nullopt,
                               QDateTime::fromMSecsSinceEpoch(base + i * 7919),
                               i % 4 ? std::optional<QString>(u"user%1@example.com"_s.arg(i)) : std::nullopt);
            entries.append({BoxKey(id), StoredRecord{0, std::move(account)}});
        }
        // The store is local and goes when the constructor ends, before a benchmark opens its own
        // on the same folder; only the path is kept.
        auto store = openStore(dir.path());
        Box &box = store->openBox(kBoxName);
        box.putAll(entries);
        path = box.filePath();
    }
};

// Built on the first call and then shared by both benchmarks. They fetch it ahead of their timed
// loops, so writing the accounts is never measured; the folder is removed at program exit.
BenchBox &benchBox()
{
    static BenchBox box;
    return box;
}

void BM_OpenBox10k(benchmark::State &state)
{
    BenchBox &bench = benchBox();
    for (auto _ : state) {
        // A new store each round, so no round can reuse a box opened by the one before. Its
        // destruction at the end of the loop body is timed as well.
        auto store = openStore(bench.dir.path());
        Box &box = store->openBox(kBoxName);
        if (box.size() != kAccounts) {
            state.SkipWithError("wrong number of accounts");
            return;
        }
        benchmark::DoNotOptimize(&box);
    }
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
BENCHMARK(BM_OpenBox10k)->Unit(benchmark::kMillisecond);

void BM_ReadAndCrc10k(benchmark::State &state)
{
    BenchBox &bench = benchBox();
    for (auto _ : state) {
        QFile file(bench.path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the box file");
            return;
        }
        const QByteArray bytes = file.readAll();
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        qsizetype offset = 0;
        int frames = 0;
        // A frame starts with its own length, little-endian, counting the whole frame, and ends
        // with a CRC-32 of everything before it. A length of 100 means the checksum covers bytes 0
        // to 95 and is stored in bytes 96 to 99.
        while (bytes.size() - offset >= 8) {
            const quint32 length = qFromLittleEndian<quint32>(data + offset);
            // Below 8 the two fields would not fit and length - 4 could wrap around; above the
            // remaining bytes the checksum would read past the buffer.
            if (length < 8 || length > bytes.size() - offset)
                break;
            const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), data + offset, length - 4);
            if (crc != qFromLittleEndian<quint32>(data + offset + length - 4))
                break;
            offset += length;
            ++frames;
        }
        // A bad length or checksum only ends the walk early, so this count is what turns it into a
        // failed run.
        if (frames != kAccounts) {
            state.SkipWithError("wrong number of frames");
            return;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetItemsProcessed(state.iterations() * kAccounts);
}
BENCHMARK(BM_ReadAndCrc10k)->Unit(benchmark::kMillisecond);

} // namespace

// The names are matched as text, so they have to follow any renaming of the two functions. With 10
// ms for reading and checking, opening may take up to 20 ms.
CORVANTIX_RATIO("BM_OpenBox10k", "BM_ReadAndCrc10k", 2.0, "open 10k-account box vs read + CRC");
