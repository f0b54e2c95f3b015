// One second's tick of the home screen's list against the account count: the tick
// moves one countdown per distinct period and, when a step turns, has the cards on
// screen make their codes again, so 10,000 accounts must cost about what 1,000 do.
// The per-second work of making every account's code is measured beside it, as
// the reference the list no longer pays.
#include "platform/clock.h"
#include "platform/hostinfo.h"
#include "platform/randomsource.h"
#include "screens/home/accountlistmodel.h"
#include "services/currentuser.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "storage/jsonpreferencestore.h"

#include <QTemporaryDir>

#include "ratio.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Cards a window of the default size shows at once.
constexpr int kCardsOnScreen = 8;
constexpr qint64 kStartMs = 1'800'000'000'000;

// A vault of `count` accounts with distinct secrets, sealed for one user, and the
// code service the screen uses.
struct Vault
{
    QTemporaryDir dir;
    JsonPreferenceStore prefs{dir.path()};
    SystemHostInfo host;
    SystemRandomSource random;
    SecureStorageService storage{prefs, host, random};
    FixedClock clock{kStartMs};
    CurrentUser user{storage};
    OTPService otp{user, clock};
    QList<OTPAccount> accounts;

    explicit Vault(int count)
    {
        if (!storage.write(u"current_user"_s, u"alice@example.com"_s))
            return;
        const QString userId = otp.getCurrentUserId();
        const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"_s;
        for (int i = 0; i < count; ++i) {
            QString secret;
            for (int j = 0, v = i * 7919 + 13; j < 32; ++j, v = v * 31 + 17)
                secret.append(alphabet.at((v & 0x7fffffff) % 32));
            accounts.append(OTPAccount::withPlainSecret(QString::number(i), u"Service %1"_s.arg(i), secret,
                                                        std::nullopt, clock.now(), std::nullopt, userId));
        }
    }
};

// What the view does: reads the codes of the cards on screen, first and again
// when the model says they changed.
void readShownCodes(const AccountListModel &model, int first, int last)
{
    for (int row = first; row <= std::min(last, kCardsOnScreen - 1); ++row) {
        QVariant code = model.index(row).data(AccountListModel::CodeRole);
        benchmark::DoNotOptimize(code);
    }
}

void BM_HomeTick(benchmark::State &state)
{
    Vault vault(int(state.range(0)));
    if (vault.accounts.size() != state.range(0)) {
        state.SkipWithError("could not make the vault");
        return;
    }
    AccountListModel model(vault.clock, vault.otp);
    model.setAccounts(vault.accounts);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&model](const QModelIndex &from, const QModelIndex &to) {
                         readShownCodes(model, from.row(), to.row());
                     });
    readShownCodes(model, 0, kCardsOnScreen - 1);

    // One second per iteration, so steps turn every 30 iterations as they do live.
    for (auto _ : state) {
        vault.clock.advance(1000);
        model.tick();
    }
}
BENCHMARK(BM_HomeTick)->Arg(1000)->Arg(10000);

// The reference: every account's code made once, as a tick used to.
void BM_EveryCode(benchmark::State &state)
{
    Vault vault(int(state.range(0)));
    for (auto _ : state) {
        vault.clock.advance(1000);
        for (const OTPAccount &account : std::as_const(vault.accounts)) {
            OTPService::Result code = vault.otp.generate(account.secret, account.parameters);
            benchmark::DoNotOptimize(code);
        }
    }
}
BENCHMARK(BM_EveryCode)->Arg(1000);

} // namespace

CORVANTIX_RATIO("BM_HomeTick/10000", "BM_HomeTick/1000", 1.2, "home tick, 10,000 vs 1,000 accounts");
CORVANTIX_RATIO("BM_HomeTick/1000", "BM_EveryCode/1000", 0.05, "home tick vs making 1,000 codes");
