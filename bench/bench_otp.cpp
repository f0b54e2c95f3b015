// Code generation for a sealed secret against the bare HMAC-SHA1 it is built on.
// The figure that matters is the ratio of the two: generateOTP must reach at least
// half the throughput of the HMAC alone, so opening, cleaning, decoding and
// formatting stay small beside the hash.
#include "platform/clock.h"
#include "platform/hostinfo.h"
#include "platform/randomsource.h"
#include "sealing/encryptionservice.h"
#include "services/currentuser.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "storage/jsonpreferencestore.h"

#include <QMessageAuthenticationCode>
#include <QTemporaryDir>

#include "ratio.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// "12345678901234567890" in Base32; at 59 s the code is "287082".
const QString kSecret = u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s;
constexpr qint64 kNowMs = 59'000;

void BM_GenerateOtpSealed(benchmark::State &state)
{
    QTemporaryDir dir;
    JsonPreferenceStore prefs(dir.path());
    SystemHostInfo host;
    SystemRandomSource random;
    SecureStorageService storage(prefs, host, random);
    if (!storage.write(u"current_user"_s, u"alice@example.com"_s)) {
        state.SkipWithError("could not store the user");
        return;
    }
    FixedClock clock(kNowMs);
    CurrentUser user(storage);
    OTPService otp(user, clock);
    const QString sealed = EncryptionService::encryptSecret(kSecret, u"alice@example.com"_s);

    // Warm up the cached user id and its pad, and check the subject is right.
    if (otp.generateOTP(sealed) != u"287082"_s) {
        state.SkipWithError("wrong code");
        return;
    }
    for (auto _ : state) {
        QString code = otp.generateOTP(sealed);
        benchmark::DoNotOptimize(code);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateOtpSealed);

// Any other code settings take the general path (its own HMAC for each algorithm).
void BM_GenerateOtpSealedSha256(benchmark::State &state)
{
    QTemporaryDir dir;
    JsonPreferenceStore prefs(dir.path());
    SystemHostInfo host;
    SystemRandomSource random;
    SecureStorageService storage(prefs, host, random);
    if (!storage.write(u"current_user"_s, u"alice@example.com"_s)) {
        state.SkipWithError("could not store the user");
        return;
    }
    FixedClock clock(kNowMs);
    CurrentUser user(storage);
    OTPService otp(user, clock);
    const QString sealed = EncryptionService::encryptSecret(kSecret, u"alice@example.com"_s);
    OtpParameters p;
    p.algorithm = OtpParameters::Algorithm::Sha256;
    p.digits = 8;
    if (otp.generate(sealed, p).status != OTPService::Result::Status::Code) {
        state.SkipWithError("no code");
        return;
    }
    for (auto _ : state) {
        OTPService::Result result = otp.generate(sealed, p);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateOtpSealedSha256);

void BM_BareHmacSha1(benchmark::State &state)
{
    const QByteArray key = "12345678901234567890"_ba;
    const quint64 counter = kNowMs / 30'000;
    QByteArray message(8, '\0');
    for (int i = 0; i < 8; ++i)
        message[i] = static_cast<char>((counter >> (56 - 8 * i)) & 0xFF);

    for (auto _ : state) {
        QByteArray digest = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
        benchmark::DoNotOptimize(digest);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareHmacSha1);

} // namespace

CORVANTIX_RATIO("BM_GenerateOtpSealed", "BM_BareHmacSha1", 2.0, "sealed code vs bare HMAC-SHA1 (>= 0.5x speed)");
