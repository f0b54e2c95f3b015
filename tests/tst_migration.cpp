/*
 * Builds transfer links from protobuf payloads, feeds them to MigrationPayload::parse, and checks
 * what comes back: accounts, reasons for refusing single accounts, or one reason for refusing the
 * whole link. AccountFields describes one account, and helpers turn it into a payload, then bytes,
 * then a percent-encoded link, so a test row states just what differs from a plain TOTP account.
 * The collector tests pass the parsed batches on to MigrationCollector, whose answers depend on
 * which codes it took before. Tests share no state: payloads and collectors are local to the
 * function that uses them.
 */
#include "migration.pb.h"
#include "scan/migrationcollector.h"
#include "scan/migrationpayload.h"

#include <QtTest>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

using Proto = cvx::migration::Payload;

namespace {

// "Hello!" and 0xDEADBEEF: the Base32 every example uses.
const std::string kSecret("Hello!\xDE\xAD\xBE\xEF", 10);
// Ten bytes are 80 bits, exactly 16 Base32 characters of five bits, so this secret needs no filler
// bits.
const QString kSecretBase32 = u"JBFHX9CSUMMI2IFV"_s;

// The defaults form an account that is accepted as it stands. Rows override single members with
// designated initializers, which must follow the declaration order, so moving a member breaks rows
// that set several. The enum values are plain ints so that a row can also hold a number without a
// name, such as algorithm 9.
struct AccountFields
{
    std::string secret = kSecret;
    std::string name = "alice@example.com";
    std::string issuer = "Example";
    int algorithm = Proto::ALGORITHM_SHA1;
    int digits = Proto::DIGIT_COUNT_SIX;
    int type = Proto::OTP_TYPE_TOTP;
    qint64 counter = 0;
};

// Appends to the payload, so calling it again adds a further account after the earlier ones. The
// casts do no range check, which lets unknown enum numbers through to the parser.
void addAccount(Proto &payload, const AccountFields &fields)
{
    Proto::Account *account = payload.add_accounts();
    account->set_secret(fields.secret);
    account->set_name(fields.name);
    account->set_issuer(fields.issuer);
    account->set_algorithm(Proto::Algorithm(fields.algorithm));
    account->set_digits(Proto::DigitCount(fields.digits));
    account->set_type(Proto::OtpType(fields.type));
    account->set_counter(fields.counter);
}

// The bytes are copied by length, not up to a terminator, so zero bytes inside a secret survive.
QByteArray bytesOf(const Proto &payload)
{
    std::string bytes;
    payload.SerializeToString(&bytes);
    return QByteArray::fromStdString(bytes);
}

// Base64 can hold "+", "/" and "=", which have meanings of their own in a URL. Percent-encoding
// turns them into %2B, %2F and %3D. Taking raw bytes lets the refusal tests wrap damaged data in
// an otherwise good link.
QString linkFor(const QByteArray &bytes)
{
    return u"otpauth-migration://offline?data="_s + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(bytes.toBase64())));
}

QString linkFor(const Proto &payload)
{
    return linkFor(bytesOf(payload));
}

// A complete export in one code: batch size 1, with the batch index and id left unset.
QString linkFor(const AccountFields &fields)
{
    Proto payload;
    payload.set_version(1);
    payload.set_batch_size(1);
    addAccount(payload, fields);
    return linkFor(payload);
}

// Default parameters stand for TOTP, SHA-1 and six digits, so rows pass parameters just where they
// differ from that.
OtpAuthLink expected(const QString &issuer, const QString &accountName, OtpParameters parameters = {},
                     const QString &secret = kSecretBase32)
{
    return OtpAuthLink{secret, issuer, accountName, parameters};
}

// The period is not set here and keeps its default, which accountRead expects to be 30.
OtpParameters shaped(OtpParameters::Type type, OtpParameters::Algorithm algorithm, int digits, qint64 counter = 0)
{
    OtpParameters p;
    p.type = type;
    p.algorithm = algorithm;
    p.digits = digits;
    p.counter = counter;
    return p;
}

// For links that must be accepted. QVERIFY cannot be used in a function that returns a value, so a
// refusal ends the whole test program through qFatal, with the reason printed. Tests that expect a
// refused link call parse themselves.
MigrationBatch parsed(const QString &link)
{
    auto result = MigrationPayload::parse(link);
    if (auto *reason = std::get_if<QString>(&result))
        qFatal("refused: %s", qPrintable(*reason));
    return std::get<MigrationBatch>(std::move(result));
}

// One code of a three-code export; its single account is named after its index.
QString exportCode(int batchId, int index, int size = 3)
{
    Proto payload;
    payload.set_version(1);
    // Size and index are written unchecked, so the same helper also makes codes that the parser
    // has to refuse, such as one of 1,001 parts.
    payload.set_batch_size(size);
    payload.set_batch_index(index);
    payload.set_batch_id(batchId);
    AccountFields fields;
    // The index in the name lets a test see from the names alone which codes were collected and in
    // what order.
    fields.name = "account" + std::to_string(index);
    addAccount(payload, fields);
    return linkFor(payload);
}

// Keeps the list's order, so comparing the result checks the order of the accounts as well as
// their presence.
QStringList namesOf(const QList<OtpAuthLink> &accounts)
{
    QStringList names;
    for (const OtpAuthLink &account : accounts)
        names << account.accountName;
    return names;
}

} // namespace

// Lets test data columns carry these types through addColumn and QFETCH. The macro has to stand
// outside any namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(AccountFields)
Q_DECLARE_METATYPE(OtpAuthLink)

class TestMigration final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot once for each row that the slot of the same name plus "_data" creates.
    // Slots without such a partner run once. A renamed test must have its partner renamed too, or
    // it loses its rows.
    void accountRead_data();
    void accountRead();
    void accountRefused_data();
    void accountRefused();
    void refusedAccountsKeepTheRest();
    void linkForms_data();
    void linkForms();
    void linkRefused_data();
    void linkRefused();
    void batchFields();
    void collectInAnyOrder_data();
    void collectInAnyOrder();
    void collectMissingAndRepeat();
    void collectOtherExport();
    void codeNumbers_data();
    void codeNumbers();
};

// Pairs the fields written to the payload with the account that should be read back.
void TestMigration::accountRead_data()
{
    using T = OtpParameters::Type;
    using A = OtpParameters::Algorithm;
    QTest::addColumn<AccountFields>("fields");
    QTest::addColumn<OtpAuthLink>("link");

    QTest::newRow("TOTP, SHA-1, six digits") << AccountFields{}
        << expected(u"Example"_s, u"alice@example.com"_s);
    // Zero is what an unset protobuf enum field reads as, and here it has to give the same account
    // as the named defaults.
    QTest::newRow("unset values: TOTP, SHA-1, six digits")
        << AccountFields{.algorithm = 0, .digits = 0, .type = 0}
        << expected(u"Example"_s, u"alice@example.com"_s);
    QTest::newRow("SHA-256, eight digits")
        << AccountFields{.algorithm = Proto::ALGORITHM_SHA256, .digits = Proto::DIGIT_COUNT_EIGHT}
        << expected(u"Example"_s, u"alice@example.com"_s, shaped(T::Totp, A::Sha256, 8));
    QTest::newRow("SHA-512") << AccountFields{.algorithm = Proto::ALGORITHM_SHA512}
        << expected(u"Example"_s, u"alice@example.com"_s, shaped(T::Totp, A::Sha512, 6));
    // Here the counter belongs to the result. The next row writes the same 42 for a TOTP account
    // and expects the default counter instead.
    QTest::newRow("HOTP keeps its counter") << AccountFields{.type = Proto::OTP_TYPE_HOTP, .counter = 42}
        << expected(u"Example"_s, u"alice@example.com"_s, shaped(T::Hotp, A::Sha1, 6, 42));
    QTest::newRow("TOTP drops a counter") << AccountFields{.counter = 42}
        << expected(u"Example"_s, u"alice@example.com"_s);
    // Without an issuer, the text before the first colon becomes one and the space after that
    // colon is dropped. The second colon stays, giving "Issuer" and "acct:2".
    QTest::newRow("no issuer: name split at the first colon")
        << AccountFields{.name = "Issuer: acct:2", .issuer = ""} << expected(u"Issuer"_s, u"acct:2"_s);
    // The prefix is removed because it equals the issuer. In the next row "Work" differs from
    // "Example", so the name stays whole.
    QTest::newRow("issuer repeated in front of the name")
        << AccountFields{.name = "Example:alice"} << expected(u"Example"_s, u"alice"_s);
    QTest::newRow("another prefix stays in the name")
        << AccountFields{.name = "Work:alice"} << expected(u"Example"_s, u"Work:alice"_s);
    // 20 bytes are 160 bits, which make 32 characters.
    QTest::newRow("20-byte secret") << AccountFields{.secret = "12345678901234567890"}
        << expected(u"Example"_s, u"alice@example.com"_s, {}, u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s);
    // The eight one bits split into 11111 and 111. Two zero bits fill the second group to 11100,
    // so the values are 31 and 28: "7" and "4", with no "=" padding.
    QTest::newRow("one byte: last group filled with zero bits") << AccountFields{.secret = "\xff"}
        << expected(u"Example"_s, u"alice@example.com"_s, {}, u"74"_s);
    // The length is given because the first byte is zero and would end a plain string literal. 24
    // bits make five characters, the last one with a single filler bit.
    QTest::newRow("three bytes") << AccountFields{.secret = std::string("\x00\x01\x02", 3)}
        << expected(u"Example"_s, u"alice@example.com"_s, {}, u"AAAQE"_s);
    // The longest secret accepted: 640 bytes are 5,120 bits, or 1,024 characters. The refusal rows
    // hold the case one byte longer.
    QTest::newRow("640-byte secret: 1,024 characters") << AccountFields{.secret = std::string(640, '\0')}
        << expected(u"Example"_s, u"alice@example.com"_s, {}, QString(1024, u'A'));
}

void TestMigration::accountRead()
{
    QFETCH(AccountFields, fields);
    QFETCH(OtpAuthLink, link);

    const MigrationBatch batch = parsed(linkFor(fields));
    // Checked before the accounts, so that an unexpected refusal shows its reason in the failure
    // message instead of just a wrong count.
    QCOMPARE(batch.refused, QStringList());
    QCOMPARE(batch.accounts.size(), 1);
    const OtpAuthLink &read = batch.accounts.first();
    // Members are compared one at a time so that a failure names the one that differs.
    QCOMPARE(read.secret, link.secret);
    QCOMPARE(read.issuer, link.issuer);
    QCOMPARE(read.accountName, link.accountName);
    QCOMPARE(read.parameters.type, link.parameters.type);
    QCOMPARE(read.parameters.algorithm, link.parameters.algorithm);
    QCOMPARE(read.parameters.digits, link.parameters.digits);
    QCOMPARE(read.parameters.counter, link.parameters.counter);
    // The helpers write no period into the payload, so the parser has to supply this value.
    QCOMPARE(read.parameters.period, 30);
    QVERIFY(read.parameters.isValid());
    // What the user would add is the same account when written out as a link.
    QCOMPARE(std::get<OtpAuthLink>(OtpAuthUri::parse(OtpAuthUri::write(read))), read);
}

// These faults lie in a single account, so the link itself is still accepted. A reason starts with
// a label for the account, so the user can tell which one was left out.
void TestMigration::accountRefused_data()
{
    QTest::addColumn<AccountFields>("fields");
    QTest::addColumn<QString>("reason");

    QTest::newRow("MD5") << AccountFields{.name = "old@example.com", .algorithm = Proto::ALGORITHM_MD5}
        << u"old@example.com: MD5 codes are not supported"_s;
    // The raw number is repeated in the reason, as it is for an unknown type or digit count below.
    QTest::newRow("unknown algorithm") << AccountFields{.algorithm = 9}
        << u"alice@example.com: unknown algorithm (9)"_s;
    QTest::newRow("unknown type") << AccountFields{.type = 3}
        << u"alice@example.com: unknown code type (3)"_s;
    QTest::newRow("unknown digits") << AccountFields{.digits = 3}
        << u"alice@example.com: unknown number of digits (3)"_s;
    QTest::newRow("empty secret") << AccountFields{.secret = ""} << u"alice@example.com: no secret"_s;
    // -1 has the same 64 bits as the unsigned number 2^64 - 1, so a counter too large for a signed
    // field shows up as a negative one.
    QTest::newRow("counter past 2^63") << AccountFields{.type = Proto::OTP_TYPE_HOTP, .counter = -1}
        << u"alice@example.com: counter out of range"_s;
    // 641 bytes are 5,128 bits, which need 1,026 characters, past the limit of 1,024.
    QTest::newRow("641-byte secret: past 1,024 characters") << AccountFields{.secret = std::string(641, '\0')}
        << u"alice@example.com: secret longer than 1,024 characters"_s;
    // The label falls back from the name to the issuer, and in the next row to the position
    // counted from 1. The empty secret is there just to cause a refusal.
    QTest::newRow("no name: the issuer") << AccountFields{.secret = "", .name = ""} << u"Example: no secret"_s;
    QTest::newRow("no name, no issuer: the position")
        << AccountFields{.secret = "", .name = "", .issuer = ""} << u"Account 1: no secret"_s;
}

// parsed() must succeed here: a batch may hold no accounts at all and still not be a refused link.
void TestMigration::accountRefused()
{
    QFETCH(AccountFields, fields);
    QFETCH(QString, reason);

    const MigrationBatch batch = parsed(linkFor(fields));
    QCOMPARE(batch.accounts.size(), 0);
    QCOMPARE(batch.refused, QStringList{reason});
}

// A refused account between two good ones must not stop the reading or disturb the order of the
// others. The counter of 7 shows that the last account kept its own values.
void TestMigration::refusedAccountsKeepTheRest()
{
    Proto payload;
    addAccount(payload, {.name = "first"});
    addAccount(payload, {.name = "legacy", .algorithm = Proto::ALGORITHM_MD5});
    addAccount(payload, {.name = "third", .type = Proto::OTP_TYPE_HOTP, .counter = 7});

    const MigrationBatch batch = parsed(linkFor(payload));
    QCOMPARE(namesOf(batch.accounts), (QStringList{u"first"_s, u"third"_s}));
    QCOMPARE(batch.accounts.last().parameters.counter, qint64(7));
    QCOMPARE(batch.refused, QStringList{u"legacy: MD5 codes are not supported"_s});
}

// Different spellings of one link that must all give the same account, as scanners and other
// programs may rewrite a link on its way.
void TestMigration::linkForms_data()
{
    QTest::addColumn<QString>("link");

    // Bytes whose Base64 has "+", "/" and "=", so encoding matters.
    Proto payload;
    // Where these bytes fall in the Base64 text depends on the fields around them, and the padding
    // depends on the total length, so the name matters too.
    addAccount(payload, {.secret = std::string("\xff\xff\xfb\xef\xbe", 5), .name = "aa"});
    const QString base64 = QString::fromLatin1(bytesOf(payload).toBase64());
    // Guards the sample itself: if a changed payload lost one of these characters, the rows below
    // would still pass but prove less.
    QVERIFY(base64.contains(u'+') && base64.contains(u'/') && base64.contains(u'='));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(base64));

    QTest::newRow("percent-encoded") << u"otpauth-migration://offline?data="_s + encoded;
    QTest::newRow("scheme and host in capitals") << u"OTPAUTH-MIGRATION://OFFLINE?data="_s + encoded;
    QTest::newRow("slash after the host, data not first") << u"otpauth-migration://offline/?x=1&data="_s + encoded;
    QTest::newRow("not percent-encoded") << u"otpauth-migration://offline?data="_s + base64;
    // Form decoding reads "+" as a space, so a space in the data has to count as "+" again.
    QTest::newRow("plus turned into a space")
        << u"otpauth-migration://offline?data="_s + QString(base64).replace(u'+', u' ');
    QTest::newRow("surrounding white space") << u"  otpauth-migration://offline?data="_s + encoded + u"\n"_s;
}

void TestMigration::linkForms()
{
    QFETCH(QString, link);
    const MigrationBatch batch = parsed(link);
    QCOMPARE(batch.accounts.size(), 1);
    // The five secret bytes are 40 bits, or eight characters. A single wrongly decoded "+" or "/"
    // would change the data and not give this text.
    QCOMPARE(batch.accounts.first().secret, u"7777X356"_s);
}

// Faults that make the whole link useless, in contrast to those of a single account. Each row
// should break one thing, so that the expected reason is the one that applies.
void TestMigration::linkRefused_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");

    const QByteArray bytes = bytesOf([] {
        Proto payload;
        addAccount(payload, {});
        return payload;
    }());
    const QString good = linkFor(bytes);

    QTest::newRow("otpauth link") << u"otpauth://totp/a?secret=JBSWY3DP"_s << u"Not a transfer link."_s;
    // The slashes tie the replacement to the host.
    QTest::newRow("another host") << QString(good).replace(u"//offline"_s, u"//online"_s)
        << u"The transfer link is not an offline export."_s;
    QTest::newRow("no host") << u"otpauth-migration://?data=AAAA"_s << u"The transfer link is not an offline export."_s;
    QTest::newRow("no data") << u"otpauth-migration://offline?other=1"_s << u"The transfer link has no data."_s;
    // An empty value gives the same reason as a missing one.
    QTest::newRow("empty data") << u"otpauth-migration://offline?data="_s << u"The transfer link has no data."_s;
    QTest::newRow("not Base64") << u"otpauth-migration://offline?data=CiQK*mVsbG8h"_s
        << u"The transfer link's data is not valid Base64."_s;
    // "-" and "_" replace "+" and "/" in the URL-safe variant. Four characters are a valid length,
    // so the alphabet alone causes the refusal.
    QTest::newRow("URL-safe alphabet") << u"otpauth-migration://offline?data=-_-_"_s
        << u"The transfer link's data is not valid Base64."_s;
    // Cut inside the secret: the length prefix promises more bytes than follow.
    QTest::newRow("protobuf cut short") << linkFor(bytes.left(8)) << u"The transfer link's data is damaged."_s;
    // Each 0xFF byte says that another byte of the number follows, so the first field tag never
    // ends.
    QTest::newRow("not protobuf") << linkFor(QByteArray("\xff\xff\xff\xff", 4)) << u"The transfer link's data is damaged."_s;
    QTest::newRow("no accounts") << linkFor([] {
        Proto payload;
        payload.set_batch_size(1);
        return bytesOf(payload);
    }()) << u"The transfer link holds no accounts."_s;
    // The index counts from 0, so a batch of two allows 0 and 1, and 2 is the first value out of
    // range.
    QTest::newRow("code number past the batch size") << linkFor([] {
        Proto payload;
        payload.set_batch_size(2);
        payload.set_batch_index(2);
        addAccount(payload, {});
        return bytesOf(payload);
    }()) << u"The transfer link's code number is out of range."_s;
    // Index 0 is within 1,001 parts, so the limit on the size is what refuses it. In the next row
    // 999,999 is the last valid index for its size, for the same reason.
    QTest::newRow("1,001 parts") << exportCode(5, 0, 1001)
                                 << u"The transfer link claims 1001 parts; an export has at most 1,000."_s;
    QTest::newRow("1,000,000 parts") << exportCode(5, 999'999, 1'000'000)
                                     << u"The transfer link claims 1000000 parts; an export has at most 1,000."_s;
}

void TestMigration::linkRefused()
{
    QFETCH(QString, link);
    QFETCH(QString, reason);

    const auto result = MigrationPayload::parse(link);
    // Has to come before std::get, which throws when the variant holds a batch instead of a
    // reason.
    QVERIFY2(std::holds_alternative<QString>(result), qPrintable(link));
    QCOMPARE(std::get<QString>(result), reason);
}

// Covers the values that tie the codes of one export together. The id may be negative, and 1,000
// parts with index 999 is the largest batch accepted.
void TestMigration::batchFields()
{
    const MigrationBatch second = parsed(exportCode(-12345, 1, 4));
    QCOMPARE(second.batchSize, 4);
    QCOMPARE(second.batchIndex, 1);
    QCOMPARE(second.batchId, -12345);
    QCOMPARE(parsed(exportCode(5, 999, 1000)).batchSize, 1000);

    // Written without a batch size: a whole export in one code.
    Proto payload;
    payload.set_batch_id(9);
    addAccount(payload, {});
    // An unset size would read as 0. It has to become 1, or the collector could not finish with
    // this single code.
    const MigrationBatch single = parsed(linkFor(payload));
    QCOMPARE(single.batchSize, 1);
    QCOMPARE(single.batchIndex, 0);
    MigrationCollector collector;
    QCOMPARE(collector.add(single), MigrationCollector::Added::New);
    QVERIFY(collector.isComplete());
}

// Creates one row for each of the six orders of three codes. next_permutation stops after the
// highest order, so the list must start sorted or some orders would be left out.
void TestMigration::collectInAnyOrder_data()
{
    QTest::addColumn<QList<int>>("order");
    QList<int> order{0, 1, 2};
    do {
        const QByteArray name = "order " + QByteArray::number(order[0]) + QByteArray::number(order[1])
            + QByteArray::number(order[2]);
        QTest::newRow(name.constData()) << order;
    } while (std::next_permutation(order.begin(), order.end()));
}

void TestMigration::collectInAnyOrder()
{
    QFETCH(QList<int>, order);

    MigrationCollector collector;
    QVERIFY(collector.isEmpty());
    QVERIFY(!collector.isComplete());
    // Before the first code the number of parts is unknown, so nothing is reported missing
    // although the collection is not complete. isComplete() therefore cannot be replaced by a test
    // for an empty list.
    QCOMPARE(collector.missingIndexes(), QList<int>());
    for (const int index : order) {
        // Runs before each add, so it also proves that two codes out of three are not enough.
        QVERIFY(!collector.isComplete());
        QCOMPARE(collector.add(parsed(exportCode(77, index))), MigrationCollector::Added::New);
    }
    QVERIFY(collector.isComplete());
    QCOMPARE(collector.missingIndexes(), QList<int>());
    // Accounts come out by code index, not by the order of scanning: 2, 0, 1 gives the same list
    // as 0, 1, 2.
    QCOMPARE(namesOf(collector.accounts()), (QStringList{u"account0"_s, u"account1"_s, u"account2"_s}));
}

void TestMigration::collectMissingAndRepeat()
{
    MigrationCollector collector;
    QCOMPARE(collector.add(parsed(exportCode(77, 2))), MigrationCollector::Added::New);
    QCOMPARE(collector.add(parsed(exportCode(77, 0))), MigrationCollector::Added::New);
    // Scanning a code twice is normal with a camera. The repeat is reported, and the checks below
    // show that it neither adds a second "account0" nor fills a gap.
    QCOMPARE(collector.add(parsed(exportCode(77, 0))), MigrationCollector::Added::Repeat);
    QVERIFY(!collector.isComplete());
    // Missing codes are given as indexes from 0, so 1 means the second code.
    QCOMPARE(collector.missingIndexes(), QList<int>{1});
    QCOMPARE(namesOf(collector.accounts()), (QStringList{u"account0"_s, u"account2"_s}));

    QCOMPARE(collector.add(parsed(exportCode(77, 1))), MigrationCollector::Added::New);
    QVERIFY(collector.isComplete());
}

void TestMigration::collectOtherExport()
{
    MigrationCollector collector;
    QCOMPARE(collector.add(parsed(exportCode(77, 0))), MigrationCollector::Added::New);
    // The first code fixes which export is collected. This one differs in its id and the next one
    // in its size, and either difference is enough to turn a code away.
    QCOMPARE(collector.add(parsed(exportCode(78, 1))), MigrationCollector::Added::OtherExport);
    QCOMPARE(collector.add(parsed(exportCode(77, 1, 4))), MigrationCollector::Added::OtherExport);
    // Both rejected codes had index 1, so 1 still being missing shows that they left the
    // collection untouched.
    QCOMPARE(collector.missingIndexes(), (QList<int>{1, 2}));
    QCOMPARE(namesOf(collector.accounts()), QStringList{u"account0"_s});

    // Clearing also forgets which export was begun, so the code of export 78 that was rejected
    // above is now taken as the first.
    collector.clear();
    QVERIFY(collector.isEmpty());
    QCOMPARE(collector.add(parsed(exportCode(78, 1))), MigrationCollector::Added::New);
    QCOMPARE(collector.missingIndexes(), (QList<int>{0, 2}));
}

// Indexes count from 0 but the text counts from 1. Up to ten numbers are written out, and the rest
// are given as a count, which keeps the message short for large exports.
void TestMigration::codeNumbers_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << QList<int>() << QString();
    QTest::newRow("one") << QList<int>{0} << u"1"_s;
    QTest::newRow("ten: all shown") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << u"1, 2, 3, 4, 5, 6, 7, 8, 9, 10"_s;
    QTest::newRow("eleven: the last counted") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                              << u"1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 1 more"_s;
    // Holds 1 to 999, as if just the first of 1,000 codes had been scanned. Ten are shown, from 2
    // to 11, and 999 - 10 leaves 989.
    QList<int> most(999);
    std::iota(most.begin(), most.end(), 1);
    QTest::newRow("999 of 1,000") << most << u"2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 989 more"_s;
}

void TestMigration::codeNumbers()
{
    QFETCH(QList<int>, indexes);
    QFETCH(QString, text);
    QCOMPARE(MigrationCollector::codeNumbers(indexes), text);
}

// No window is needed, so the tests run without a GUI application. The include below brings in the
// moc output that a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
