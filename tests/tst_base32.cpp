/*
 * Checks the Base32 rules with two tables: QtTest hands the rows of a _data() slot, one at a time,
 * to the slot named like it. The first table sends one text through five static functions whose
 * rules differ in letter case, separators, padding and length, and the second fixes the bytes that
 * decoding gives. Rows share no state, so a failing row names the text and the rule that changed.
 */
#include "models/base32secret.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// One text through every Base32 rule side by side, so a change to one rule that
// would move another caller's accept/refuse decision shows up as a row.
class TestBase32 final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rulesSideBySide_data();
    void rulesSideBySide();
    void decode_data();
    void decode();
};

void TestBase32::rulesSideBySide_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("strict");        // Base32Secret::from text; empty: refused
    QTest::addColumn<bool>("storedSecret");     // looksLikeStoredSecret
    QTest::addColumn<bool>("unsealed");         // isUnsealed
    QTest::addColumn<bool>("fileShape");        // hasFileShape
    QTest::addColumn<QString>("alphabetOnly");  // alphabetOnly

    QTest::newRow("clean upper case")
        << u"JBSWY3DPEHPK3PXP"_s << u"JBSWY3DPEHPK3PXP"_s << true << true << true << u"JBSWY3DPEHPK3PXP"_s;
    QTest::newRow("lower case: the file shape wants upper")
        << u"jbswy3dp"_s << u"JBSWY3DP"_s << true << true << false << u"JBSWY3DP"_s;
    QTest::newRow("padding: unsealed refuses it")
        << u"MZXW6==="_s << u"MZXW6"_s << true << false << true << u"MZXW6"_s;
    QTest::newRow("hyphen groups: only the strict rule drops them")
        << u"JBSW-Y3DP"_s << u"JBSWY3DP"_s << false << false << false << u"JBSWY3DP"_s;
    QTest::newRow("white space: the file shape wants it cleaned first")
        << u"JBSW Y3DP"_s << u"JBSWY3DP"_s << true << true << false << u"JBSWY3DP"_s;
    QTest::newRow("one character: no key byte for the strict rule")
        << u"A"_s << QString() << true << true << false << u"A"_s;
    // 1 is not in the Base32 alphabet of A-Z and 2-7. alphabetOnly() cuts it out and closes the
    // gap, while the other rules refuse the whole text.
    QTest::newRow("digit 1: refused, the QR form drops it")
        << u"JBSWY1DP"_s << QString() << false << false << false << u"JBSWYDP"_s;
    QTest::newRow("dotless i raised to I") << u"\u0131\u0131"_s << u"II"_s << true << false << false << u"II"_s;
    QTest::newRow("empty") << QString() << QString() << false << false << false << QString();
    QTest::newRow("only separators") << u" = "_s << QString() << false << false << false << QString();
    // Input refuses a text no key comes near; a record already holding one keeps its codes.
    const QString longest = QString(1024, u'A');
    QTest::newRow("1,024 characters: taken in")
        << longest << longest << true << true << true << longest;
    QTest::newRow("1,025 characters: too long for input")
        << longest + u'A' << QString() << true << true << true << longest + u'A';
    QTest::newRow("1 MiB: too long for input")
        << QString(1 << 20, u'A') << QString() << true << true << true << QString(1 << 20, u'A');
}

void TestBase32::rulesSideBySide()
{
    QFETCH(QString, text);
    QFETCH(QString, strict);
    QFETCH(bool, storedSecret);
    QFETCH(bool, unsealed);
    QFETCH(bool, fileShape);
    QFETCH(QString, alphabetOnly);

    const std::optional<Base32Secret> secret = Base32Secret::from(text);
    // A refused text is compared as an empty string, which is why an empty `strict` column means
    // refusal.
    QCOMPARE(secret ? secret->text() : QString(), strict);
    QCOMPARE(Base32Secret::looksLikeStoredSecret(text), storedSecret);
    QCOMPARE(Base32Secret::isUnsealed(text), unsealed);
    QCOMPARE(Base32Secret::hasFileShape(text), fileShape);
    QCOMPARE(Base32Secret::alphabetOnly(text), alphabetOnly);
}

void TestBase32::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("RFC 4648 fooba") << u"MZXW6YTB"_s << QByteArray("fooba");
    QTest::newRow("RFC 4648 foobar without padding") << u"MZXW6YTBOI"_s << QByteArray("foobar");
    // Nine characters carry 45 bits: 40 of them make the five bytes of "fooba" and the last 5 are
    // too few for another byte.
    QTest::newRow("leftover bits dropped") << u"MZXW6YTBO"_s << QByteArray("fooba");
    // Without the hyphen, space and padding this is MZXW6: 25 bits, three whole bytes and one bit
    // dropped.
    QTest::newRow("characters outside the alphabet skipped") << u"MZ-XW 6==="_s << QByteArray("foo");
    QTest::newRow("one character gives nothing") << u"M"_s << QByteArray();
}

void TestBase32::decode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Base32Secret::decode(text), bytes);
}

QTEST_GUILESS_MAIN(TestBase32)
#include "tst_base32.moc"
