/*
 * Checks the codes from OtpCode::generate, and the countdown from OtpCode::secondsRemaining,
 * against known answers. The time is passed in as seconds since 1970, so no test depends on the
 * real clock. Published RFC values cover the standard codes, and further rows cover other lengths,
 * other periods and the Steam alphabet. Keys or parameters that cannot give a code must lead to an
 * empty string.
 */
#include "models/otpcode.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The RFC seed "12345678901234567890" repeated to the length each hash wants.
QByteArray rfcSeed(int length)
{
    // Four copies make 80 bytes, which are then cut: 20 gives the seed once, 32 gives it plus its
    // first 12 characters, and 64 gives three copies plus 4. A length above 80 would still return
    // 80 bytes.
    return QByteArray("12345678901234567890").repeated(4).left(length);
}

// The algorithm stays at its default, and the RFC 4226 rows only come out right if that is SHA-1.
OtpParameters hotp(qint64 counter, int digits = 6)
{
    OtpParameters p;
    p.type = OtpParameters::Type::Hotp;
    p.counter = counter;
    p.digits = digits;
    return p;
}

OtpParameters totp(OtpParameters::Algorithm algorithm, int digits, int period = 30)
{
    OtpParameters p;
    p.algorithm = algorithm;
    p.digits = digits;
    p.period = period;
    return p;
}

} // namespace

class TestOtpCode final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rfc4226_data();
    void rfc4226();
    void rfc6238_data();
    void rfc6238();
    void otherShapes_data();
    void otherShapes();
    void noCode_data();
    void noCode();
    void secondsRemaining_data();
    void secondsRemaining();
};

void TestOtpCode::rfc4226_data()
{
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QString>("code");

    const QStringList codes = {u"755224"_s, u"287082"_s, u"359152"_s, u"969429"_s, u"338314"_s,
                               u"254676"_s, u"287922"_s, u"162583"_s, u"399871"_s, u"520489"_s};
    // The position in the list is the counter. The loop variable is qint64 because QTest wants the
    // streamed type to match the column's type exactly.
    for (qint64 counter = 0; counter < codes.size(); ++counter)
        QTest::addRow("counter %lld", counter) << counter << codes[counter];
}

void TestOtpCode::rfc4226()
{
    QFETCH(qint64, counter);
    QFETCH(QString, code);

    // The time must not matter for a counter-based code.
    QCOMPARE(OtpCode::generate(rfcSeed(20), hotp(counter), 0), code);
    // On a 30-second clock this time would be step 41152263, so a code that wrongly used the time
    // would differ from the one at time 0.
    QCOMPARE(OtpCode::generate(rfcSeed(20), hotp(counter), 1'234'567'890), code);
}

// One time gives three different codes, one per hash. At 59 seconds the step is 59 / 30 = 1, and
// the SHA-1 code 94287082 ends in 287082, the six-digit code for counter 1 in the table above.
void TestOtpCode::rfc6238_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("sha1");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("sha512");

    QTest::newRow("59") << qint64(59) << u"94287082"_s << u"46119246"_s << u"90693936"_s;
    // Falls in step 37037036, while the next row, two seconds later, is in step 37037037. The code
    // starts with a zero, which is why codes are kept as text.
    QTest::newRow("1111111109") << qint64(1111111109) << u"07081804"_s << u"68084774"_s << u"25091201"_s;
    QTest::newRow("1111111111") << qint64(1111111111) << u"14050471"_s << u"67062674"_s << u"99943326"_s;
    QTest::newRow("1234567890") << qint64(1234567890) << u"89005924"_s << u"91819424"_s << u"93441116"_s;
    QTest::newRow("2000000000") << qint64(2000000000) << u"69279037"_s << u"90698825"_s << u"38618901"_s;
    // This time does not fit in 32 bits, so it fails if seconds are narrowed on the way.
    QTest::newRow("20000000000") << qint64(20000000000) << u"65353130"_s << u"77737706"_s << u"47863826"_s;
}

void TestOtpCode::rfc6238()
{
    QFETCH(qint64, time);
    QFETCH(QString, sha1);
    QFETCH(QString, sha256);
    QFETCH(QString, sha512);

    using A = OtpParameters::Algorithm;
    // The key is as long as the hash output: 20, 32 and 64 bytes. Using the 20-byte seed for the
    // other two would give different codes.
    QCOMPARE(OtpCode::generate(rfcSeed(20), totp(A::Sha1, 8), time), sha1);
    QCOMPARE(OtpCode::generate(rfcSeed(32), totp(A::Sha256, 8), time), sha256);
    QCOMPARE(OtpCode::generate(rfcSeed(64), totp(A::Sha512, 8), time), sha512);
}

// Expected values come from the RFC 4226 appendix D table of 31-bit truncated
// values for the SHA-1 seed (e.g. counter 0: 1284755224, counter 7: 82162583),
// so each row checks the step from that number to the code.
void TestOtpCode::otherShapes_data()
{
    QTest::addColumn<OtpParameters>("parameters");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("code");

    using A = OtpParameters::Algorithm;
    QTest::newRow("period 60: 119 s is step 1") << totp(A::Sha1, 6, 60) << qint64(119) << u"287082"_s;
    QTest::newRow("period 60: 120 s is step 2") << totp(A::Sha1, 6, 60) << qint64(120) << u"359152"_s;
    // Second 5 is step 5, so the expected code is the one for counter 5.
    QTest::newRow("period 1: every second a step") << totp(A::Sha1, 6, 1) << qint64(5) << u"254676"_s;
    // 1284755224 modulo 10000000 is 4755224.
    QTest::newRow("7 digits") << totp(A::Sha1, 7, 30) << qint64(0) << u"4755224"_s;
    // The largest 31-bit value, 2147483647, has ten digits, so at this length nothing is cut off
    // and shorter values are padded.
    QTest::newRow("10 digits: the whole value") << hotp(0, 10) << qint64(0) << u"1284755224"_s;
    QTest::newRow("10 digits: zero-padded") << hotp(7, 10) << qint64(0) << u"0082162583"_s;
    QTest::newRow("9 digits: zero-padded") << hotp(7, 9) << qint64(0) << u"082162583"_s;

    // Steam: the 31-bit value written least significant first in base 26 over
    // "23456789BCDFGHJKMNPQRTVWXY", worked step by step. 1284755224 = 12 + 26 * 49413662,
    // 49413662 = 12 + 26 * 1900525, 1900525 = 3 + 26 * 73097, 73097 = 11 + 26 * 2811,
    // 2811 = 3 + 26 * 108: letters 12, 12, 3, 11, 3 = G G 5 F 5.
    QTest::newRow("steam step 0") << OtpParameters::steam() << qint64(29) << u"GG5F5"_s;
    // 82162583 = 9 + 26 * 3160099, 3160099 = 7 + 26 * 121542, 121542 = 18 + 26 * 4674,
    // 4674 = 20 + 26 * 179, 179 = 23 + 26 * 6: letters 9, 7, 18, 20, 23 = C 9 P R W.
    QTest::newRow("steam step 7") << OtpParameters::steam() << qint64(7 * 30) << u"C9PRW"_s;
}

void TestOtpCode::otherShapes()
{
    QFETCH(OtpParameters, parameters);
    QFETCH(qint64, time);
    QFETCH(QString, code);

    QCOMPARE(OtpCode::generate(rfcSeed(20), parameters, time), code);
}

// Each row spoils one thing and leaves the rest usable, so an empty result can be traced to that
// one rule.
void TestOtpCode::noCode_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<OtpParameters>("parameters");

    // The Steam shape is fixed, so changing a single field of a valid set must be enough to make
    // it unusable.
    OtpParameters steamSixDigits = OtpParameters::steam();
    steamSixDigits.digits = 6;
    OtpParameters steamSha256 = OtpParameters::steam();
    steamSha256.algorithm = OtpParameters::Algorithm::Sha256;

    // The default parameters are valid, which leaves the key as the reason.
    QTest::newRow("empty key") << QByteArray() << OtpParameters{};
    QTest::newRow("5 digits") << rfcSeed(20) << totp(OtpParameters::Algorithm::Sha1, 5);
    QTest::newRow("11 digits") << rfcSeed(20) << hotp(0, 11);
    QTest::newRow("period 0") << rfcSeed(20) << totp(OtpParameters::Algorithm::Sha1, 6, 0);
    QTest::newRow("negative counter") << rfcSeed(20) << hotp(-1);
    QTest::newRow("steam with 6 digits") << rfcSeed(20) << steamSixDigits;
    QTest::newRow("steam with SHA-256") << rfcSeed(20) << steamSha256;
}

void TestOtpCode::noCode()
{
    QFETCH(QByteArray, key);
    QFETCH(OtpParameters, parameters);

    // Time 59 is an ordinary one that yields codes in the RFC rows, so it cannot be what prevents
    // a code here.
    QCOMPARE(OtpCode::generate(key, parameters, 59), QString());
}

// The expected value is the period minus the seconds already spent in the step. At 60 nothing is
// spent, giving 30 and not 0; 1111111111 is one second into its step, giving 29.
void TestOtpCode::secondsRemaining_data()
{
    QTest::addColumn<OtpParameters>("parameters");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("remaining");

    using A = OtpParameters::Algorithm;
    QTest::newRow("start of a step") << OtpParameters{} << qint64(60) << 30;
    QTest::newRow("last second of a step") << OtpParameters{} << qint64(59) << 1;
    QTest::newRow("middle") << OtpParameters{} << qint64(1111111111) << 29;
    // In C++ -1 % 30 is -1, which would lead to 31 seconds left. The step has to be found by
    // rounding down: -1 is second 29 of its step, so 1 remains.
    QTest::newRow("before 1970 counts down too") << OtpParameters{} << qint64(-1) << 1;
    QTest::newRow("period 60") << totp(A::Sha1, 6, 60) << qint64(119) << 1;
    QTest::newRow("period 1") << totp(A::Sha1, 6, 1) << qint64(12345) << 1;
    QTest::newRow("steam") << OtpParameters::steam() << qint64(31) << 29;
    // A counter-based code does not expire with time, so 0 means no countdown, a value the clocked
    // rows never give.
    QTest::newRow("hotp has no clock") << hotp(3) << qint64(31) << 0;
}

void TestOtpCode::secondsRemaining()
{
    QFETCH(OtpParameters, parameters);
    QFETCH(qint64, time);
    QFETCH(int, remaining);

    QCOMPARE(OtpCode::secondsRemaining(parameters, time), remaining);
}

QTEST_APPLESS_MAIN(TestOtpCode)
#include "tst_otpcode.moc"
