/*
 * Checks one-time code generation: secrets, parameter sets and fixed times go in, and the
 * resulting text, status, seconds left and log lines are compared with known values. Each `_data`
 * slot fills a table, and QtTest runs the slot of the same name once per row. The service tests
 * build a new Fixture per run, so a user id cached by the service does not carry over, and they
 * store the user before the first code because that id is then kept. The last test scans the
 * process's own memory for traces of an opened secret; it relies on masked constants and on a
 * child process that does the sealing.
 */
#include "platform/clock.h"
#include "models/base32secret.h"
#include "sealing/encryptionservice.h"
#include "services/currentuser.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "support/fakeplatform.h"
#include "support/logcapture.h"
#include "support/memorypreferencestore.h"
#include "support/otpparameterset.h"

#include "platform/secretwipe.h"

#include <QtTest>

#include <cstring>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "12345678901234567890", the RFC 6238 SHA-1 test key, in Base32.
const QString kRfcSecret = u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s;
// In milliseconds. 59 s is the last second of 30 s step 1 (59 / 30 = 1), so tests that leave the
// clock alone get the code of counter 1.
constexpr qint64 kRfcCodeAt59 = 59'000;   // gives "287082"
// The RFC 6238 SHA-256 and SHA-512 test keys ("1234567890" repeated to 32 and 64 bytes).
const QString kRfcSecret32 = u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA"_s;
// Neither long key carries padding: 32 bytes are 256 bits, hence 52 characters with 4 spare bits,
// and 64 bytes are 512 bits, hence 103 characters with 3 spare bits. The decoder has to drop the
// spare bits.
const QString kRfcSecret64 =
    u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA"_s;

// The service with its real protected preferences over an in-memory store.
struct Fixture
{
    // Declaration order matters: members are constructed from top to bottom, and each constructor
    // takes members above it. Moving `storage` above `prefs`, or `otp` above `user` or `clock`,
    // would pass objects that are not constructed yet.
    MemoryPreferenceStore prefs;
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService storage{prefs, host, random};
    CurrentUser user{storage};
    FixedClock clock{kRfcCodeAt59};
    OTPService otp{user, clock};
};

// The probe secret, every byte masked with kMask: neither its text nor its key bytes
// are in this process until a code opens them, so any copy found later is one the
// code left behind. Key bytes c3 7e 19 a4 52 e8 0b 96 3d f1 67 2c b8 45 d0 7a 11 9f
// e6 38; the text is their Base32.
constexpr unsigned char kMask = 0x5a;
// Masking is XOR, so one operation both masks and unmasks: 0xc3 ^ 0x5a = 0x99, the first entry.
// The 20 key bytes are 160 bits, exactly 32 Base32 characters, so the text has no padding. The two
// arrays describe one secret and must change together.
constexpr unsigned char kMaskedKey[] = {0x99, 0x24, 0x43, 0xfe, 0x08, 0xb2, 0x51, 0xcc, 0x67, 0xab,
                                        0x3d, 0x76, 0xe2, 0x1f, 0x8a, 0x20, 0x4b, 0xc5, 0xbc, 0x62};
constexpr unsigned char kMaskedText[] = {0x03, 0x14, 0x6d, 0x18, 0x0e, 0x10, 0x19, 0x09, 0x6f, 0x1b, 0x1c,
                                         0x00, 0x17, 0x0a, 0x0a, 0x08, 0x17, 0x6e, 0x0d, 0x16, 0x0b, 0x08,
                                         0x15, 0x0b, 0x0a, 0x13, 0x13, 0x00, 0x6d, 0x00, 0x08, 0x03};

// The probe in every form a code passes it through, still masked: key bytes, the
// text as UTF-8 and as UTF-16.
std::vector<std::string> maskedProbeForms()
{
    // Built in little-endian order, low byte first, as QString holds its text in memory on such
    // machines. 32 characters give 64 bytes, the longest of the three forms.
    std::string utf16;
    for (const unsigned char c : kMaskedText) {
        utf16 += char(c);
        // The scan masks every byte it reads, so a zero high byte shows up there as 0 ^ 0x5a =
        // 0x5a.
        utf16 += char(kMask);   // the high byte, 0
    }
    return {std::string(std::begin(kMaskedKey), std::end(kMaskedKey)),
            std::string(std::begin(kMaskedText), std::end(kMaskedText)), utf16};
}

// Whether a writable memory mapping of this process (heap, allocator arenas) holds a
// probe form, freed memory included. Read through /proc/self/mem into a mapping of
// its own that is skipped, masked in place before the search, so the search never
// makes the copy it looks for.
bool memoryHoldsProbe()
{
    constexpr size_t kChunk = 1 << 20;
    // Each read runs this far into the next chunk, so a form lying across a chunk boundary is
    // still seen whole in one read. It must be at least the longest form less one byte, 63 for the
    // UTF-16 text; a longer probe needs a larger overlap.
    constexpr size_t kOverlap = 64;
    const std::vector<std::string> forms = maskedProbeForms();
    // Mapped directly instead of taken from the heap, so that the buffer has an address range of
    // its own to compare with the entries of the map list.
    void *mapped = mmap(nullptr, kChunk + kOverlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // False therefore also stands for a scan that could not run, as it does when /proc/self/mem
    // cannot be opened. A caller must first see true for a probe it planted before it can read
    // anything into false.
    if (mapped == MAP_FAILED)
        return false;
    auto *buffer = static_cast<unsigned char *>(mapped);
    const auto own = reinterpret_cast<quintptr>(mapped);
    // Reading through this file turns an unreadable page into an error return, where following a
    // pointer to it would crash the test.
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    std::ifstream maps("/proc/self/maps");
    bool found = false;
    std::string line;
    while (!found && mem >= 0 && std::getline(maps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        // `%4s` writes four characters and a terminator, which fills `perms` exactly. Lines that
        // do not parse, and mappings that are not both readable and writable, are passed over.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3 || perms[0] != 'r' || perms[1] != 'w')
            continue;
        // The main heap's "[heap]" label has none of these marks, and anonymous mappings have no
        // path, so both stay in the scan.
        const bool named = line.find('/') != std::string::npos || line.find("[stack") != std::string::npos
                           || line.find("[v") != std::string::npos;
        // Files, stacks, the kernel's pages, and sanitizer shadow far larger than any heap.
        if (named || start == own || end - start > (1ul << 30))
            continue;
        for (unsigned long at = start; at < end && !found; at += kChunk) {
            // Cut at the end of the mapping, so the last read does not run into whatever follows
            // it.
            const size_t want = std::min<unsigned long>(kChunk + kOverlap, end - at);
            const ssize_t got = pread(mem, buffer, want, off_t(at));
            // A failed read gives up this chunk only; `continue` still advances `at` to the next
            // one.
            if (got <= 0)
                continue;
            // Masks what was read instead of unmasking the forms: a plain copy in memory now
            // equals a masked form, so the comparison needs no plain probe of its own.
            for (ssize_t i = 0; i < got; ++i)
                buffer[i] ^= kMask;
            for (const std::string &form : forms)
                found = found || memmem(buffer, size_t(got), form.data(), form.size()) != nullptr;
        }
    }
    // The buffer can hold the plain probe by now, since masking heap bytes that contain the
    // already masked `forms` turns those back into plain text. It is zeroed before the mapping is
    // given up.
    std::memset(buffer, 0, kChunk + kOverlap);
    munmap(mapped, kChunk + kOverlap);
    if (mem >= 0)
        close(mem);
    return found;
}

// The probe text, unmasked on the heap: the scan's control.
QByteArray unmaskedProbeText()
{
    // Left uninitialised because the loop writes every byte. The caller has to wipe the result, as
    // freeing it would leave the text in the heap for later scans to find.
    QByteArray text(sizeof kMaskedText, Qt::Uninitialized);
    for (size_t i = 0; i < sizeof kMaskedText; ++i)
        text[qsizetype(i)] = char(kMaskedText[i] ^ kMask);
    return text;
}

// The probe sealed for `userId`, made in a child process so that this one never
// holds the plain text.
QString probeSealedFor(const QString &userId)
{
    // `out[0]` is the end the parent reads and `out[1]` the end the child writes. An empty result
    // means failure, so callers must check for it.
    int out[2];
    if (pipe(out) != 0)
        return {};
    // The child works on its own copy of the address space, so the text it unmasks and the key it
    // derives stay out of the parent's heap. If fork fails, `child` is -1, the read loop is
    // skipped and the result is empty.
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const QByteArray sealed =
            EncryptionService::encryptSecret(QString::fromLatin1(unmaskedProbeText()), userId).toLatin1();
        // Sent with a single write; a partial write counts as failure in the exit code.
        const bool written = write(out[1], sealed.constData(), size_t(sealed.size())) == sealed.size();
        // `_exit` skips the exit handlers, static destructors and stdio flush inherited from the
        // parent, which could otherwise print buffered test output a second time.
        _exit(written ? 0 : 1);
    }
    // Must come before the read loop: while the parent holds a write end itself, read() would wait
    // for more data instead of returning 0 once the child is done.
    close(out[1]);
    QByteArray sealed;
    char piece[256];
    // Ends when read() returns 0, after the child has closed its end. A read interrupted by a
    // signal is tried again; another error stops the loop with what has arrived so far.
    for (ssize_t n; child > 0 && (n = read(out[0], piece, sizeof piece)) != 0;) {
        if (n > 0)
            sealed.append(piece, n);
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    // Reaps the child so that it does not stay behind as a zombie.
    if (child > 0)
        waitpid(child, &status, 0);
    return QString::fromLatin1(sealed);
}

} // namespace

// QtTest finds the tests through these private slots and runs them in the order declared here, so
// a new test needs its declaration in this list, and its table a slot of the same name ending in
// `_data`.
class TestOtp final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rfc6238Vectors_data();
    void rfc6238Vectors();
    void longKeyIsHashedFirst();
    void equivalentSpellings_data();
    void equivalentSpellings();
    void nonCodeResults_data();
    void nonCodeResults();
    void storedSecretWithStrayCharacters_data();
    void storedSecretWithStrayCharacters();
    void sealedSecretGivesPlainCode_data();
    void sealedSecretGivesPlainCode();
    void secretSealedForAnotherUserFallsBackToRaw();
    void secondsRemaining_data();
    void secondsRemaining();
    void parameterCodes_data();
    void parameterCodes();
    void parameterNonCodes_data();
    void parameterNonCodes();
    void secondsRemainingForParameters_data();
    void secondsRemainingForParameters();
    void currentCounter_data();
    void currentCounter();
    void userIdLookupOrder_data();
    void userIdLookupOrder();
    void userIdIsCachedUntilCleared();
    void clearedUserIdOpensWithNewUser();
    void base32Decode_data();
    void base32Decode();
    void base32SecretRule_data();
    void base32SecretRule();
    void openedSecretOutlivesNoCode_data();
    void openedSecretOutlivesNoCode();
};

// The codes are the last six digits of the RFC's eight-digit ones. 1111111109 and 1111111111 lie
// on either side of a step boundary (counters 37037036 and 37037037), three codes start with 0 and
// so check the zero padding, and 20000000000 s no longer fits in 32 bits.
void TestOtp::rfc6238Vectors_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("code");

    QTest::newRow("sha1 at 59 s gives 287082") << qint64(59) << u"287082"_s;
    QTest::newRow("sha1 at 1111111109 s gives 081804") << qint64(1111111109) << u"081804"_s;
    QTest::newRow("sha1 at 1111111111 s gives 050471") << qint64(1111111111) << u"050471"_s;
    QTest::newRow("sha1 at 1234567890 s gives 005924") << qint64(1234567890) << u"005924"_s;
    QTest::newRow("sha1 at 2000000000 s gives 279037") << qint64(2000000000) << u"279037"_s;
    QTest::newRow("sha1 at 20000000000 s gives 353130") << qint64(20000000000) << u"353130"_s;
}

void TestOtp::rfc6238Vectors()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, code);

    Fixture f;
    // The clock takes milliseconds while the table holds seconds. Each listed time is a whole
    // second, so adding 999 ms below stays inside the same step.
    f.clock.set(seconds * 1000);
    QCOMPARE(f.otp.generateOTP(kRfcSecret), code);
    // Any millisecond of the same step gives the same code.
    f.clock.advance(999);
    QCOMPARE(f.otp.generateOTP(kRfcSecret), code);
}

void TestOtp::longKeyIsHashedFirst()
{
    // 80 key bytes 0x00..0x4F: longer than the SHA-1 block, so HMAC hashes the key.
    Fixture f;
    // 128 characters carry 640 bits, exactly 80 bytes, so no spare bits are involved. SHA-1 works
    // on blocks of 64 bytes.
    const QString secret = u"AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQTCQKRMFYYDENBWHA5DYPSAIJCEMSCKJRHFAUSUKZMFUXC6MBRGIZTINJWG44DSOR3HQ6T4P2AIFBEGRCFIZDUQSKKJNGE2TSP"_s;
    QCOMPARE(f.otp.generateOTP(secret), u"514996"_s);
}

// Each row is a way of writing kRfcSecret, so one expected code serves them all. A spelling that
// lost or gained a character would change the key and with it the code.
void TestOtp::equivalentSpellings_data()
{
    QTest::addColumn<QString>("secret");

    QTest::newRow("lower case") << u"gezdgnbvgy3tqojqgezdgnbvgy3tqojq"_s;
    QTest::newRow("mixed case") << u"GezdGNBVgy3tQOJQgezdgnbvGY3TQOJQ"_s;
    QTest::newRow("groups of four with spaces") << u"GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ"_s;
    QTest::newRow("tabs and new lines") << u"\tGEZDGNBVGY3TQOJQ\nGEZDGNBVGY3TQOJQ "_s;
    QTest::newRow("hyphens") << u"GEZD-GNBV-GY3T-QOJQ-GEZD-GNBV-GY3T-QOJQ"_s;
    QTest::newRow("lower case with hyphens and spaces") << u"gezd-gnbv gy3t-qojq gezd-gnbv gy3t-qojq"_s;
    // 32 characters fill whole groups of eight and need no padding, so this row shows that surplus
    // `=` signs are dropped without checking their number.
    QTest::newRow("padding") << u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ======"_s;
}

void TestOtp::equivalentSpellings()
{
    QFETCH(QString, secret);

    Fixture f;
    QCOMPARE(f.otp.generateOTP(secret), u"287082"_s);
}

void TestOtp::nonCodeResults_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("logLine");

    using S = OTPService::Result::Status;
    // This row passes a null QString and the next an empty one; both must count as no secret.
    QTest::newRow("empty secret") << QString() << u"------"_s << int(S::NoSecret) << QString();
    QTest::newRow("empty text") << u""_s << u"------"_s << int(S::NoSecret) << QString();
    QTest::newRow("only characters outside the alphabet")
        << u"!!!! ?? 0189"_s << u"Error"_s << int(S::InvalidSecret) << u"Empty secret after cleaning"_s;
    QTest::newRow("only hyphens and spaces")
        << u"-- --"_s << u"Error"_s << int(S::InvalidSecret) << u"Empty secret after cleaning"_s;
    QTest::newRow("only padding") << u"===="_s << u"Error"_s << int(S::InvalidSecret) << u"Empty secret after cleaning"_s;
    // One character carries 5 bits, too few for a byte. It survives cleaning, though, so the log
    // line about an empty secret is not expected here.
    QTest::newRow("single character") << u"A"_s << u"Error"_s << int(S::InvalidSecret) << QString();
    QTest::newRow("single lower-case character") << u"q"_s << u"Error"_s << int(S::InvalidSecret) << QString();
    QTest::newRow("zeros") << u"0000"_s << u"Error"_s << int(S::InvalidSecret) << u"Empty secret after cleaning"_s;
    QTest::newRow("one letter among strays") << u"1 A ."_s << u"Error"_s << int(S::InvalidSecret) << QString();
}

// Secrets stored or synced before input refused stray characters: they keep the
// codes they gave, so a vault that worked keeps working.
void TestOtp::storedSecretWithStrayCharacters_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("clean");

    QTest::newRow("trailing dot") << u"JBSWY3DPEHPK3PXP."_s << u"JBSWY3DPEHPK3PXP"_s;
    QTest::newRow("digits outside the alphabet") << u"JBSWY3DP 1890 EHPK3PXP"_s << u"JBSWY3DPEHPK3PXP"_s;
    QTest::newRow("punctuation and lower case") << u"jbsw:y3dp/ehpk,3pxp!"_s << u"JBSWY3DPEHPK3PXP"_s;
    // The accented letter is dropped, not turned into E. The 15 letters left carry 75 bits: 9 key
    // bytes, with 3 bits discarded.
    QTest::newRow("letter outside A-Z") << u"GEZDGNBVGY3TQOJ\u00c9"_s << u"GEZDGNBVGY3TQOJ"_s;
}

void TestOtp::storedSecretWithStrayCharacters()
{
    QFETCH(QString, stored);
    QFETCH(QString, clean);

    Fixture f;
    f.clock.set(1'765'000'000'000);
    // The clean spelling's code is the reference for the stored one. The literal below pins it for
    // the one secret that most rows share; the last row is compared with its own clean form alone.
    const OTPService::Result cleanCode = f.otp.generate(clean);
    QCOMPARE(int(cleanCode.status), int(OTPService::Result::Status::Code));
    if (clean == u"JBSWY3DPEHPK3PXP"_s)
        QCOMPARE(cleanCode.text, u"934016"_s);
    // Sealed for the current user, as the vault stores it, and plain alike.
    for (const QString &secret : {stored, EncryptionService::encryptSecret(stored, u"default_user"_s)}) {
        // No user is stored in this fixture, so the service falls back to "default_user", the name
        // the second text was sealed for.
        const OTPService::Result code = f.otp.generate(secret);
        QCOMPARE(int(code.status), int(OTPService::Result::Status::Code));
        QCOMPARE(code.text, cleanCode.text);
    }
}

void TestOtp::nonCodeResults()
{
    QFETCH(QString, secret);
    QFETCH(QString, result);
    QFETCH(int, status);
    QFETCH(QString, logLine);

    Fixture f;
    // Set up before the call, so that it sees the lines the call logs.
    const LogCapture log;
    const OTPService::Result generated = f.otp.generate(secret);
    QCOMPARE(generated.text, result);
    QCOMPARE(int(generated.status), status);
    QCOMPARE(f.otp.generateOTP(secret), result);
    // Looks for the line anywhere in the log, so other lines may stand beside it.
    if (!logLine.isEmpty())
        QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join(u" / "_s)));
    QVERIFY(!log.mentions(u"JBSWY3DP"_s));
}

void TestOtp::sealedSecretGivesPlainCode_data()
{
    QTest::addColumn<QString>("currentUser");   // empty: none stored, "default_user" seals
    QTest::addColumn<QString>("sealingUser");

    QTest::newRow("signed-in user") << u"alice"_s << u"alice"_s;
    QTest::newRow("no user stored seals as default_user") << QString() << u"default_user"_s;
    QTest::newRow("non-ASCII user name") << u"zoë@example.com"_s << u"zoë@example.com"_s;
}

void TestOtp::sealedSecretGivesPlainCode()
{
    QFETCH(QString, currentUser);
    QFETCH(QString, sealingUser);

    Fixture f;
    // Has to precede the first code, because the service looks the user up once and then keeps the
    // answer.
    if (!currentUser.isEmpty())
        QVERIFY(f.storage.write(u"current_user"_s, currentUser));
    const QString sealed = EncryptionService::encryptSecret(kRfcSecret, sealingUser);
    // If sealing returned its input unchanged, the codes below would match without anything having
    // been opened.
    QVERIFY(sealed != kRfcSecret);

    const LogCapture log;
    QCOMPARE(f.otp.generateOTP(sealed), u"287082"_s);
    // The cached pad must give the same answer on the next call, not only the first.
    f.clock.set(1111111109'000);
    QCOMPARE(f.otp.generateOTP(sealed), u"081804"_s);
    // A text that cannot be opened is used raw and leaves a log line, so the log must stay empty
    // here.
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u" / "_s)));
}

void TestOtp::secretSealedForAnotherUserFallsBackToRaw()
{
    Fixture f;
    QVERIFY(f.storage.write(u"current_user"_s, u"alice"_s));
    const QString sealed = EncryptionService::encryptSecret(kRfcSecret, u"mallory"_s);

    const LogCapture log;
    const QString code = f.otp.generateOTP(sealed);
    // The wrong user's key has no single predictable outcome: the bytes it yields may be unusable
    // or may happen to form some other key. Both "Error" and a six-character code are accepted, as
    // long as it is not the right code for 59 s.
    QVERIFY2(code == u"Error"_s || (code.size() == 6 && code != u"287082"_s), qPrintable(code));
    QVERIFY(!log.mentions(kRfcSecret));
    QVERIFY(!log.mentions(sealed));

    // A sealed text that is no Base64 at all is used raw, with one console line.
    const LogCapture rawLog;
    // The space and the padding are cleaned away once opening has failed, which leaves kRfcSecret
    // and its usual code at 59 s.
    QCOMPARE(f.otp.generateOTP(u"GEZDGNBVGY3TQOJQ GEZDGNBVGY3TQOJQ=="_s), u"287082"_s);
    QCOMPARE(rawLog.lines().size(), 1);
    QVERIFY2(rawLog.lines().first().startsWith(u"Decryption failed: "_s), qPrintable(rawLog.lines().first()));
    // Only the start and end of the line are fixed, leaving the reason between them free to vary;
    // the next check makes sure that it does not quote the secret.
    QVERIFY(rawLog.lines().first().endsWith(u", using raw"_s));
    QVERIFY(!rawLog.mentions(u"GEZDGNBV"_s));
}

// The expected value is 30 - (seconds % 30) on whole seconds, so it runs from 30 down to 1 and is
// never 0. At 12:00:45 that is 30 - 15 = 15, and at 12:00:29.999 the fraction is cut off, giving
// 30 - 29 = 1.
void TestOtp::secondsRemaining_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<int>("seconds");

    const QDateTime noon(QDate(2024, 5, 17), QTime(12, 0), Qt::UTC);
    QTest::newRow("12:00:00 UTC is 30") << noon << 30;
    QTest::newRow("12:00:00.999 is still 30") << noon.addMSecs(999) << 30;
    QTest::newRow("12:00:01 is 29") << noon.addSecs(1) << 29;
    QTest::newRow("12:00:29 UTC is 1") << noon.addSecs(29) << 1;
    QTest::newRow("12:00:29.999 is 1") << noon.addMSecs(29'999) << 1;
    QTest::newRow("12:00:30 starts a new step") << noon.addSecs(30) << 30;
    QTest::newRow("12:00:45 is 15") << noon.addSecs(45) << 15;
}

void TestOtp::secondsRemaining()
{
    QFETCH(QDateTime, at);
    QFETCH(int, seconds);

    Fixture f;
    f.clock.set(at.toMSecsSinceEpoch());
    QCOMPARE(f.otp.secondsRemaining(), seconds);
}

// Codes for an account's parameters, from its opened key and the fixed clock.
void TestOtp::parameterCodes_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("sealed");   // sealed for the signed-in user first
    QTest::addColumn<OtpParameters>("params");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("code");

    using Type = OtpParameters::Type;
    using Algorithm = OtpParameters::Algorithm;
    const OtpParameters sha256 = parameters(Type::Totp, Algorithm::Sha256, 8, 30);
    QTest::newRow("RFC 6238 SHA-256, 8 digits, at 59 s")
        << kRfcSecret32 << false << sha256 << qint64(59) << u"46119246"_s;
    QTest::newRow("RFC 6238 SHA-256, 8 digits, at 1111111109 s")
        << kRfcSecret32 << false << sha256 << qint64(1111111109) << u"68084774"_s;
    // Same code as the unsealed row above, which shows that the opened key reaches the chosen
    // algorithm unchanged.
    QTest::newRow("RFC 6238 SHA-256 from a sealed secret")
        << kRfcSecret32 << true << sha256 << qint64(59) << u"46119246"_s;
    QTest::newRow("RFC 6238 SHA-512, 8 digits, at 59 s")
        << kRfcSecret64 << false << parameters(Type::Totp, Algorithm::Sha512, 8, 30) << qint64(59) << u"90693936"_s;
    // The clock is in another step than counter 1: HOTP must not follow it.
    QTest::newRow("HOTP counter 1") << kRfcSecret << false << parameters(Type::Hotp, Algorithm::Sha1, 6, 30, 1)
                                    << qint64(1111111109) << u"287082"_s;
    // At 59 s the time step is 1, so a HOTP code that followed the clock would come out as 287082
    // instead.
    QTest::newRow("HOTP counter 0") << kRfcSecret << false << parameters(Type::Hotp, Algorithm::Sha1, 6, 30, 0)
                                    << qint64(59) << u"755224"_s;
    // Steam codes have five characters and mix letters with digits, so they cannot come from the
    // decimal formatting the other types use.
    QTest::newRow("Steam at 59 s") << kRfcSecret << false << OtpParameters::steam() << qint64(59) << u"PV9M4"_s;
    QTest::newRow("Steam at 1700000000 s")
        << kRfcSecret << true << OtpParameters::steam() << qint64(1700000000) << u"R87JJ"_s;
    // 119 / 60 = 1, the same counter as 59 s with 30 s steps, hence the same code. A fixed 30 s
    // step would give counter 3.
    QTest::newRow("60 s steps: 119 s is step 1")
        << kRfcSecret << false << parameters(Type::Totp, Algorithm::Sha1, 6, 60) << qint64(119) << u"287082"_s;
    QTest::newRow("default set as the one-argument form")
        << kRfcSecret << true << OtpParameters() << qint64(59) << u"287082"_s;
}

void TestOtp::parameterCodes()
{
    QFETCH(QString, secret);
    QFETCH(bool, sealed);
    QFETCH(OtpParameters, params);
    QFETCH(qint64, seconds);
    QFETCH(QString, code);

    Fixture f;
    QVERIFY(f.storage.write(u"current_user"_s, u"alice"_s));
    const QString stored = sealed ? EncryptionService::encryptSecret(secret, u"alice"_s) : secret;
    // Uses the last millisecond of the second. For 59 s that is 59'999 ms, still step 1; rounding
    // to the nearest second would give 60 and move on to step 2.
    f.clock.set(seconds * 1000 + 999);

    const LogCapture log;
    const OTPService::Result generated = f.otp.generate(stored, params);
    QCOMPARE(generated.text, code);
    QCOMPARE(int(generated.status), int(OTPService::Result::Status::Code));
    if (params == OtpParameters())
        QCOMPARE(f.otp.generateOTP(stored), code);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(u" / "_s)));
}

void TestOtp::parameterNonCodes_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<OtpParameters>("params");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("status");

    using S = OTPService::Result::Status;
    using Type = OtpParameters::Type;
    using Algorithm = OtpParameters::Algorithm;
    QTest::newRow("no secret, 8 digits") << QString() << parameters(Type::Totp, Algorithm::Sha256, 8, 30)
                                         << u"--------"_s << int(S::NoSecret);
    QTest::newRow("no secret, Steam") << QString() << OtpParameters::steam() << u"-----"_s << int(S::NoSecret);
    // The truncated HMAC value has 31 bits, at most 2147483647, so it has no more than ten digits
    // to give.
    QTest::newRow("11 digits") << kRfcSecret << parameters(Type::Totp, Algorithm::Sha1, 11, 30) << u"Error"_s
                               << int(S::Failed);
    // The period divides the time to get the step, so 0 has to be refused before that division.
    QTest::newRow("period 0") << kRfcSecret << parameters(Type::Totp, Algorithm::Sha1, 6, 0) << u"Error"_s
                              << int(S::Failed);
    QTest::newRow("negative counter") << kRfcSecret << parameters(Type::Hotp, Algorithm::Sha1, 6, 30, -1)
                                      << u"Error"_s << int(S::Failed);
    QTest::newRow("Steam with SHA-256") << kRfcSecret << parameters(Type::Steam, Algorithm::Sha256, 5, 30)
                                        << u"Error"_s << int(S::Failed);
    QTest::newRow("not Base32") << u"0189 !!"_s << parameters(Type::Hotp, Algorithm::Sha512, 8, 30, 3)
                                << u"Error"_s << int(S::InvalidSecret);
}

void TestOtp::parameterNonCodes()
{
    QFETCH(QString, secret);
    QFETCH(OtpParameters, params);
    QFETCH(QString, result);
    QFETCH(int, status);

    Fixture f;
    const LogCapture log;
    const OTPService::Result generated = f.otp.generate(secret, params);
    QCOMPARE(generated.text, result);
    QCOMPARE(int(generated.status), status);
    // These are the first eight characters of the RFC keys; a log line that quoted such a secret
    // would contain them.
    QVERIFY(!log.mentions(u"GEZDGNBV"_s));
    QVERIFY(!log.mentions(u"JBSWY3DP"_s));
}

// The answer follows each set's own period: 45.999 s counts as 45, leaving 60 - 45 = 15 of a
// minute, while with 30 s steps 45 s leaves 30 - 15 = 15. HOTP moves by counter, not by time, and
// so reports 0.
void TestOtp::secondsRemainingForParameters_data()
{
    QTest::addColumn<OtpParameters>("params");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("seconds");

    using Type = OtpParameters::Type;
    using Algorithm = OtpParameters::Algorithm;
    const OtpParameters minute = parameters(Type::Totp, Algorithm::Sha512, 8, 60);
    QTest::newRow("default set at 45 s is 15") << OtpParameters() << qint64(45'000) << 15;
    QTest::newRow("60 s steps at 0 s are 60") << minute << qint64(0) << 60;
    QTest::newRow("60 s steps at 45.999 s are 15") << minute << qint64(45'999) << 15;
    QTest::newRow("60 s steps at 59 s are 1") << minute << qint64(59'000) << 1;
    QTest::newRow("Steam at 45 s is 15") << OtpParameters::steam() << qint64(45'000) << 15;
    QTest::newRow("HOTP has no time left") << parameters(Type::Hotp, Algorithm::Sha1, 6, 30, 4) << qint64(45'000) << 0;
}

void TestOtp::secondsRemainingForParameters()
{
    QFETCH(OtpParameters, params);
    QFETCH(qint64, ms);
    QFETCH(int, seconds);

    Fixture f;
    f.clock.set(ms);
    QCOMPARE(f.otp.secondsRemaining(params), seconds);
    if (params == OtpParameters())
        QCOMPARE(f.otp.secondsRemaining(), seconds);
}

// Milliseconds divided by 30'000, rounded down: 29'999 gives 0 and 30'000 gives 1. The last row
// checks 64-bit arithmetic, as 20'000'000'000'000 ms is far beyond 32 bits.
void TestOtp::currentCounter_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("counter");

    QTest::newRow("epoch") << qint64(0) << qint64(0);
    QTest::newRow("last millisecond of step 0") << qint64(29'999) << qint64(0);
    QTest::newRow("first millisecond of step 1") << qint64(30'000) << qint64(1);
    QTest::newRow("20000000000 s") << qint64(20'000'000'000'000) << qint64(666'666'666);
}

void TestOtp::currentCounter()
{
    QFETCH(qint64, ms);
    QFETCH(qint64, counter);

    Fixture f;
    f.clock.set(ms);
    QCOMPARE(f.otp._currentCounter(), counter);
}

// An empty cell means that the key is not written at all, so the rows test absent keys, not keys
// holding an empty value.
void TestOtp::userIdLookupOrder_data()
{
    QTest::addColumn<QString>("currentUser");
    QTest::addColumn<QString>("localVaultUser");
    QTest::addColumn<QString>("userId");

    QTest::newRow("current_user wins") << u"alice"_s << u"bob"_s << u"alice"_s;
    QTest::newRow("local_vault_user without current_user") << QString() << u"bob"_s << u"bob"_s;
    QTest::newRow("neither gives default_user") << QString() << QString() << u"default_user"_s;
}

void TestOtp::userIdLookupOrder()
{
    QFETCH(QString, currentUser);
    QFETCH(QString, localVaultUser);
    QFETCH(QString, userId);

    Fixture f;
    if (!currentUser.isEmpty())
        QVERIFY(f.storage.write(u"current_user"_s, currentUser));
    if (!localVaultUser.isEmpty())
        QVERIFY(f.storage.write(u"local_vault_user"_s, localVaultUser));
    QCOMPARE(f.otp.getCurrentUserId(), userId);
}

// Writing or removing a stored user does not reach an id that is already cached. Code that changes
// the signed-in user must call clearCachedUserId() afterwards, or the old id stays in use.
void TestOtp::userIdIsCachedUntilCleared()
{
    Fixture f;
    QVERIFY(f.storage.write(u"local_vault_user"_s, u"bob"_s));
    QCOMPARE(f.otp.getCurrentUserId(), u"bob"_s);

    QVERIFY(f.storage.write(u"current_user"_s, u"alice"_s));
    QCOMPARE(f.otp.getCurrentUserId(), u"bob"_s);

    f.otp.clearCachedUserId();
    QCOMPARE(f.otp.getCurrentUserId(), u"alice"_s);

    // Sign-out: "current_user" goes, the cache still holds it until cleared.
    QVERIFY(f.storage.remove(u"current_user"_s));
    QCOMPARE(f.otp.getCurrentUserId(), u"alice"_s);
    f.otp.clearCachedUserId();
    // With "current_user" removed, the lookup reaches "local_vault_user", still stored from the
    // start of the test.
    QCOMPARE(f.otp.getCurrentUserId(), u"bob"_s);
}

void TestOtp::clearedUserIdOpensWithNewUser()
{
    Fixture f;
    QVERIFY(f.storage.write(u"current_user"_s, u"alice"_s));
    const QString forAlice = EncryptionService::encryptSecret(kRfcSecret, u"alice"_s);
    const QString forCarol = EncryptionService::encryptSecret(kRfcSecret, u"carol"_s);
    QCOMPARE(f.otp.generateOTP(forAlice), u"287082"_s);

    QVERIFY(f.storage.write(u"current_user"_s, u"carol"_s));
    // Still alice's pad until the cache is cleared.
    QVERIFY(f.otp.generateOTP(forCarol) != u"287082"_s);

    // Clearing must also drop the pad made for the old id. Had the pad stayed, carol's text would
    // still not open, and alice's would go on giving the right code.
    f.otp.clearCachedUserId();
    QCOMPARE(f.otp.generateOTP(forCarol), u"287082"_s);
    QVERIFY(f.otp.generateOTP(forAlice) != u"287082"_s);
}

// Each character adds 5 bits and a byte comes out for every 8. "MY" is 01100 11000: the first 8
// bits are 0x66, "f", and the last 2 are dropped. Nine characters carry 45 bits, so 5 bytes come
// out and 5 bits are lost.
void TestOtp::base32Decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("rfc4648 f") << u"MY======"_s << "f"_ba;
    QTest::newRow("rfc4648 fo") << u"MZXQ===="_s << "fo"_ba;
    QTest::newRow("rfc4648 foo") << u"MZXW6==="_s << "foo"_ba;
    QTest::newRow("rfc4648 foob") << u"MZXW6YQ="_s << "foob"_ba;
    QTest::newRow("rfc4648 fooba") << u"MZXW6YTB"_s << "fooba"_ba;
    QTest::newRow("rfc4648 foobar") << u"MZXW6YTBOI======"_s << "foobar"_ba;
    QTest::newRow("padding not needed") << u"MZXW6YTBOI"_s << "foobar"_ba;
    QTest::newRow("unknown characters skipped") << u"MZ-XW 6YT\u00e9BOI!"_s << "foobar"_ba;
    // The decoder does not raise case itself, so lower-case letters are skipped like any unknown
    // character. The codes accept lower case because the text is cleaned before it is decoded.
    QTest::newRow("lower case is not in the alphabet") << u"mzxw6ytboi"_s << QByteArray();
    QTest::newRow("single character drops its bits") << u"A"_s << QByteArray();
    QTest::newRow("leftover bits dropped") << u"MZXW6YTBO"_s << "fooba"_ba;
    // "7" is the highest digit, 31, so eight of them are 40 one bits, or five bytes of 0xFF.
    QTest::newRow("all ones") << u"77777777"_s << QByteArray(5, char(0xFF));
    QTest::newRow("rfc6238 key") << kRfcSecret << "12345678901234567890"_ba;
}

void TestOtp::base32Decode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(OTPService::_base32Decode(text), bytes);
}

// The rule for new input is stricter than the one for stored secrets: case, white space, hyphens
// and padding are tidied up, but another foreign character refuses the whole text instead of being
// skipped.
void TestOtp::base32SecretRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");   // empty: refused

    QTest::newRow("clean") << u"JBSWY3DPEHPK3PXP"_s << u"JBSWY3DPEHPK3PXP"_s;
    QTest::newRow("lower case") << u"jbswy3dpehpk3pxp"_s << u"JBSWY3DPEHPK3PXP"_s;
    QTest::newRow("spaces, tabs, new lines") << u" jbsw y3dp\tehpk\n3pxp "_s << u"JBSWY3DPEHPK3PXP"_s;
    QTest::newRow("padding") << u"MZXW6==="_s << u"MZXW6"_s;
    QTest::newRow("hyphen groups") << u"JBSW-Y3DP-EHPK-3PXP"_s << u"JBSWY3DPEHPK3PXP"_s;
    QTest::newRow("non-breaking space") << u"JBSW\u00a0Y3DP"_s << u"JBSWY3DP"_s;
    // Upper-casing U+0131 gives a plain ASCII I, so this text passes the alphabet check. Two
    // characters carry 10 bits, enough for one byte.
    QTest::newRow("dotless i raised to I") << u"\u0131\u0131"_s << u"II"_s;
    // Lengths no encoder writes still decode to whole bytes; the rest is dropped.
    QTest::newRow("length mod 8 of 1") << u"MZXW6YTBO"_s << u"MZXW6YTBO"_s;
    QTest::newRow("length mod 8 of 3") << u"MZX"_s << u"MZX"_s;
    // Six characters carry 30 bits: 3 bytes, with 6 bits dropped.
    QTest::newRow("length mod 8 of 6") << u"MZXW6Y"_s << u"MZXW6Y"_s;
    QTest::newRow("two characters, one byte") << u"MY"_s << u"MY"_s;

    QTest::newRow("digits outside 2-7") << u"JBSWY3DP 1890"_s << QString();
    QTest::newRow("zeros") << u"0000"_s << QString();
    QTest::newRow("one character, no byte") << u"A"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only separators and padding") << u" - = "_s << QString();
    QTest::newRow("punctuation") << u"JBSW.Y3DP"_s << QString();
    QTest::newRow("accented letter") << u"JBSW\u00c9Y3DP"_s << QString();
    // Full-width forms look like J and B but are other code points, and upper-casing does not turn
    // them into ASCII.
    QTest::newRow("full-width letters") << u"\uff2a\uff22"_s << QString();
}

void TestOtp::base32SecretRule()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);

    const std::optional<Base32Secret> secret = Base32Secret::from(text);
    QCOMPARE(secret.has_value(), !cleaned.isEmpty());
    Fixture f;
    if (!secret) {
        // Input refuses it; a stored record with it still gives the code of its
        // alphabet characters, or none when they hold no key byte.
        const QString kept = Base32Secret::alphabetOnly(text);
        // The test for empty text comes first, since such text also keeps no characters and would
        // otherwise be expected as InvalidSecret. Two characters are the least that give a byte:
        // "JBSWY3DP 1890" keeps eight and gives a code, "0000" keeps none and does not.
        const auto expected = text.isEmpty() ? OTPService::Result::Status::NoSecret
            : kept.size() < 2                ? OTPService::Result::Status::InvalidSecret
                                             : OTPService::Result::Status::Code;
        QCOMPARE(f.otp.generate(text).status, expected);
        if (expected == OTPService::Result::Status::Code)
            QCOMPARE(f.otp.generateOTP(text), f.otp.generateOTP(kept));
        return;
    }
    QCOMPARE(secret->text(), cleaned);
    // An accepted secret holds at least one key byte, so a caller need not handle an empty key.
    QVERIFY(!secret->bytes().isEmpty());
    // The generator takes exactly what the rule takes, and gives the clean form's code.
    QCOMPARE(f.otp.generate(text).status, OTPService::Result::Status::Code);
    QCOMPARE(f.otp.generateOTP(text), f.otp.generateOTP(cleaned));
}

// Supplies a main() with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is defined in a source file, not a header; the member functions after it still
// belong to the class declared above.
QTEST_GUILESS_MAIN(TestOtp)
#include "tst_otp.moc"

void TestOtp::openedSecretOutlivesNoCode_data()
{
    // The sets differ in hash and in output format, so that the key handling behind each is
    // covered by the scan.
    QTest::addColumn<OtpParameters>("parameters");

    QTest::newRow("default settings") << OtpParameters();
    OtpParameters sha256;
    sha256.algorithm = OtpParameters::Algorithm::Sha256;
    sha256.digits = 8;
    QTest::newRow("SHA-256, 8 digits") << sha256;
    OtpParameters sha512;
    sha512.algorithm = OtpParameters::Algorithm::Sha512;
    QTest::newRow("SHA-512") << sha512;
    QTest::newRow("Steam") << OtpParameters::steam();
}

void TestOtp::openedSecretOutlivesNoCode()
{
    QFETCH(OtpParameters, parameters);

    // The control: the scan finds the probe while it is on the heap, and not once
    // it is wiped.
    {
        QByteArray control = unmaskedProbeText();
        QVERIFY(memoryHoldsProbe());
        // Wiped before the array is freed, as the scan also reads freed memory. The check after
        // this block then shows that neither the control nor the scan itself left a copy.
        SecretWipe::clear(control);
    }
    QVERIFY(!memoryHoldsProbe());

    Fixture f;
    QVERIFY(f.storage.write(u"current_user"_s, u"alice"_s));
    // Calling encryptSecret here with the plain text could leave copies of it in this process, and
    // the final scan could not tell those from copies left by the service.
    const QString sealed = probeSealedFor(u"alice"_s);
    QVERIFY(!sealed.isEmpty());
    QString first;
    // The first round has to look up the user and prepare the pad, while the later ones can use
    // what was cached, so both paths run before the scan. The clock stands still, so the three
    // codes must be equal.
    for (int i = 0; i < 3; ++i) {
        const OTPService::Result result = f.otp.generate(sealed, parameters);
        QCOMPARE(result.status, OTPService::Result::Status::Code);
        if (first.isEmpty())
            first = result.text;
        QCOMPARE(result.text, first);
    }
    // Runs while `f` still exists, so a copy kept inside the service counts as well as one left in
    // freed memory.
    QVERIFY2(!memoryHoldsProbe(), "a copy of the opened secret outlived its code");
}
