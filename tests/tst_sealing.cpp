// Secret sealing (repeating-key XOR + Base64) and the account record's secret access.
#include "appconfig.h"
#include "models/base32secret.h"
#include "models/otpaccount.h"
#include "sealing/encryptionservice.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Gives the key that encryptSecret and decryptSecret are expected to use for this user id, so a
// test can seal with simpleEncrypt or sealBytes and open with decryptSecret.
// precomputedPadMatchesDecryptSecret holds the two derivations together.
QString localKey(const QString &userId)
{
    return EncryptionService::generateKey(userId, QString::fromUtf8(AppConfig::localSealingSalt));
}

// Seals raw bytes by hand so tests can feed byte sequences that are not UTF-8.
QString sealBytes(const QByteArray &plain, const QString &key)
{
    // The key must not be empty: the loop below takes the index modulo the pad size, and a modulo
    // by zero is undefined.
    const QByteArray pad = key.toUtf8();
    QByteArray out = plain;
    // XOR keeps the length and is its own inverse. With the key for "alice", which starts "58d",
    // the bytes "JBS" (4A 42 53) become 7F 7A 37, which is "f3o3" in Base64, the start of the
    // sealed vector for that user.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ pad[i % pad.size()]);
    // The default toBase64 options write the standard alphabet with "=" padding, the form the
    // strict decoder demands.
    return QString::fromLatin1(out.toBase64());
}

} // namespace

// Qt Test runs each private slot that has a "_data" partner once per row of that partner's table,
// and the other slots once. The known-vector tests fix the stored format itself, the round-trip
// tests show that the two directions agree, and the getSecret and withPlainSecret tests check how
// an account record uses both. The tests share no members, so their order does not matter.
class TestSealing final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildSettingsKeepShippedDefaults();

    void generateKeyIsHex_data();
    void generateKeyIsHex();
    void generateKeyKnownVectors_data();
    void generateKeyKnownVectors();

    void sealedSecretKnownVectors_data();
    void sealedSecretKnownVectors();
    void emptyTextSealsToEmpty_data();
    void emptyTextSealsToEmpty();
    void roundTrip_data();
    void roundTrip();
    void padRepeatsAtByte32_data();
    void padRepeatsAtByte32();
    void otherUserIdDoesNotOpen_data();
    void otherUserIdDoesNotOpen();
    void emptyKeyThrows();
    void precomputedPadMatchesDecryptSecret();

    void strictBase64_data();
    void strictBase64();
    void invalidUtf8AfterXorThrows_data();
    void invalidUtf8AfterXorThrows();
    void byteOrderMarkSurvives();

    void looksLikeBase32_data();
    void looksLikeBase32();
    void getSecret_data();
    void getSecret();
    void getSecretPrefersCachedPlain();
    void withPlainSecret_data();
    void withPlainSecret();
};

// The expected values are written out here because a round trip cannot notice a changed salt:
// sealing and opening would both move to the new key and still agree.
void TestSealing::buildSettingsKeepShippedDefaults()
{
    // Stored secrets and protected values of existing installations depend on these.
    QCOMPARE(QString::fromUtf8(AppConfig::localSealingSalt), u"kiwi_marsh_lantern_quartz"_s);
    QCOMPARE(QString::fromUtf8(AppConfig::storageKeyLabel), u"plumworth_hollow_cabinet_k9|"_s);
}

// The key's shape must not depend on its input: nothing at all, 5000 characters and text outside
// ASCII each have to give 32 lower-case hex digits.
void TestSealing::generateKeyIsHex_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("salt");
    QTest::newRow("empty input and salt") << QString() << QString();
    QTest::newRow("short") << u"a"_s << u"b"_s;
    QTest::newRow("long input") << QString(5000, u'x') << u"salt"_s;
    QTest::newRow("non-ASCII") << u"Zoë 東京 🙂"_s << u"sälz"_s;
}

void TestSealing::generateKeyIsHex()
{
    QFETCH(QString, input);
    QFETCH(QString, salt);
    // Static, so the pattern is compiled once for all rows. Thirty-two digits are half of the 64
    // that a full SHA-256 digest has in hex.
    static const QRegularExpression hex(u"^[0-9a-f]{32}$"_s);
    QVERIFY(hex.match(EncryptionService::generateKey(input, salt)).hasMatch());
}

// Input and salt are joined with no separator, so "alice" + "SALT" and "ali" + "ceSALT" both hash
// "aliceSALT" and share one key. A separator or a length prefix would change the keys of secrets
// already stored.
void TestSealing::generateKeyKnownVectors_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("expected");
    // printf %s 'aliceSALT' | sha256sum | cut -c1-32
    QTest::newRow("alice + SALT") << u"alice"_s << u"SALT"_s << u"be5d0b07004cc7029d2dcece3f119875"_s;
    // Input first, salt second: swapping them must change the key.
    QTest::newRow("joined in order") << u"ali"_s << u"ceSALT"_s << u"be5d0b07004cc7029d2dcece3f119875"_s;
    // The first 32 hex digits of the SHA-256 of an empty message; empty input is hashed like any
    // other and is not refused.
    QTest::newRow("empty") << QString() << QString() << u"e3b0c44298fc1c149afbf4c8996fb924"_s;
    // This is the key that seals secrets for the user id "alice", so it ties the plain key
    // derivation to the sealed vectors further down.
    QTest::newRow("alice + local salt") << u"alice"_s << u"kiwi_marsh_lantern_quartz"_s
                                        << u"58d32799eef2d347736dddeac8ee92a0"_s;
}

void TestSealing::generateKeyKnownVectors()
{
    QFETCH(QString, input);
    QFETCH(QString, salt);
    QFETCH(QString, expected);
    QCOMPARE(EncryptionService::generateKey(input, salt), expected);
}

// A 16-byte secret gives 24 Base64 characters ending in "==", since 16 is five groups of three
// bytes and one byte left over. The same secret under two user ids must give two different texts.
void TestSealing::sealedSecretKnownVectors_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("sealed");
    // Computed independently of this code; records on users' devices look like this.
    QTest::newRow("alice") << u"JBFHX9CSUMMI2IFV"_s << u"alice"_s << u"f3o3ZGsEfWkgLTZ5V2NsZw=="_s;
    QTest::newRow("default_user") << u"JBFHX9CSUMMI2IFV"_s << u"default_user"_s << u"eSFiNGFQJWFyfGB6BTRvNQ=="_s;
}

void TestSealing::sealedSecretKnownVectors()
{
    QFETCH(QString, plain);
    QFETCH(QString, userId);
    QFETCH(QString, sealed);
    // Both directions are compared with fixed text. If both changed together, a round trip would
    // still pass while stored records stopped opening.
    QCOMPARE(EncryptionService::encryptSecret(plain, userId), sealed);
    QCOMPARE(EncryptionService::decryptSecret(sealed, userId), plain);
}

// The empty-key row sets the order of the checks: empty text has to return before the key is
// looked at, because emptyKeyThrows expects the same key to be refused once there is text to seal
// or open.
void TestSealing::emptyTextSealsToEmpty_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("generated key") << localKey(u"alice"_s);
    QTest::newRow("one-character key") << u"k"_s;
    QTest::newRow("empty key") << QString();
}

void TestSealing::emptyTextSealsToEmpty()
{
    QFETCH(QString, key);
    QCOMPARE(EncryptionService::simpleEncrypt(QString(), key), QString());
    QCOMPARE(EncryptionService::simpleDecrypt(QString(), key), QString());
}

void TestSealing::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("userId");
    QTest::newRow("Base32 secret") << u"JBFHX9CSUMMI2IFV"_s << u"alice"_s;
    QTest::newRow("one character") << u"A"_s << u"default_user"_s;
    QTest::newRow("grouped with spaces") << u"JBSW Y3DP EHPK 3PXP"_s << u"alice"_s;
    QTest::newRow("non-ASCII") << u"Grüße, 東京 🙂 ñ"_s << u"Zoë"_s;
    // 200 bytes run through the 32-byte pad six times and use eight bytes of a seventh round.
    QTest::newRow("longer than the pad") << QString(200, u'Q') << u"bob"_s;
    // An empty user id still gives a full key, the hash of the salt alone, so this must not end in
    // the empty-key exception.
    QTest::newRow("empty user id") << u"JBFHX9CSUMMI2IFV"_s << QString();
    // The _s literal carries its length, so the text keeps all six characters, including those
    // after the NUL. Code that treated it as a C string would stop after "a".
    QTest::newRow("NUL and controls") << u"a\u0000b\tc\n"_s << u"alice"_s;
}

void TestSealing::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, userId);
    const QString sealed = EncryptionService::encryptSecret(text, userId);
    // Without this, functions that merely returned their argument would pass the round trip.
    QVERIFY(sealed != text);
    QCOMPARE(EncryptionService::decryptSecret(sealed, userId), text);
}

void TestSealing::padRepeatsAtByte32_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("40 ASCII bytes") << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567ABCDEFGH"_s;
    // The pad index has to count UTF-8 bytes, not characters. These 25 characters take two bytes
    // each, so an index by character would never reach 32 and would not show the repeat.
    QTest::newRow("multi-byte characters across byte 32") << QString(25, QChar(0x00FC)); // 50 bytes
    // The shortest text that wraps: byte 32, the last one, is sealed with pad byte 0 again.
    QTest::newRow("exactly 33 bytes") << QString(33, u'Z');
}

void TestSealing::padRepeatsAtByte32()
{
    QFETCH(QString, text);
    const QString key = localKey(u"carol"_s);
    const QByteArray pad = key.toUtf8();
    // The loop below uses a literal 32, which is right only for a pad of this size.
    QCOMPARE(pad.size(), 32);

    const QByteArray plain = text.toUtf8();
    // Guards the table: a row of 32 bytes or fewer would pass without ever reaching the repeated
    // part of the pad.
    QVERIFY(plain.size() > 32);
    const QByteArray sealed = QByteArray::fromBase64(EncryptionService::simpleEncrypt(text, key).toLatin1());
    // XOR adds and drops no bytes. The check also keeps the loop in range, as QCOMPARE leaves the
    // function when the sizes differ.
    QCOMPARE(sealed.size(), plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // The operands of ^ are promoted to int, so the result is cast back to char before it is
        // compared with the sealed byte.
        const char expected = static_cast<char>(plain[i] ^ pad[i % 32]);
        if (sealed[i] != expected)
            QFAIL(qPrintable(u"byte %1 not sealed with pad byte %2"_s.arg(i).arg(i % 32)));
    }
}

void TestSealing::otherUserIdDoesNotOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("Base32 secret") << u"JBFHX9CSUMMI2IFV"_s;
    QTest::newRow("non-ASCII") << u"Grüße 🙂"_s;
    QTest::newRow("long") << QString(70, u'M');
}

// Opening with the wrong pad gives the text XORed with both keys. The keys are hex digits, so the
// top bit of a byte never changes: the ASCII rows come out as other ASCII text, and only bytes
// from the non-ASCII row can turn into malformed UTF-8. That is why both a wrong text and a
// FormatError are accepted.
void TestSealing::otherUserIdDoesNotOpen()
{
    QFETCH(QString, text);
    const QString sealed = EncryptionService::encryptSecret(text, u"alice"_s);
    try {
        QVERIFY(EncryptionService::decryptSecret(sealed, u"bob"_s) != text);
    } catch (const FormatError &) {
        // Throwing is the other allowed outcome.
    }
}

void TestSealing::emptyKeyThrows()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)EncryptionService::simpleEncrypt(u"x"_s, QString()));
    // "QQ==" is valid Base64 for one byte, so the empty key is the only thing wrong with this
    // call.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)EncryptionService::simpleDecrypt(u"QQ=="_s, QString()));
}

// decryptWithKeyBytes takes the derived key in place of a user id, so a caller can derive it once
// and open several secrets. It must give the same result as decryptSecret and be as strict about
// the text, which is why unpadded "QQ" is expected to throw here too.
void TestSealing::precomputedPadMatchesDecryptSecret()
{
    QCOMPARE(EncryptionService::sealingKeyFor(u"alice"_s), localKey(u"alice"_s).toUtf8());
    const QString sealed = EncryptionService::encryptSecret(u"JBFHX9CSUMMI2IFV"_s, u"alice"_s);
    QCOMPARE(EncryptionService::decryptWithKeyBytes(sealed, EncryptionService::sealingKeyFor(u"alice"_s)),
             u"JBFHX9CSUMMI2IFV"_s);
    QVERIFY_THROWS_EXCEPTION(FormatError, (void)EncryptionService::decryptWithKeyBytes(
                                              u"QQ"_s, EncryptionService::sealingKeyFor(u"alice"_s)));
}

// For invalid rows the decoded column is a filler that the test does not read.
void TestSealing::strictBase64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("no padding needed") << u"QUJD"_s << true << QByteArray("ABC");
    QTest::newRow("one =") << u"QUI="_s << true << QByteArray("AB");
    QTest::newRow("two =") << u"QQ=="_s << true << QByteArray("A");
    // "+" is 62 and "/" is 63, so the four characters give the bits 111110 111111 111110 111111,
    // which regroup into the bytes FB FF BF.
    QTest::newRow("plus and slash") << u"+/+/"_s << true << QByteArray::fromHex("fbffbf");
    // Empty text is valid and decodes to zero bytes. The optional must hold an empty array here,
    // which is different from holding nothing.
    QTest::newRow("empty") << QString() << true << QByteArray();
    QTest::newRow("missing padding") << u"QQ"_s << false << QByteArray();
    QTest::newRow("missing one =") << u"QQ="_s << false << QByteArray();
    QTest::newRow("length not a multiple of 4") << u"QUJDR"_s << false << QByteArray();
    QTest::newRow("space inside") << u"QU JD"_s << false << QByteArray();
    // Four characters long, so a check of the length alone would let it through.
    QTest::newRow("space inside, length 4") << u"Q JD"_s << false << QByteArray();
    QTest::newRow("trailing newline") << u"QUJDQUJD\n"_s << false << QByteArray();
    QTest::newRow("CR LF between quads") << u"QUJD\r\nQUJD"_s << false << QByteArray();
    QTest::newRow("bad character") << u"QUJ."_s << false << QByteArray();
    QTest::newRow("URL-safe alphabet") << u"-_-_"_s << false << QByteArray();
    QTest::newRow("non-ASCII letter") << u"QUJé"_s << false << QByteArray();
    QTest::newRow("= in the middle") << u"QQ==QUJD"_s << false << QByteArray();
    // The length and the characters are all acceptable; only the letter after "=" makes it
    // invalid.
    QTest::newRow("= inside a quad") << u"QQ=A"_s << false << QByteArray();
    // One letter carries six bits, too few for a byte.
    QTest::newRow("three =") << u"Q==="_s << false << QByteArray();
    QTest::newRow("only =") << u"===="_s << false << QByteArray();
}

void TestSealing::strictBase64()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, decoded);

    const std::optional<QByteArray> result = EncryptionService::decodeBase64Strict(text);
    QCOMPARE(result.has_value(), valid);
    // A refused text comes back from the decoder as an empty optional, and both decrypt calls must
    // turn that into a FormatError. The key for "a" is the one decryptSecret derives itself, so
    // the two calls differ only in their entry point.
    if (valid) {
        QCOMPARE(*result, decoded);
    } else {
        QVERIFY_THROWS_EXCEPTION(FormatError, (void)EncryptionService::simpleDecrypt(text, localKey(u"a"_s)));
        QVERIFY_THROWS_EXCEPTION(FormatError, (void)EncryptionService::decryptSecret(text, u"a"_s));
    }
}

// Each row is what the text would open to. ED A0 80 encodes the surrogate U+D800, F4 90 80 80
// encodes U+110000, and E2 82 is the start of a three-byte sequence. The last row puts its bad
// byte at index 40, which is sealed with pad byte 8.
void TestSealing::invalidUtf8AfterXorThrows_data()
{
    QTest::addColumn<QByteArray>("opened");
    QTest::newRow("lone continuation byte") << QByteArray("\x80");
    QTest::newRow("0xFF") << QByteArray("ok\xff");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    QTest::newRow("UTF-16 surrogate") << QByteArray("\xed\xa0\x80");
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80");
    QTest::newRow("sequence cut off at the end") << QByteArray("abc\xe2\x82");
    // Past the pad's first round, so the whole text is checked, not a prefix.
    QTest::newRow("bad byte after byte 32") << QByteArray(40, 'a') + QByteArray("\xc3");
}

void TestSealing::invalidUtf8AfterXorThrows()
{
    QFETCH(QByteArray, opened);
    const QString key = localKey(u"alice"_s);
    // simpleEncrypt cannot make this input, because a QString converted to UTF-8 is well-formed.
    // The Base64 itself is valid, so the error has to come from the check of the opened bytes.
    const QString sealed = sealBytes(opened, key);
    QVERIFY_THROWS_EXCEPTION(FormatError, (void)EncryptionService::simpleDecrypt(sealed, key));
    QVERIFY_THROWS_EXCEPTION(FormatError, (void)EncryptionService::decryptSecret(sealed, u"alice"_s));
}

void TestSealing::byteOrderMarkSurvives()
{
    // A leading U+FEFF is text like any other; a decoder that drops it changes the value.
    const QString key = localKey(u"alice"_s);
    const QString text = u"\uFEFFJBSWY3DP"_s;
    // U+FEFF becomes the bytes EF BB BF, so 11 bytes are sealed and 9 characters must come back.
    QCOMPARE(EncryptionService::simpleDecrypt(sealBytes(text.toUtf8(), key), key), text);
}

// Spaces, tabs, newlines and "=" are skipped, and the rest must be letters A to Z in either case
// or digits 2 to 7. At least one such character is needed, so text made only of skipped characters
// is refused like empty text. A hyphen is not accepted as a separator.
void TestSealing::looksLikeBase32_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("upper case") << u"JBFHX9CSUMMI2IFV"_s << true;
    QTest::newRow("lower case") << u"jbswy3dpehpk3pxp"_s << true;
    QTest::newRow("groups and padding") << u"jbsw y3dp\tehpk\n3pxp===="_s << true;
    QTest::newRow("all of A-Z and 2-7") << u"ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("only spaces and padding") << u" = =\t"_s << false;
    QTest::newRow("digit 1") << u"JBSWY1DP"_s << false;
    QTest::newRow("digit 8") << u"JBSWY8DP"_s << false;
    QTest::newRow("digit 0") << u"JBSWY0DP"_s << false;
    QTest::newRow("hyphen") << u"JBSW-Y3DP"_s << false;
    QTest::newRow("Base64 slash") << u"JBSW/Y3DP"_s << false;
    QTest::newRow("non-ASCII letter") << u"JBSWÄ"_s << false;
}

void TestSealing::looksLikeBase32()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(Base32Secret::looksLikeStoredSecret(text), expected);
}

// getSecret either opens the stored form or falls back to returning it unchanged. It keeps a plain
// copy only when the value it ends with looks like Base32.
void TestSealing::getSecret_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<QString>("warning");   // the console line, empty when none

    QTest::newRow("sealed secret opens")
        << EncryptionService::encryptSecret(u"JBFHX9CSUMMI2IFV"_s, u"alice"_s) << u"alice"_s
        << u"JBFHX9CSUMMI2IFV"_s << true << QString();
    // The spaces make strict Base64 decoding fail, which gives the warning. The stored text then
    // passes as Base32, so it is returned with its spaces and cached.
    QTest::newRow("old plain Base32 with spaces")
        << u"JBSW Y3DP EHPK 3PXP"_s << u"alice"_s << u"JBSW Y3DP EHPK 3PXP"_s << true
        << u"Decryption error: sealed text is not valid Base64"_s;
    QTest::newRow("not Base32, cannot be opened")
        << u"not a secret!"_s << u"alice"_s << u"not a secret!"_s << false
        << u"Decryption error: sealed text is not valid Base64"_s;
    QTest::newRow("empty stored form") << QString() << u"alice"_s << QString() << false << QString();

    // Opens without error, but to something that is no Base32 secret.
    const QString sealedWord = EncryptionService::encryptSecret(u"hello-1"_s, u"alice"_s);
    // The caller gets the sealed text back, not "hello-1": the hyphen and the digit 1 rule the
    // opened value out as a secret. No warning is due, because the opening itself succeeded.
    QTest::newRow("opens to a non-secret") << sealedWord << u"alice"_s << sealedWord << false << QString();
}

void TestSealing::getSecret()
{
    QFETCH(QString, stored);
    QFETCH(QString, userId);
    QFETCH(QString, expected);
    QFETCH(bool, cached);
    QFETCH(QString, warning);

    OTPAccount account(u"1700000000000"_s, u"GitHub"_s, stored, std::nullopt, QDateTime(), std::nullopt);
    // The expectation has to be registered before getSecret runs. Qt Test fails the row if the
    // announced warning never comes.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    QCOMPARE(account.getSecret(userId), expected);
    // Reading a secret must leave the stored form as it was, even when it turns out to be old
    // plain text.
    QCOMPARE(account.secret, stored);
    QCOMPARE(account.plainSecret().has_value(), cached);
    if (cached)
        QCOMPARE(*account.plainSecret(), expected);
}

void TestSealing::getSecretPrefersCachedPlain()
{
    OTPAccount account = OTPAccount::withPlainSecret(u"1"_s, u"GitHub"_s, u"JBFHX9CSUMMI2IFV"_s, std::nullopt,
                                                     QDateTime(), std::nullopt, u"alice"_s);
    // The cache answers even for a user id that could not open the stored form.
    QCOMPARE(account.getSecret(u"bob"_s), u"JBFHX9CSUMMI2IFV"_s);

    // setSecret has to replace the sealed form and the cached copy together. With a stale cache,
    // getSecret would go on returning the first secret, since the cache is asked first.
    account.setSecret(u"GEZDGNBVGY3TQOJQ"_s, u"alice"_s);
    QCOMPARE(account.secret, EncryptionService::encryptSecret(u"GEZDGNBVGY3TQOJQ"_s, u"alice"_s));
    QCOMPARE(account.getSecret(u"alice"_s), u"GEZDGNBVGY3TQOJQ"_s);
}

// An absent and an empty user id both leave the secret unsealed and uncached. This differs from
// encryptSecret, which does seal for an empty id.
void TestSealing::withPlainSecret_data()
{
    QTest::addColumn<std::optional<QString>>("userId");
    QTest::addColumn<QString>("storedForm");
    QTest::addColumn<bool>("cached");
    QTest::newRow("absent user id") << std::optional<QString>() << u"JBFHX9CSUMMI2IFV"_s << false;
    QTest::newRow("empty user id") << std::optional<QString>(QString()) << u"JBFHX9CSUMMI2IFV"_s << false;
    QTest::newRow("user id seals") << std::optional<QString>(u"alice"_s) << u"f3o3ZGsEfWkgLTZ5V2NsZw=="_s << true;
}

void TestSealing::withPlainSecret()
{
    QFETCH(std::optional<QString>, userId);
    QFETCH(QString, storedForm);
    QFETCH(bool, cached);

    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    const OTPAccount account = OTPAccount::withPlainSecret(u"1700000000000"_s, u"GitHub"_s, u"JBFHX9CSUMMI2IFV"_s,
                                                           u"GitHub Inc."_s, created, u"me@example.org"_s, userId);
    // The account on the right is built from the stored form and was given no user id to open it
    // with. The two must still be equal, so a cached plain secret does not count in the
    // comparison.
    QCOMPARE(account, OTPAccount(u"1700000000000"_s, u"GitHub"_s, storedForm, u"GitHub Inc."_s, created,
                                 u"me@example.org"_s));
    QCOMPARE(account.plainSecret().has_value(), cached);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSealing)
#include "tst_sealing.moc"
