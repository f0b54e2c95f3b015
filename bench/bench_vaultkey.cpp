// Unlock to codes with vault encryption on, against the same vault with it off, at
// 1,000 and 10,000 accounts: open the data folder, fetch the key once from the
// keyring, read the vault and make the codes of the cards on screen.
#include "main/appcore.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/hostinfo.h"
#include "platform/randomsource.h"
#include "sealing/vaultkeyholder.h"
#include "services/otpservice.h"
#include "services/vaultrepository.h"
#include "vaultkey/keyring.h"
#include "vaultkey/vaultkeyservice.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include "ratio.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardsOnScreen = 8;
constexpr qint64 kStartMs = 1'800'000'000'000;

// A keyring that answers at once: what is measured is the vault, not the desktop.
class InstantKeyring final : public Keyring
{
public:
    // The value last given to store(), which lookup() hands back whatever the attributes are.
    QByteArray secret;
    QCoro::Task<bool> answers() override { co_return true; }
    QCoro::Task<Answer> store(QString, Attributes, QByteArray value) override
    {
        secret = value;
        co_return Answer{Status::Ok, {}, {}};
    }
    QCoro::Task<Answer> lookup(Attributes) override { co_return Answer{Status::Ok, secret, {}}; }
    QCoro::Task<Answer> remove(Attributes) override { co_return Answer{Status::Ok, {}, {}}; }
};

class BenchFolders final : public Folders
{
public:
    explicit BenchFolders(QString root) : m_root(std::move(root)) {}
    [[nodiscard]] QString applicationSupport() const override { return m_root; }
    [[nodiscard]] QString temporary() const override { return m_root; }
    [[nodiscard]] QString documents() const override { return m_root; }
    [[nodiscard]] QString downloads() const override { return m_root; }

private:
    QString m_root;
};

// The coroutines' event loop needs an application object.
void ensureApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all of
    // these are static. Qt allows one application object per process, and the static makes later
    // calls do nothing.
    static int argc = 1;
    static char name[] = "bench_vaultkey";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A data folder of `count` accounts, with encryption on or off.
struct DataFolder
{
    // Declared before folders, whose root is read from it during construction.
    QTemporaryDir dir;
    FixedClock clock{kStartMs};
    BenchFolders folders{dir.path()};
    SystemHostInfo host;
    SystemRandomSource random;
    // Kept beside the folder because the key stored while encrypting is fetched again by each
    // timed unlock.
    InstantKeyring keyring;
    // Stays false when turning encryption on fails, which makes unlockToCodes() skip the
    // benchmark.
    bool ready = false;

    DataFolder(int count, bool encrypted)
    {
        ensureApplication();
        // Local to the constructor, so this core is gone before the timed loop opens the same
        // folder with its own.
        AppCore core(Platform{clock, folders, host, random});
        const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"_s;
        const QString userId = core.otp().getCurrentUserId();
        for (int i = 0; i < count; ++i) {
            QString secret;
            // The account number seeds the secret. Account 0 starts at v = 13, which is N, then 13
            // * 31 + 17 = 420 and 420 % 32 = 4, which is E.
            for (int j = 0, v = i * 7919 + 13; j < 32; ++j, v = v * 31 + 17)
                secret.append(alphabet.at((v & 0x7fffffff) % 32));
            core.vault().put(OTPAccount::withPlainSecret(QString::number(kStartMs + i), u"Service %1"_s.arg(i),
                                                         secret, u"Issuer"_s, clock.now(), std::nullopt, userId));
        }
        if (encrypted) {
            VaultKeyService keys(core, keyring);
            // Runs after the accounts are in, so encryption is turned on for a filled vault.
            if (!QCoro::waitFor(keys.turnOnWithKeyring()).ok())
                return;
        }
        ready = true;
    }
};

void unlockToCodes(benchmark::State &state, bool encrypted)
{
    DataFolder data(int(state.range(0)), encrypted);
    if (!data.ready) {
        state.SkipWithError("could not make the vault");
        return;
    }
    for (auto _ : state) {
        // A new core in each iteration puts opening the folder inside the measured time, along
        // with tearing the core down.
        AppCore core(Platform{data.clock, data.folders, data.host, data.random});
        VaultKeyService keys(core, data.keyring);
        // With protection Off the && stops before the keyring is asked, so the plain run pays for
        // no key fetch.
        if (keys.protection() != VaultKeyService::Protection::Off && !QCoro::waitFor(keys.loadFromKeyring()).ok()) {
            state.SkipWithError("the key did not load");
            return;
        }
        const QList<OTPAccount> accounts = core.vault().accountsNewestFirst();
        // The list size is a qsizetype and the card count an int, so std::min needs its type
        // spelled out.
        for (int i = 0; i < std::min<qsizetype>(kCardsOnScreen, accounts.size()); ++i) {
            OTPService::Result code = core.otp().generate(accounts[i].secret, accounts[i].parameters);
            benchmark::DoNotOptimize(code);
        }
    }
}

void BM_UnlockToCodesEncrypted(benchmark::State &state)
{
    unlockToCodes(state, true);
}
void BM_UnlockToCodesPlain(benchmark::State &state)
{
    unlockToCodes(state, false);
}
// Each Arg arrives as state.range(0) and is added to the benchmark's name as "/1000" or "/10000",
// the form the ratios below look up.
BENCHMARK(BM_UnlockToCodesEncrypted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnlockToCodesPlain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

// Both names must match the reported ones exactly, argument included; otherwise the ratio is
// printed as not measured.
CORVANTIX_RATIO("BM_UnlockToCodesEncrypted/1000", "BM_UnlockToCodesPlain/1000", 1.3,
                "unlock to codes, encrypted vs plain, 1,000 accounts");
CORVANTIX_RATIO("BM_UnlockToCodesEncrypted/10000", "BM_UnlockToCodesPlain/10000", 1.3,
                "unlock to codes, encrypted vs plain, 10,000 accounts");
