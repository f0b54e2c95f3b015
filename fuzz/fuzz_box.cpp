// Opens arbitrary bytes as a box file and reads every value. Opening may repair the
// file (skip damaged bytes up to the next good frame, keep a damaged copy, rewrite,
// compact); none of it may crash, leak or hit UB, and a compaction must keep exactly
// the keys that were readable before it.

#include "storage/otpaccountadapter.h"
#include "storage/passwordentryadapter.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Memory-backed when available: every run writes and syncs files.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/fuzz_box-XXXXXX")
                                                      : QDir::tempPath() + QStringLiteral("/fuzz_box-XXXXXX"));
    return dir;
}

std::unique_ptr<RecordStore> openStore()
{
    auto store = std::make_unique<RecordStore>(workDir().path());
    store->registerAdapter(std::make_shared<OTPAccountAdapter>([] { return qint64(0); }));
    store->registerAdapter(std::make_shared<PasswordEntryAdapter>());
    return store;
}

// Every key with whether its value decodes.
QList<std::pair<BoxKey, bool>> readAll(const Box &box)
{
    QList<std::pair<BoxKey, bool>> out;
    for (const BoxKey &key : box.keys()) {
        bool readable = true;
        try {
            (void)box.get(key);
        } catch (const StoreError &) {
            readable = false;
        }
        out.append({key, readable});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Damaged inputs are the norm here; their warning lines would drown the output.
    QLoggingCategory::setFilterRules(QStringLiteral("corvantix.store.warning=false"));
    if (!workDir().isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDir dir(workDir().path());
    {
        QFile file(dir.filePath(QStringLiteral("fuzz.box")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }

    try {
        QList<std::pair<BoxKey, bool>> before;
        {
            auto store = openStore();
            Box &box = store->openBox(QStringLiteral("fuzz"));
            before = readAll(box);
            box.compact();
        }
        auto store = openStore();
        if (readAll(store->openBox(QStringLiteral("fuzz"))) != before)
            std::abort();   // compaction lost or changed a record
    } catch (const StoreError &) {
        // A refused box is a valid outcome for hostile bytes.
    }

    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    return 0;
}
