/*
 * Tests a record store from both ends: values go in through its boxes and the resulting file bytes
 * are compared with bytes built by hand, and hand-built files, whole or damaged, are opened and
 * read back. Small builders nest into records and checksummed frames, which a test writes to a
 * temporary folder before it opens the box. Each test row gets a fresh folder and store; reopening
 * drops the store so that later reads come from disk. The executable also doubles as a second
 * process that holds a box lock, chosen by an environment variable in main.
 */
#include "platform/clock.h"
#include "storage/otpaccountadapter.h"
#include "storage/passwordentryadapter.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"
#include "support/otpparameterset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <memory>
#include <zlib.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

// Data columns and QFETCH carry their values by meta type, so rows can hold whole accounts and
// entries.
Q_DECLARE_METATYPE(OTPAccount)
Q_DECLARE_METATYPE(PasswordEntry)

static QString describeParameters(const OtpParameters &p)
{
    // The first arg call fills %1 and %2 together; each later one fills the lowest number still
    // left, so the order digits, period, counter has to follow the placeholders.
    return QStringLiteral("%1 %2 %3 digits %4 s counter %5")
        .arg(OtpParameters::typeName(p.type), OtpParameters::algorithmName(p.algorithm))
        .arg(p.digits)
        .arg(p.period)
        .arg(p.counter);
}

// QCOMPARE finds this overload by its argument type and prints the result when two values differ.
// Qt Test releases the text with delete[], which is why it must come from qstrdup.
char *toString(const OtpParameters &p)
{
    return qstrdup(describeParameters(p).toUtf8().constData());
}

char *toString(const OTPAccount &a)
{
    // All seven texts go into a single arg call, so a percent sign inside a secret or label is not
    // taken for a placeholder. An absent issuer or label prints as "<absent>", which keeps it
    // apart from an empty one in a failure message.
    const QString text = QStringLiteral("OTPAccount(%1, %2, %3, issuer %4, %5, label %6, %7)")
                             .arg(a.id, a.service, a.secret, a.issuer.value_or(QStringLiteral("<absent>")),
                                  a.createdAt.toString(Qt::ISODateWithMs),
                                  a.accountLabel.value_or(QStringLiteral("<absent>")),
                                  describeParameters(a.parameters));
    return qstrdup(text.toUtf8().constData());
}

char *toString(const PasswordEntry &e)
{
    // Times print with milliseconds, since two entries may differ in nothing else.
    const QString text = QStringLiteral("PasswordEntry(%1, %2, %3, %4, %5, %6)")
                             .arg(e.requiredText1, e.requiredText2, e.requiredText3, e.requiredText4,
                                  e.optionalText.value_or(QStringLiteral("<absent>")),
                                  e.timeStamp.toString(Qt::ISODateWithMs));
    return qstrdup(text.toUtf8().constData());
}

namespace {

// ---- Box file bytes written by hand, independent of the store's own encoder ----

QByteArray u32(quint32 value)
{
    // Little-endian on every host: 18 becomes 12 00 00 00. Lengths, integer keys and checksums all
    // pass through here.
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

QByteArray f64(double value)
{
    // The bit pattern is copied into an integer of the same size because the byte order helper
    // then works on plain bits; a numeric cast would round 0.1 to 0 instead.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray out(8, '\0');
    qToLittleEndian(bits, out.data());
    return out;
}

QByteArray byte(int value)
{
    // The cast keeps the low eight bits, so callers must stay within 0 to 255.
    return QByteArray(1, static_cast<char>(value));
}

QByteArray textKey(const QByteArray &utf8)
{
    // Tag 1, one length byte, then the text. The length counts UTF-8 bytes and not characters, and
    // a single byte limits a key to 255 of them. "a1" gives 01 02 61 31.
    return byte(1) + byte(int(utf8.size())) + utf8;
}

QByteArray intKey(quint32 key)
{
    // Tag 0 and four bytes, so an integer key takes five bytes whatever its value.
    return byte(0) + u32(key);
}

QByteArray nullValue()
{
    // Null is its kind byte alone, with nothing after it.
    return byte(0);
}

QByteArray intValue(double ms)
{
    // Integers are stored as doubles under kind 1, so whole numbers are exact only up to 2^53 in
    // size. Field values such as digits or counters use this form too, not just milliseconds.
    return byte(1) + f64(ms);
}

QByteArray textValue(const QByteArray &utf8)
{
    // Unlike a text key, a text value has a four-byte length: "x" becomes 04 01 00 00 00 78.
    return byte(4) + u32(quint32(utf8.size())) + utf8;
}

QByteArray field(int index, const QByteArray &value)
{
    // The index precedes its value in one byte. Readers go by this index, so pairs may stand in
    // any order inside a record.
    return byte(index) + value;
}

QByteArray record(int typeId, int count, const QByteArray &pairs)
{
    // Values of kind 32 and up are records, the type being the kind less 32: accounts (type 0)
    // start with 32 and password entries (type 1) with 33. The count is not checked against the
    // pairs, which lets tests pass one that disagrees with them.
    return byte(32 + typeId) + byte(count) + pairs;
}

// A whole frame with zlib's CRC-32 over everything before the checksum.
QByteArray frame(const QByteArray &key, const QByteArray &value = {})
{
    // The length counts the whole frame, including its own four bytes and the four of the
    // checksum. Key "a" with text "one" gives 4 + 3 + 8 + 4 = 19. With no value given, the frame
    // marks the key as deleted.
    QByteArray out = u32(quint32(4 + key.size() + value.size() + 4)) + key + value;
    const auto crc = ::crc32(0L, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size()));
    return out + u32(quint32(crc));
}

// The six fields every version writes, as older versions write them.
QByteArray otpFields(const QByteArray &id, const QByteArray &createdAt = intValue(1700000000123.0),
                     const QByteArray &label = nullValue())
{
    // Field 3, the issuer, is an empty text and field 5, the label, is null by default, which is
    // how an account lacking both is stored.
    return field(0, textValue(id)) + field(1, textValue("GitHub")) + field(2, textValue("c2VhbGVk"))
        + field(3, textValue("")) + field(4, createdAt) + field(5, label);
}

QByteArray otpRecord(const QByteArray &id, const QByteArray &createdAt = intValue(1700000000123.0),
                     const QByteArray &label = nullValue())
{
    // The defaults line up with account(id, std::nullopt, std::nullopt), so hand-built records can
    // be compared with accounts from that helper.
    return record(0, 6, otpFields(id, createdAt, label));
}

// An account record "k" with `count` code parameter fields after the six others.
QByteArray otpRecordWith(int count, const QByteArray &parameterFields)
{
    // `count` must equal the number of pairs in parameterFields: too small and the last ones are
    // not read, too large and the record ends early.
    return record(0, 6 + count, otpFields("k") + parameterFields);
}

// The period stays at the default 30, so a stored record has fields 6, 7, 8 and 10 but no field 9.
const OtpParameters hotpSha256(
    parameters(OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha256, 8, 30, 5));
// Its type is the default one, so a stored record has fields 7, 8 and 9 and no type field.
const OtpParameters sha512Long(
    parameters(OtpParameters::Type::Totp, OtpParameters::Algorithm::Sha512, 8, 60));

QDateTime utcMs(qint64 ms)
{
    // Comparing two QDateTime values compares points in time, so a value read as local time can
    // equal one built here; tests that care check the time spec separately.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

OTPAccount account(const QString &id, std::optional<QString> issuer = QStringLiteral("GitHub Inc."),
                   std::optional<QString> label = QStringLiteral("alice@example.com"))
{
    // The fixed creation time is the one otpFields uses by default, which ties accounts from here
    // to the hand-written bytes.
    return OTPAccount(id, QStringLiteral("GitHub"), QStringLiteral("c2VhbGVk"), std::move(issuer),
                      utcMs(1700000000123), std::move(label));
}

OTPAccount withParameters(OTPAccount account, const OtpParameters &p)
{
    // The account came in by value, so the caller's copy keeps its own parameters and can be
    // reused for further rows.
    account.parameters = p;
    return account;
}

// One line per value, so a whole box compares in one QCOMPARE.
QString describe(const Value &value)
{
    // Each kind of value gets its own prefix, so integer 5, double 5 and text "5" print as three
    // different lines and a value that changes kind on its way through the file fails the
    // comparison.
    if (std::holds_alternative<std::monostate>(value))
        return QStringLiteral("null");
    if (const auto *v = std::get_if<qint64>(&value))
        return QStringLiteral("int %1").arg(*v);
    // Seventeen significant digits tell any two different doubles apart; 0.1 prints as
    // 0.10000000000000001.
    if (const auto *v = std::get_if<double>(&value))
        return QStringLiteral("double %1").arg(*v, 0, 'g', 17);
    if (const auto *v = std::get_if<bool>(&value))
        return *v ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto *v = std::get_if<QString>(&value))
        return QStringLiteral("text %1").arg(*v);
    // The suffix shows the UTC flag, so losing the flag shows up even when the milliseconds are
    // right.
    if (const auto *v = std::get_if<StoredDateTime>(&value))
        return QStringLiteral("time %1%2").arg(v->msSinceEpoch).arg(v->isUtc ? QStringLiteral(" utc") : QString());
    // No other alternative is left here; std::get would throw if one were added to Value without a
    // branch above. Records that hold something other than an account show just their type.
    const auto &rec = std::get<StoredRecord>(value);
    if (const auto *a = std::any_cast<OTPAccount>(&rec.object))
        return QStringLiteral("otp %1 %2").arg(a->id, a->service);
    return QStringLiteral("record %1").arg(rec.typeId);
}

QString keyName(const BoxKey &key)
{
    if (const auto *text = std::get_if<QString>(&key))
        return *text;
    // An integer key 9 prints as #9. A text key "#9" would print the same, so tests should not mix
    // the two in one box.
    return QStringLiteral("#%1").arg(std::get<quint32>(key));
}

// Every key with its value, in the box's key order; unreadable values say so.
QStringList contents(const Box &box)
{
    QStringList out;
    for (const BoxKey &key : box.keys()) {
        try {
            // The key comes from the box itself, so a value is there to dereference; decoding
            // happens in get and is what may throw.
            out << keyName(key) + QStringLiteral(" = ") + describe(*box.get(key));
        } catch (const StoreError &) {
            // The line is kept instead of dropped, so key order and the number of entries are
            // still compared.
            out << keyName(key) + QStringLiteral(" = <unreadable>");
        }
    }
    return out;
}

// An adapter for registration tests only.
class DummyAdapter final : public TypeAdapter
{
public:
    // The id is taken as given, including ones outside the allowed range, because refusing those
    // is the store's job in adapterRegistration.
    explicit DummyAdapter(int id) : m_id(id) {}
    [[nodiscard]] int typeId() const override { return m_id; }
    [[nodiscard]] std::any fromFields(const QMap<int, Value> &) const override { return 0; }
    [[nodiscard]] QList<std::pair<int, Value>> toFields(const std::any &) const override { return {}; }

private:
    // All that sets one dummy apart from another; the conversions return placeholders, so no
    // record should be read or written through it.
    int m_id;
};

// Reads account records as their bare fields, as a reader that knows none of them would.
class FieldsAdapter final : public TypeAdapter
{
public:
    [[nodiscard]] int typeId() const override { return OTPAccountAdapter::kTypeId; }
    // Hands the decoded map on as the object, so a test gets it back with an any_cast to QMap<int,
    // Value>. Any set of fields is accepted, even one without an id.
    [[nodiscard]] std::any fromFields(const QMap<int, Value> &fields) const override { return fields; }
    // Gives no pairs, so this adapter suits reading alone: a record put through it would lose its
    // fields.
    [[nodiscard]] QList<std::pair<int, Value>> toFields(const std::any &) const override { return {}; }
};

// Later than the creation times in the test records, so a fallback to the time of reading cannot
// be mistaken for a stored time.
constexpr qint64 readingTimeMs = 1800000000000;

} // namespace

// Stores box files in a temporary folder and reopens them like a fresh start.
class TestRecordStore final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the account adapter of every store from newStore. Setting it changes the time
    // later reads fall back to, even for a box already open.
    FixedClock m_clock{readingTimeMs};
    // Declared after the folder and the clock, so it is destroyed before them, as members go in
    // reverse order.
    std::unique_ptr<RecordStore> m_store;

    // Builds a second, independent store on the same folder without touching m_store, which lets a
    // test have two at once. Both adapters must be registered before records of types 0 and 1 can
    // be read.
    std::unique_ptr<RecordStore> newStore()
    {
        auto store = std::make_unique<RecordStore>(m_dir->path());
        store->registerAdapter(std::make_shared<OTPAccountAdapter>(m_clock));
        store->registerAdapter(std::make_shared<PasswordEntryAdapter>());
        return store;
    }
    void reopen()
    {
        // The old store must end first, since it holds the locks of its boxes and the new one
        // would be refused. Box references and typed boxes taken earlier belong to the old store,
        // so callers open the box again.
        m_store.reset();
        m_store = newStore();
    }
    // Opens the box on the first call and gives access to the same one afterwards. A file meant to
    // be read must therefore be written before the first call in a test.
    TypedBox<OTPAccount> vault() { return m_store->openTypedBox<OTPAccount>(QStringLiteral("vault"), 0); }
    QString path(const QString &file) const { return m_dir->filePath(file); }
    QByteArray fileBytes(const QString &file) const
    {
        QFile f(path(file));
        // The marker for a file that cannot be opened differs from an empty result, so a check for
        // an empty box file does not pass when the file is gone.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFile(const QString &file, const QByteArray &bytes)
    {
        // The file closes when this returns, so the bytes are in place before a store opens it.
        QFile f(path(file));
        // On failure this leaves the helper and not the test: the test is marked failed but its
        // remaining lines still run.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    QStringList damagedCopies(const QString &box) const
    {
        // Box names are in lower case here, as the store names its files. The star covers the
        // date, time and milliseconds at the end of a copy's name.
        return QDir(m_dir->path()).entryList({box + QStringLiteral(".box.damaged-*")}, QDir::Files);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so rows never see each
    // other's files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The clock object lives as long as the test class, so a time set by an earlier test has
        // to be undone.
        m_clock.set(readingTimeMs);
        m_store = newStore();
    }
    void cleanup()
    {
        // The store goes first: it still has its box and lock files in the folder that the next
        // line deletes.
        m_store.reset();
        m_dir.reset();
    }

    void accountRoundTrip_data()
    {
        QTest::addColumn<bool>("intKey");
        QTest::addColumn<OTPAccount>("written");
        QTest::addColumn<OTPAccount>("expected");

        const OTPAccount full = account(QStringLiteral("1700000000000"));
        QTest::newRow("all members") << false << full << full;
        const OTPAccount bare = account(QStringLiteral("1700000000001"), std::nullopt, std::nullopt);
        QTest::newRow("absent issuer and label stay absent") << false << bare << bare;
        // Engaged optionals that hold empty strings. The issuer is stored as text and an empty
        // text stands for absent, so the difference between the two cannot survive a round trip.
        QTest::newRow("empty label and issuer read back absent")
            << false << account(QStringLiteral("1700000000001"), QString(), QString()) << bare;
        // Covers accented letters, a symbol and Japanese characters, whose UTF-8 forms take two or
        // three bytes each, and a negative time about 20 minutes before 1970.
        const OTPAccount accented(QStringLiteral("1700000000003_0"), QStringLiteral("Zürich Bank ✓"),
                                  QStringLiteral("c2VhbGVk"), QStringLiteral("Øresund"), utcMs(-1234567),
                                  QStringLiteral("名前@example.com"));
        QTest::newRow("non-ASCII texts and a time before 1970") << false << accented << accented;
        QTest::newRow("integer key") << true << full << full;
        const OTPAccount hotp = withParameters(
            full, parameters(OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha1, 6, 30, 1));
        QTest::newRow("HOTP with counter 1") << false << hotp << hotp;
        const OTPAccount steam = withParameters(full, OtpParameters::steam());
        QTest::newRow("Steam") << false << steam << steam;
        const OTPAccount longCodes = withParameters(full, sha512Long);
        QTest::newRow("SHA-512, 8 digits, 60 s") << false << longCodes << longCodes;
        // The largest 64-bit value, 9223372036854775807, would round to 9223372036854775808 as a
        // double. It comes back exact only because counters beyond 2^53 are stored as decimal
        // text.
        const OTPAccount farCounter = withParameters(
            full, parameters(OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha1, 10, 30,
                             std::numeric_limits<qint64>::max()));
        QTest::newRow("counter beyond what a double holds") << false << farCounter << farCounter;
    }
    void accountRoundTrip()
    {
        QFETCH(bool, intKey);
        QFETCH(OTPAccount, written);
        QFETCH(OTPAccount, expected);

        // 4000000000 lies above the signed 32-bit maximum of 2147483647, so a key treated as
        // signed anywhere on the way would come back changed.
        const BoxKey key = intKey ? BoxKey(quint32(4000000000u)) : BoxKey(written.id);
        // Goes through m_store on each call, so after reopen the same lambda reads from the new
        // store. A missing value gives an empty account, which fails the comparison instead of
        // crashing it.
        auto readBack = [&] {
            const std::optional<Value> value = m_store->openBox(QStringLiteral("vault")).get(key);
            if (!value)
                return OTPAccount();
            return std::any_cast<OTPAccount>(std::get<StoredRecord>(*value).object);
        };
        // The 0 is the record type, which picks the account adapter for encoding.
        m_store->openBox(QStringLiteral("vault")).put(key, StoredRecord{0, written});
        // Checked once before and once after reopening: what an open box returns must already
        // match what the file will give later.
        QCOMPARE(readBack(), expected);
        reopen();
        QCOMPARE(readBack(), expected);
        // The text output and the comparison aside, this states the rule outright: an issuer read
        // back is either absent or has characters.
        QVERIFY(!readBack().issuer || !readBack().issuer->isEmpty());
    }

    void passwordEntryRoundTrip_data()
    {
        QTest::addColumn<PasswordEntry>("written");
        QTest::addColumn<PasswordEntry>("expected");

        // The fourth text is a null QString; it is stored as an empty text, which compares equal
        // to it.
        PasswordEntry entry{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("ç"), QString(),
                            QStringLiteral("note"), utcMs(1600000000000)};
        QTest::newRow("with optional text") << entry << entry;
        PasswordEntry absent = entry;
        absent.optionalText.reset();
        PasswordEntry empty = entry;
        empty.optionalText = QString();
        // An absent text is written as an empty one and stays present when read, the opposite of
        // an account's issuer, where empty turns into absent.
        QTest::newRow("absent optional text reads back as empty text") << absent << empty;
    }
    void passwordEntryRoundTrip()
    {
        QFETCH(PasswordEntry, written);
        QFETCH(PasswordEntry, expected);

        m_store->openTypedBox<PasswordEntry>(QStringLiteral("passwords"), 1).put(QStringLiteral("p"), written);
        reopen();
        // The key is missing if get returns nullopt, so comparing optionals covers a lost entry
        // and a changed one in a single check.
        QCOMPARE(m_store->openTypedBox<PasswordEntry>(QStringLiteral("passwords"), 1).get(QStringLiteral("p")),
                 std::optional<PasswordEntry>(expected));
    }

    void plainValueRoundTrip()
    {
        // Edge values of each kind: -2^53 is the lowest integer of the range a double holds
        // exactly, the text contains a line break and a zero character that must not end it, and
        // the last key is an integer with an empty text.
        const QList<std::pair<BoxKey, Value>> values{
            {BoxKey(QStringLiteral("null")), std::monostate{}},
            {BoxKey(QStringLiteral("int")), qint64(-9007199254740992)},
            {BoxKey(QStringLiteral("double")), 0.1},
            {BoxKey(QStringLiteral("bool")), true},
            {BoxKey(QStringLiteral("text")), QStringLiteral("ü\n\0x")},
            {BoxKey(QStringLiteral("local time")), StoredDateTime{-5, false}},
            {BoxKey(QStringLiteral("utc time")), StoredDateTime{1700000000123, true}},
            {BoxKey(quint32(7)), QString()},
        };
        const QStringList expected{
            QStringLiteral("null = null"),           QStringLiteral("int = int -9007199254740992"),
            QStringLiteral("double = double 0.10000000000000001"), QStringLiteral("bool = true"),
            QStringLiteral("text = text ü\n\0x"),    QStringLiteral("local time = time -5"),
            QStringLiteral("utc time = time 1700000000123 utc"), QStringLiteral("#7 = text "),
        };
        // The keys are in no sorted order, so the expected list also shows that a box keeps the
        // order of insertion, within one putAll as well as after reopening.
        m_store->openBox(QStringLiteral("settings")).putAll(values);
        QCOMPARE(contents(m_store->openBox(QStringLiteral("settings"))), expected);
        reopen();
        QCOMPARE(contents(m_store->openBox(QStringLiteral("settings"))), expected);
    }

    // The literal frame below was computed outside this code base; it checks the
    // hand-made helpers themselves.
    void frameHelperMatchesKnownBytes()
    {
        // Length 0x12 is 18: four bytes of length, four of key (01 02 61 31), six of value (04,
        // length 1, then 78) and four of checksum. Were this to fail, the golden and damage tests
        // below would prove nothing.
        QCOMPARE(frame(textKey("a1"), textValue("x")).toHex(' '),
                 QByteArray("12 00 00 00 01 02 61 31 04 01 00 00 00 78 d5 5e 29 7d"));
    }

    void goldenAccountFile_data()
    {
        QTest::addColumn<OTPAccount>("written");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray created = intValue(1700000000123.0);
        // Fields are written in index order, with the issuer and label as texts because both are
        // present.
        QTest::newRow("all members")
            << account(QStringLiteral("1700000000000"))
            << frame(textKey("1700000000000"),
                     record(0, 6,
                            field(0, textValue("1700000000000")) + field(1, textValue("GitHub"))
                                + field(2, textValue("c2VhbGVk")) + field(3, textValue("GitHub Inc."))
                                + field(4, created) + field(5, textValue("alice@example.com"))));
        QTest::newRow("absent issuer as empty text, absent label as null")
            << account(QStringLiteral("k"), std::nullopt, std::nullopt)
            << frame(textKey("k"), otpRecord("k", created, nullValue()));
        // The character takes two bytes in UTF-8, c3 a9, so its key length is 2, both in the frame
        // key and in the id's text length.
        QTest::newRow("non-ASCII id is keyed by its UTF-8 bytes")
            << account(QStringLiteral("é"), std::nullopt, std::nullopt)
            << frame(textKey("\xc3\xa9"), otpRecord("\xc3\xa9", created, nullValue()));

        // Only what differs from the default set follows the six fields.
        const OTPAccount k = account(QStringLiteral("k"), std::nullopt, std::nullopt);
        // Four extra fields, so the record's count is 10. Field 9 is left out because the period
        // is the default 30.
        QTest::newRow("HOTP, SHA-256, 8 digits, counter 5")
            << withParameters(k, hotpSha256)
            << frame(textKey("k"), otpRecordWith(4, field(6, textValue("hotp")) + field(7, textValue("SHA256"))
                                                        + field(8, intValue(8)) + field(10, intValue(5))));
        // Five digits differ from the default six and are therefore written, although the type
        // alone would be enough to read them back.
        QTest::newRow("Steam: its type and five characters")
            << withParameters(k, OtpParameters::steam())
            << frame(textKey("k"), otpRecordWith(2, field(6, textValue("steam")) + field(8, intValue(5))));
        QTest::newRow("SHA-512, 8 digits, 60 s")
            << withParameters(k, sha512Long)
            << frame(textKey("k"), otpRecordWith(3, field(7, textValue("SHA512")) + field(8, intValue(8))
                                                        + field(9, intValue(60))));
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. It goes in as
        // text, while the counter 5 above stays an integer.
        QTest::newRow("counter beyond 2^53 as its decimal text")
            << withParameters(k, parameters(OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha1, 6, 30,
                                            9007199254740993))
            << frame(textKey("k"), otpRecordWith(2, field(6, textValue("hotp"))
                                                        + field(10, textValue("9007199254740993"))));
    }
    void goldenAccountFile()
    {
        QFETCH(OTPAccount, written);
        QFETCH(QByteArray, expected);

        vault().put(written.id, written);
        // The box is still open here, so the bytes have to be in the file by the time put returns.
        // Hex with spaces makes a difference readable in the failure output.
        QCOMPARE(fileBytes(QStringLiteral("vault.box")).toHex(' '), expected.toHex(' '));
    }

    void goldenPasswordEntryAndDeletion()
    {
        const PasswordEntry entry{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                  std::nullopt, utcMs(1000)};
        auto box = m_store->openTypedBox<PasswordEntry>(QStringLiteral("passwords"), 1);
        box.put(QStringLiteral("p"), entry);
        // Removing appends a frame with the key alone; the earlier frame stays in the file until a
        // compaction, so both are expected below.
        box.remove(QStringLiteral("p"));
        box.remove(QStringLiteral("never stored"));   // writes nothing

        // Field 4 is an empty text, the stored form of the absent optional text.
        const QByteArray expected =
            frame(textKey("p"),
                  record(1, 6,
                         field(0, textValue("a")) + field(1, textValue("b")) + field(2, textValue("c"))
                             + field(3, textValue("d")) + field(4, textValue("")) + field(5, intValue(1000))))
            + frame(textKey("p"));
        QCOMPARE(fileBytes(QStringLiteral("passwords.box")).toHex(' '), expected.toHex(' '));
        // Two frames in the file but no live entry: size counts keys, not frames.
        QCOMPARE(box.size(), 0);
    }

    // Well-formed files read as written and stay untouched.
    void handMadeFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");

        const QByteArray a1 = frame(textKey("a"), textValue("one"));
        const QByteArray a2 = frame(textKey("a"), textValue("two"));
        const QByteArray b = frame(textKey("b"), intValue(5));
        const QByteArray c = frame(intKey(9), textValue("nine"));
        const QByteArray delA = frame(textKey("a"));

        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("deletion frame removes the key") << a1 + b + delA << QStringList{"b = int 5"};
        // A key's position is fixed by its first frame. The second value for "a" takes over the
        // place ahead of "b" although its frame comes last.
        QTest::newRow("later frame replaces the earlier, key keeps its place")
            << a1 + b + a2 << QStringList{"a = text two", "b = int 5"};
        // The deletion gives up the old position, so writing the key again counts as a new key.
        QTest::newRow("deleted then written again moves to the end")
            << a1 + b + delA + a2 << QStringList{"b = int 5", "a = text two"};
        QTest::newRow("integer key") << c << QStringList{"#9 = text nine"};
    }
    void handMadeFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);

        writeFile(QStringLiteral("hand.box"), file);
        // From here to the end of the row any warning fails the test, including one from the
        // reopening below.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        Box &box = m_store->openBox(QStringLiteral("hand"));
        QCOMPARE(contents(box), expected);
        // Opening must not rewrite a well-formed file, even one with superseded or deleted frames,
        // as long as there are only a few of them.
        QCOMPARE(fileBytes(QStringLiteral("hand.box")).toHex(' '), file.toHex(' '));
        QCOMPARE(damagedCopies(QStringLiteral("hand")), QStringList());

        // Appending after hand-written frames shows that the store continues at the right offset.
        box.put(BoxKey(QStringLiteral("new")), QStringLiteral("x"));
        reopen();
        QCOMPARE(contents(m_store->openBox(QStringLiteral("hand"))), expected << QStringLiteral("new = text x"));
    }

    // Damaged files written by hand: only the frames the damage hits are lost, the
    // untouched file is kept beside the box, one warning says what was skipped and
    // recovered, and the box is rewritten with the good frames alone.
    void damagedFileIsSalvaged_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("rewritten");   // the box file after opening
        QTest::addColumn<QString>("report");         // the middle of the warning

        const QByteArray a1 = frame(textKey("a"), textValue("one"));
        const QByteArray a2 = frame(textKey("a"), textValue("two"));
        const QByteArray b = frame(textKey("b"), intValue(5));
        const QByteArray c = frame(intKey(9), textValue("nine"));
        const QByteArray delA = frame(textKey("a"));
        // Longer than the scan checksums directly: found through the running checksums.
        const QByteArray big = frame(textKey("big"), textValue(QByteArray(3000, 'z')));
        // Flips the lowest bit of the last checksum byte, so the length, key and value stay
        // readable and the checksum alone gives the damage away.
        auto badCrc = [](QByteArray f) {
            f[f.size() - 1] = char(f.back() ^ 0x01);
            return f;
        };
        // Changes one bit of one byte. Offsets 0 to 3 are the frame's length, lowest byte first.
        auto flipped = [](QByteArray f, int at, int bit) {
            f[at] = char(f[at] ^ (1 << bit));
            return f;
        };
        // Repeatable noise (a linear congruential generator).
        auto noise = [](int size, quint32 seed) {
            QByteArray out(size, Qt::Uninitialized);
            for (char &ch : out) {
                // Unsigned 32-bit arithmetic wraps around without error. The top eight bits become
                // the output byte because the low bits of such a generator repeat after short
                // cycles.
                seed = seed * 1664525u + 1013904223u;
                ch = char(seed >> 24);
            }
            return out;
        };
        // `at` and `why` describe the first damage alone, `skipped` adds up the bytes of all
        // places, and `recovered` counts good frames after the first damage, deletions and later
        // superseded ones included. The singular is used for exactly 1, so 0 gives "records".
        auto report = [](qsizetype at, const char *why, qsizetype skipped, int places, int recovered) {
            return QStringLiteral("at byte %1 (%2); skipped %3 bytes in %4 %5, recovered %6 %7")
                .arg(at)
                .arg(QLatin1StringView(why))
                .arg(skipped)
                .arg(places)
                .arg(QLatin1StringView(places == 1 ? "place" : "places"))
                .arg(recovered)
                .arg(QLatin1StringView(recovered == 1 ? "record" : "records"));
        };
        const QByteArray garbage = noise(300, 7);
        const QByteArray moreGarbage = noise(41, 99);

        QTest::newRow("checksum of the first frame")
            << badCrc(a1) + b + c << QStringList{"b = int 5", "#9 = text nine"} << b + c
            << report(0, "checksum mismatch", a1.size(), 1, 2);
        QTest::newRow("checksum in the middle")
            << a1 + badCrc(b) + c << QStringList{"a = text one", "#9 = text nine"} << a1 + c
            << report(a1.size(), "checksum mismatch", b.size(), 1, 1);
        QTest::newRow("checksum of the last frame")
            << a1 + badCrc(b) << QStringList{"a = text one"} << a1
            << report(a1.size(), "checksum mismatch", b.size(), 1, 0);
        // The frame is 20 bytes long. Bit 7 of the fourth length byte adds 2^31, far more than the
        // file holds. The scan still finds c and a2, and the rewritten file keeps "a" in its first
        // place with the newer value.
        QTest::newRow("length field of the middle frame flipped to run past the end")
            << a1 + flipped(b, 3, 7) + c + a2 << QStringList{"a = text two", "#9 = text nine"} << a2 + c
            << report(a1.size(), "frame runs past the end of the file", b.size(), 1, 2);
        // Bit 2 is set in 20, so flipping it gives 16: the checksum is then looked for four bytes
        // too early and does not match.
        QTest::newRow("length field of the middle frame flipped shorter")
            << a1 + flipped(b, 0, 2) + c << QStringList{"a = text one", "#9 = text nine"} << a1 + c
            << report(a1.size(), "checksum mismatch", b.size(), 1, 1);
        // Bit 3 is clear in 20, so the length becomes 28 and reaches eight bytes into c. The scan
        // may not jump ahead by that length, or c would be lost along with b.
        QTest::newRow("length field of the middle frame flipped longer, still inside the file")
            << a1 + flipped(b, 0, 3) + c + a2 << QStringList{"a = text two", "#9 = text nine"} << a2 + c
            << report(a1.size(), "checksum mismatch", b.size(), 1, 2);
        // The frame claims 22 bytes and 19 are left, as after a write that was cut off.
        QTest::newRow("torn last frame")
            << a1 + b + c.left(c.size() - 3) << QStringList{"a = text one", "b = int 5"} << a1 + b
            << report(a1.size() + b.size(), "frame runs past the end of the file", c.size() - 3, 1, 0);
        // Two bytes are not enough to read even a length, so this has a reason of its own.
        QTest::newRow("torn length field")
            << a1 + c.left(2) << QStringList{"a = text one"} << a1
            << report(a1.size(), "a length field cut short at the end", 2, 1, 0);
        QTest::newRow("garbage tail")
            << a1 + b + garbage << QStringList{"a = text one", "b = int 5"} << a1 + b
            << report(a1.size() + b.size(), "frame runs past the end of the file", garbage.size(), 1, 0);
        // Eight is the least a frame can have, a length and a checksum with nothing between them.
        // Zeros read as length 0, and the 64 bytes count as one place, not as sixteen bad frames.
        QTest::newRow("zeros after the last frame")
            << a1 + QByteArray(64, '\0') << QStringList{"a = text one"} << a1
            << report(a1.size(), "frame length below 8", 64, 1, 0);
        // 300 and 41 bytes make 341 in two places, yet the offset and reason are those of the
        // first.
        QTest::newRow("garbage in two places")
            << a1 + garbage + b + moreGarbage + c << QStringList{"a = text one", "b = int 5", "#9 = text nine"}
            << a1 + b + c
            << report(a1.size(), "frame runs past the end of the file", garbage.size() + moreGarbage.size(), 2, 2);
        QTest::newRow("long frame after the damage")
            << a1 + badCrc(b) + big + c << QStringList{"a = text one", "big = text " + QString(3000, u'z'), "#9 = text nine"}
            << a1 + big + c << report(a1.size(), "checksum mismatch", b.size(), 1, 2);
        // The single recovered record is the deletion itself. Had it been lost, "a" would have
        // come back to life.
        QTest::newRow("deletion after the damage still deletes")
            << a1 + b + badCrc(c) + delA << QStringList{"b = int 5"} << b
            << report(a1.size() + b.size(), "checksum mismatch", c.size(), 1, 1);
        // A stray length field with no frame behind it: four bytes are skipped and c is found
        // right after.
        QTest::newRow("length below 8 in the middle")
            << a1 + u32(3) + c << QStringList{"a = text one", "#9 = text nine"} << a1 + c
            << report(a1.size(), "frame length below 8", 4, 1, 1);
        QTest::newRow("zero length at the start")
            << u32(0) + a1 << QStringList{"a = text one"} << a1 << report(0, "frame length below 8", 4, 1, 1);
        // Its checksum is correct, so the key check alone can reject it. Key tags are 0 for
        // integers and 1 for texts.
        const QByteArray badKeyType = frame(byte(2) + u32(1), textValue("?"));
        QTest::newRow("unknown key type in the middle")
            << a1 + badKeyType + c << QStringList{"a = text one", "#9 = text nine"} << a1 + c
            << report(a1.size(), "malformed key", badKeyType.size(), 1, 1);
        // The key claims 200 bytes and has two. Again the checksum matches, so the key length must
        // be compared with the frame's own size.
        const QByteArray keyTooLong = frame(byte(1) + byte(200) + "xy");
        QTest::newRow("text key longer than its frame")
            << a1 + keyTooLong + c << QStringList{"a = text one", "#9 = text nine"} << a1 + c
            << report(a1.size(), "malformed key", keyTooLong.size(), 1, 1);
        // The box opens empty and its file becomes empty, while the copy still holds all 300
        // bytes.
        QTest::newRow("nothing readable")
            << garbage << QStringList() << QByteArray()
            << report(0, "frame runs past the end of the file", garbage.size(), 1, 0);
    }
    void damagedFileIsSalvaged()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        QFETCH(QByteArray, rewritten);
        QFETCH(QString, report);

        writeFile(QStringLiteral("hand.box"), file);
        // Together with the expected message below this allows one warning and no more: a second
        // one fails the row, and so does none at all.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // Exactly one line, naming what was lost and the copy.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Box \"hand\" is damaged ")
                                                + QRegularExpression::escape(report)
                                                + QStringLiteral(" after the damage; the whole file is kept as "
                                                                 "\"hand\\.box\\.damaged-\\d{8}-\\d{6}-\\d{3}\"$")));

        Box &box = m_store->openBox(QStringLiteral("hand"));
        QCOMPARE(contents(box), expected);
        // Compared right after opening and before any write, so the repair has to happen on
        // opening.
        QCOMPARE(fileBytes(QStringLiteral("hand.box")).toHex(' '), rewritten.toHex(' '));

        const QStringList copies = damagedCopies(QStringLiteral("hand"));
        QCOMPARE(copies.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^hand\\.box\\.damaged-\\d{8}-\\d{6}-\\d{3}$"))
                     .match(copies.first())
                     .hasMatch(),
                 qPrintable(copies.first()));
        QCOMPARE(fileBytes(copies.first()).toHex(' '), file.toHex(' '));   // the original bytes
        // Hidden files are listed as well, so a temporary file left behind by the rewrite would be
        // counted.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 3);   // box, lock, copy

        // New frames go after the good ones; reopening finds nothing more to repair.
        box.put(BoxKey(QStringLiteral("new")), QStringLiteral("x"));
        reopen();
        QCOMPARE(contents(m_store->openBox(QStringLiteral("hand"))), expected << QStringLiteral("new = text x"));
        QCOMPARE(damagedCopies(QStringLiteral("hand")).size(), 1);
    }

    // A tail whose bytes name a long frame at every fourth offset: checking each
    // candidate by checksumming it directly would take hours; the scan stays linear.
    void garbageNamingLongFramesIsScannedQuickly()
    {
        const QByteArray a1 = frame(textKey("a"), textValue("one"));
        // Names a 1 MiB frame with an integer key at every fourth offset.
        const QByteArray tail = QByteArray("\x00\x00\x10\x00", 4).repeated(1 << 20);
        const QByteArray c = frame(intKey(9), textValue("nine"));
        // About 786,000 of the false frames end inside the file, so checksumming each directly
        // would mean reading some 768 GiB. The real frame at the end shows that the scan gets
        // through and still recognises a good one.
        writeFile(QStringLiteral("hand.box"), a1 + tail + c);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Box \"hand\" is damaged at byte 19 .* skipped 4194304 bytes in 1 "
                                               "place, recovered 1 record after the damage")));
        QElapsedTimer timer;
        timer.start();
        Box &box = m_store->openBox(QStringLiteral("hand"));
        // Taken before the contents are read, so it measures the opening alone.
        const qint64 ms = timer.elapsed();
        QCOMPARE(contents(box), (QStringList{"a = text one", "#9 = text nine"}));
        qInfo("4 MiB of garbage scanned in %lld ms", static_cast<long long>(ms));
        // A generous bound: it tells a linear scan from a quadratic one and still passes on a slow
        // machine.
        QVERIFY2(ms < 60'000, qPrintable(QString::number(ms)));
    }

    void createdAtForms_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<Qt::TimeSpec>("spec");

        QTest::newRow("integer ms, local time") << intValue(1700000000123.0) << utcMs(1700000000123) << Qt::LocalTime;
        QTest::newRow("ISO text with ms and zone")
            << textValue("2023-11-14T22:13:20.123Z") << utcMs(1700000000123) << Qt::UTC;
        // 22:13:20 at one hour ahead of UTC is 21:13:20 UTC, so the expected value is 3600000 ms
        // less than that of the row above, once its 123 ms are dropped.
        QTest::newRow("ISO text without ms")
            << textValue("2023-11-14T22:13:20+01:00") << utcMs(1699996400000) << Qt::OffsetFromUTC;
        // Kind 16 is the eight bytes of milliseconds and reads as local time.
        QTest::newRow("stored point in time, kind 16")
            << byte(16) + f64(1700000000123.0) << utcMs(1700000000123) << Qt::LocalTime;
        // Kind 18 has one more byte after the milliseconds: 1 for UTC, 0 for local time.
        QTest::newRow("stored point in time, kind 18 in UTC")
            << byte(18) + f64(1700000000123.0) + byte(1) << utcMs(1700000000123) << Qt::UTC;
        QTest::newRow("stored point in time, kind 18 local")
            << byte(18) + f64(5.0) + byte(0) << utcMs(5) << Qt::LocalTime;
        QTest::newRow("null is the time of reading") << nullValue() << utcMs(readingTimeMs) << Qt::LocalTime;
        QTest::newRow("text that is no date is the time of reading")
            << textValue("yesterday") << utcMs(readingTimeMs) << Qt::LocalTime;
        QTest::newRow("truth value is the time of reading")
            << byte(3) + byte(1) << utcMs(readingTimeMs) << Qt::LocalTime;
        // 9.0e15 is just below 2^53, about 9.007e15, so it decodes as an integer; it is the date
        // conversion that gives up, and the record stays readable.
        QTest::newRow("integer beyond any date is the time of reading")
            << intValue(9.0e15) << utcMs(readingTimeMs) << Qt::LocalTime;
    }
    void createdAtForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QDateTime, expected);
        QFETCH(Qt::TimeSpec, spec);

        writeFile(QStringLiteral("vault.box"), frame(textKey("a"), otpRecord("a", stored)));
        const std::optional<OTPAccount> read = vault().get(QStringLiteral("a"));
        QVERIFY(read);
        QCOMPARE(read->createdAt, expected);
        // Needed besides the comparison above, which treats the same moment in two time specs as
        // equal.
        QCOMPARE(read->createdAt.timeSpec(), spec);
    }

    void missingCreatedAtIsTimeOfReading()
    {
        // Three fields only, so there is no field 4 at all, as opposed to one that is null or of
        // the wrong kind.
        writeFile(QStringLiteral("vault.box"),
                  frame(textKey("a"), record(0, 3,
                                             field(0, textValue("a")) + field(1, textValue("s"))
                                                 + field(2, textValue("x")))));
        m_clock.set(42);
        QCOMPARE(vault().get(QStringLiteral("a"))->createdAt, utcMs(42));
        // The same open box gives a new time without being written in between: the fallback is
        // worked out on each read and neither kept in memory nor stored.
        m_clock.set(43);
        QCOMPARE(vault().get(QStringLiteral("a"))->createdAt, utcMs(43));
    }

    // Code parameters written by hand: absent and unreadable values are defaults,
    // a set that gives no codes is the default set, and the record always opens.
    void codeParameterFields_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<OtpParameters>("expected");

        using Type = OtpParameters::Type;
        using Algorithm = OtpParameters::Algorithm;
        const OtpParameters defaults;
        QTest::newRow("record of an older version") << otpRecord("k") << defaults;
        QTest::newRow("HOTP with counter 1")
            << otpRecordWith(2, field(6, textValue("hotp")) + field(10, intValue(1)))
            << parameters(Type::Hotp, Algorithm::Sha1, 6, 30, 1);
        // Digits are absent here and become five, not six: the defaults for missing fields depend
        // on the type.
        QTest::newRow("Steam by its type alone")
            << otpRecordWith(1, field(6, textValue("steam"))) << OtpParameters::steam();
        QTest::newRow("SHA-512, 8 digits, 60 s, names in any case")
            << otpRecordWith(3, field(7, textValue("sha512")) + field(8, intValue(8)) + field(9, intValue(60)))
            << sha512Long;
        QTest::newRow("fields in reverse order")
            << otpRecordWith(4, field(10, intValue(5)) + field(8, intValue(8)) + field(7, textValue("SHA256"))
                                    + field(6, textValue("HOTP")))
            << hotpSha256;
        // Each field fails in its own way: an unknown name, a text where a number belongs, null
        // and a truth value. The readable type survives, giving HOTP with SHA-1, 6 digits, 30 s
        // and counter 0.
        QTest::newRow("unreadable values are each their default")
            << otpRecordWith(5, field(6, textValue("hotp")) + field(7, textValue("MD5")) + field(8, textValue("8"))
                                    + field(9, nullValue()) + field(10, byte(3) + byte(1)))
            << parameters(Type::Hotp, Algorithm::Sha1, 6, 30);
        QTest::newRow("unknown type is the default type")
            << otpRecordWith(2, field(6, textValue("motp")) + field(7, textValue("SHA256")))
            << parameters(Type::Totp, Algorithm::Sha256, 6, 30);
        QTest::newRow("type of another kind is the default type")
            << otpRecordWith(2, field(6, intValue(1)) + field(7, textValue("SHA256")))
            << parameters(Type::Totp, Algorithm::Sha256, 6, 30);
        // 1e12 does not fit an int and so counts as unreadable, which costs just the digits.
        // SHA-512 stays.
        QTest::newRow("digits beyond an int are the default digits")
            << otpRecordWith(2, field(7, textValue("SHA512")) + field(8, intValue(1e12)))
            << parameters(Type::Totp, Algorithm::Sha512, 6, 30);
        // 11 is a readable number but gives no valid set, so SHA-256 is dropped with it. This is
        // the second step: values are read one by one first, then the set is judged as a whole.
        QTest::newRow("11 digits drop the whole set")
            << otpRecordWith(2, field(7, textValue("SHA256")) + field(8, intValue(11))) << defaults;
        // Five digits belong to the Steam type; with the default type they make the set invalid.
        QTest::newRow("5 digits drop the whole set")
            << otpRecordWith(2, field(7, textValue("SHA256")) + field(8, intValue(5))) << defaults;
        QTest::newRow("period 0 drops the whole set")
            << otpRecordWith(2, field(8, intValue(8)) + field(9, intValue(0))) << defaults;
        QTest::newRow("negative counter drops the whole set")
            << otpRecordWith(2, field(6, textValue("hotp")) + field(10, intValue(-1))) << defaults;
        QTest::newRow("Steam with SHA-256 drops the whole set")
            << otpRecordWith(2, field(6, textValue("steam")) + field(7, textValue("SHA256"))) << defaults;
    }
    void codeParameterFields()
    {
        QFETCH(QByteArray, stored);
        QFETCH(OtpParameters, expected);

        writeFile(QStringLiteral("vault.box"), frame(textKey("k"), stored));
        // Falling back to defaults must happen silently.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        const std::optional<OTPAccount> read = vault().get(QStringLiteral("k"));
        QVERIFY(read);
        QCOMPARE(read->parameters, expected);
        // With the parameters taken out of the comparison, the other six fields must be intact
        // whatever the parameter fields held.
        QCOMPARE(withParameters(*read, {}), account(QStringLiteral("k"), std::nullopt, std::nullopt));
    }

    // A reader that knows only the six older fields finds them exactly as a default
    // account's record has them, the parameters being the only additions.
    void olderReaderFindsItsFieldsUnchanged_data()
    {
        QTest::addColumn<OtpParameters>("written");
        QTest::addColumn<QList<int>>("added");

        QTest::newRow("HOTP, SHA-256, 8 digits") << hotpSha256 << QList<int>{6, 7, 8, 10};
        QTest::newRow("Steam") << OtpParameters::steam() << QList<int>{6, 8};
        QTest::newRow("SHA-512, 8 digits, 60 s") << sha512Long << QList<int>{7, 8, 9};
        QTest::newRow("default set") << OtpParameters() << QList<int>{};
    }
    void olderReaderFindsItsFieldsUnchanged()
    {
        QFETCH(OtpParameters, written);
        QFETCH(QList<int>, added);

        const OTPAccount plain = account(QStringLiteral("plain"));
        vault().put(plain.id, plain);
        // Stored under another key but with the same id, so the two records may differ in their
        // parameter fields and nowhere else.
        vault().put(QStringLiteral("new"), withParameters(account(QStringLiteral("plain")), written));

        // Releases the lock on the box, without which the second store would be refused.
        m_store.reset();
        RecordStore older(m_dir->path());
        // The same type id as the real account adapter, so this one decodes the records that the
        // real one wrote.
        older.registerAdapter(std::make_shared<FieldsAdapter>());
        Box &box = older.openBox(QStringLiteral("vault"));
        const auto fieldsOf = [&box](const QString &key) {
            return std::any_cast<QMap<int, Value>>(std::get<StoredRecord>(*box.get(BoxKey(key))).object);
        };
        const QMap<int, Value> oldFields = fieldsOf(QStringLiteral("plain"));
        const QMap<int, Value> newFields = fieldsOf(QStringLiteral("new"));

        QCOMPARE(oldFields.keys(), (QList<int>{0, 1, 2, 3, 4, 5}));
        // A QMap lists its keys in ascending order, and the added indexes all lie above 5, so
        // appending them gives the full list.
        QCOMPARE(newFields.keys(), QList<int>({0, 1, 2, 3, 4, 5}) + added);
        for (int index = 0; index <= 5; ++index)
            QCOMPARE(describe(newFields[index]), describe(oldFields[index]));
    }

    void fieldOrderAndExtras_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<OTPAccount>("expected");

        // Issuer and label are absent because the rows leave out field 3 and, but for two of them,
        // field 5.
        const OTPAccount plain(QStringLiteral("a"), QStringLiteral("s"), QStringLiteral("x"), std::nullopt,
                               utcMs(7), std::nullopt);
        QTest::newRow("fields in reverse order")
            << record(0, 4, field(4, intValue(7)) + field(2, textValue("x")) + field(1, textValue("s"))
                                + field(0, textValue("a")))
            << plain;
        QTest::newRow("extra index ignored")
            << record(0, 5, field(0, textValue("a")) + field(1, textValue("s")) + field(2, textValue("x"))
                                + field(4, intValue(7)) + field(200, byte(3) + byte(1)))
            << plain;
        // The count says four and a fifth pair follows. The label must stay absent, and the
        // leftover bytes do not make the record unreadable.
        QTest::newRow("pairs beyond the count are not read")
            << record(0, 4, field(0, textValue("a")) + field(1, textValue("s")) + field(2, textValue("x"))
                                + field(4, intValue(7)) + field(5, textValue("label")))
            << plain;
        // An optional field of the wrong kind is treated as absent, whereas a required one such as
        // the service makes the record unreadable.
        QTest::newRow("label of another kind is absent")
            << record(0, 5, field(0, textValue("a")) + field(1, textValue("s")) + field(2, textValue("x"))
                                + field(4, intValue(7)) + field(5, intValue(1)))
            << plain;
    }
    void fieldOrderAndExtras()
    {
        QFETCH(QByteArray, stored);
        QFETCH(OTPAccount, expected);

        writeFile(QStringLiteral("vault.box"), frame(textKey("a"), stored));
        QCOMPARE(vault().get(QStringLiteral("a")), std::optional<OTPAccount>(expected));
    }

    void unreadableRecord_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("reason");

        const QByteArray good = field(0, textValue("bad")) + field(1, textValue("s")) + field(2, textValue("x"));
        // A reader cannot tell where a value of unknown kind ends, so it cannot skip to the next
        // field and has to give up on the record.
        QTest::newRow("unknown value kind 7") << record(0, 4, good + field(3, byte(7) + u32(0))) << "kind 7";
        QTest::newRow("missing id")
            << record(0, 2, field(1, textValue("s")) + field(2, textValue("x"))) << "field 0 (id)";
        QTest::newRow("service not a text")
            << record(0, 3, field(0, textValue("bad")) + field(1, intValue(1)) + field(2, textValue("x")))
            << "field 1 (service)";
        // Six pairs are announced and three are there.
        QTest::newRow("count beyond the bytes") << record(0, 6, good) << "ends early";
        // Announces over four billion bytes. The length must be compared with what is left before
        // anything is read or allocated.
        QTest::newRow("text length beyond the bytes") << record(0, 1, field(0, byte(4) + u32(0xffffffffu)))
                                                      << "ends early";
        // An empty record of a type that newStore registers no adapter for.
        QTest::newRow("record type without adapter") << record(5, 0, {}) << "record type 5";
        QTest::newRow("integer that is not a number")
            << record(0, 4, good + field(4, intValue(std::numeric_limits<double>::quiet_NaN()))) << "out of range";
        // The same kind of excess that falls back to the reading time when stored as an integer; a
        // value of the point-in-time kind is refused while decoding, before the adapter sees it.
        QTest::newRow("point in time beyond any date")
            << record(0, 4, good + field(4, byte(16) + f64(1e300))) << "out of range";
        // Read in turn, each three bytes are a record kind, a count of 32 and a field index, and
        // the next byte opens another record. 600 bytes would nest 200 deep, so a depth limit must
        // end the reading.
        QTest::newRow("records nested without end") << QByteArray(600, char(32 + 0)) << "nested";
    }
    void unreadableRecord()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, reason);

        // The checksum is correct, so this is a well-formed frame whose value cannot be decoded.
        // Opening does not treat it as damage.
        const QByteArray badFrame = frame(textKey("bad"), stored);
        writeFile(QStringLiteral("vault.box"), frame(textKey("good1"), otpRecord("good1")) + badFrame
                                                   + frame(textKey("good2"), otpRecord("good2")));
        auto box = vault();
        // Opening counts the bad value too, since values are decoded when they are asked for and
        // not before.
        QCOMPARE(box.size(), 3);
        QCOMPARE(box.get(QStringLiteral("good1"))->id, QStringLiteral("good1"));
        QCOMPARE(box.get(QStringLiteral("good2"))->id, QStringLiteral("good2"));
        try {
            (void)box.get(QStringLiteral("bad"));
            QFAIL("no StoreError");
        } catch (const StoreError &error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Value \"bad\" in box \"vault\" cannot be read: ")),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
        // Reading the whole box gives either every value or an exception, never a shortened list.
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)box.values());

        // The unreadable bytes are kept, not repaired away.
        box.raw().compact();
        reopen();
        QVERIFY(fileBytes(QStringLiteral("vault.box")).contains(badFrame));
        QCOMPARE(contents(m_store->openBox(QStringLiteral("vault"))),
                 (QStringList{"good1 = otp good1 GitHub", "bad = <unreadable>", "good2 = otp good2 GitHub"}));
    }

    void passwordEntryNeedsTimeStamp()
    {
        writeFile(QStringLiteral("passwords.box"),
                  frame(textKey("p"), record(1, 4,
                                             field(0, textValue("a")) + field(1, textValue("b"))
                                                 + field(2, textValue("c")) + field(3, textValue("d")))));
        auto box = m_store->openTypedBox<PasswordEntry>(QStringLiteral("passwords"), 1);
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)box.get(QStringLiteral("p")));
    }

    void typedBoxRefusesOtherRecordType()
    {
        // Written as record type 1 into the box that vault() reads as type 0. The mismatch has to
        // surface as a StoreError and not as an account with misplaced fields.
        m_store->openTypedBox<PasswordEntry>(QStringLiteral("vault"), 1)
            .put(QStringLiteral("p"), PasswordEntry{"a", "b", "c", "d", {}, utcMs(0)});
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)vault().get(QStringLiteral("p")));
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("integer");

        QTest::newRow("text key of 256 bytes") << QString(256, u'k') << qint64(1);
        // Half as many characters as the row above and still 256 bytes: the limit applies to the
        // UTF-8 form.
        QTest::newRow("text key of 128 two-byte characters") << QString(128, u'é') << qint64(1);
        // 9007199254740993 would silently become 9007199254740992 as a double, so it is refused.
        // Plain integers have no text form to fall back on, unlike an account's counter.
        QTest::newRow("integer beyond 2^53") << QStringLiteral("k") << (qint64(1) << 53) + 1;
    }
    void refusedWritesChangeNothing()
    {
        QFETCH(QString, key);
        QFETCH(qint64, integer);

        Box &box = m_store->openBox(QStringLiteral("settings"));
        box.put(BoxKey(QStringLiteral("first")), qint64(1));
        const QByteArray before = fileBytes(QStringLiteral("settings.box"));
        // The first pair is fine and the second is not. Neither may be written, so all pairs have
        // to be encoded before the first byte goes out.
        QVERIFY_THROWS_EXCEPTION(StoreError, box.putAll({{BoxKey(QStringLiteral("other")), qint64(2)},
                                                         {BoxKey(key), integer}}));
        QCOMPARE(fileBytes(QStringLiteral("settings.box")), before);
        // Memory is checked as well as the file: "other" must not linger in the open box.
        QCOMPARE(contents(box), QStringList{"first = int 1"});
    }

    void longestTextKeyIsStored()
    {
        // 255 is the highest value of the one-byte key length.
        const QString key(255, u'k');
        m_store->openBox(QStringLiteral("settings")).put(BoxKey(key), true);
        reopen();
        QVERIFY(m_store->openBox(QStringLiteral("settings")).containsKey(BoxKey(key)));
    }

#ifdef Q_OS_LINUX
    // A write that fails half way (the file-size limit stops it) leaves neither a
    // half frame in the file nor a change in memory.
    void failedWriteLeavesBoxAsItWas()
    {
        Box &box = m_store->openBox(QStringLiteral("settings"));
        box.put(BoxKey(QStringLiteral("first")), qint64(1));
        const QByteArray before = fileBytes(QStringLiteral("settings.box"));

        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the file-size limit raises SIGXFSZ, which ends the process by default.
        // Ignored, it lets the write call fail with an error that the store can report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Lowers the soft limit alone, so it can be raised again later. Ten bytes fit after the
        // existing content, so the write of about 1000 bytes stops in the middle of a frame.
        small.rlim_cur = rlim_t(before.size() + 10);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept in a flag because a failing check would return at once and leave the
        // limit and the handler in place for the remaining tests.
        bool threw = false;
        try {
            box.put(BoxKey(QStringLiteral("big")), QString(1000, u'x'));
        } catch (const StoreError &) {
            threw = true;
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(threw);
        QCOMPARE(fileBytes(QStringLiteral("settings.box")), before);
        QCOMPARE(contents(box), QStringList{"first = int 1"});
        // Shows that the next frame starts where the last good one ended; leftover bytes would
        // turn up as damage on reopening.
        box.put(BoxKey(QStringLiteral("second")), qint64(2));
        reopen();
        QCOMPARE(contents(m_store->openBox(QStringLiteral("settings"))),
                 (QStringList{"first = int 1", "second = int 2"}));
    }
#endif

#ifdef Q_OS_LINUX
    // A whole-box conversion writes beside the box and swaps in only a new file that
    // reads back whole: a write that fails (a full disk) leaves the box as it was,
    // a link planted where the new file goes is not followed, a stale file of an
    // earlier attempt is replaced, and values that do not decode are copied as
    // stored or refused before anything is written.
    void conversionSwapsInOnlyAWholeBox_data()
    {
        // The names in this column steer the branches in the test below, so the two have to change
        // together.
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("converts");
        QTest::newRow("nothing in the way") << "none" << true;
        QTest::newRow("stale file of an earlier attempt") << "stale" << true;
        QTest::newRow("link where the new file goes") << "link" << true;
        QTest::newRow("unreadable value, copied") << "unreadable kept" << true;
        QTest::newRow("unreadable value, refused") << "unreadable refused" << false;
        QTest::newRow("disk full") << "full" << false;
    }
    void conversionSwapsInOnlyAWholeBox()
    {
        QFETCH(QString, trouble);
        QFETCH(bool, converts);
        // No adapter is registered for record type 5, so this value cannot be decoded although its
        // frame is well-formed.
        const QByteArray bad = frame(textKey("bad"), record(5, 0, {}));
        QByteArray original = frame(textKey("a1"), otpRecord("a1")) + frame(textKey("a2"), otpRecord("a2"));
        if (trouble.startsWith(QLatin1String("unreadable")))
            original += bad;
        // A superseded value: the conversion keeps only the live one.
        original += frame(textKey("a1"), otpRecord("a1", intValue(1700000000999.0)));
        writeFile(QStringLiteral("vault.box"), original);
        // The new file's name is fixed, which is what lets the test put a stale file or a link in
        // its way.
        const QString converting = path(QStringLiteral("vault.box.converting"));
        const QString victim = path(QStringLiteral("victim"));
        writeFile(QStringLiteral("victim"), "not yours");
        if (trouble == QLatin1String("stale"))
            writeFile(QStringLiteral("vault.box.converting"), "half a box");
        if (trouble == QLatin1String("link"))
            QVERIFY(QFile::link(victim, converting));

        Box &box = m_store->openBox(QStringLiteral("vault"));
        const QStringList before = contents(box);
        int called = 0;
        const auto run = [&] {
            // The second argument says whether values that do not decode may be copied as they
            // are; false refuses the whole conversion. The result is the number of values copied
            // that way.
            return box.convertAll([&called] { ++called; }, trouble != QLatin1String("unreadable refused"));
        };
        bool threw = false;
        qsizetype kept = -1;
        if (trouble == QLatin1String("full")) {
            rlimit old{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
            auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            // Twenty bytes are less than the first account frame needs, so writing the new file
            // fails at once. The existing box file is longer, but the limit affects writing alone.
            small.rlim_cur = rlim_t(20);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            try {
                kept = run();
            } catch (const StoreError &) {
                threw = true;
            }
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        } else {
            try {
                kept = run();
            } catch (const StoreError &error) {
                threw = true;
                // A refusal must name the key at fault.
                QVERIFY2(error.message().contains(QStringLiteral("\"bad\"")), qPrintable(error.message()));
            }
        }
        QCOMPARE(threw, !converts);
        QCOMPARE(fileBytes(QStringLiteral("victim")), QByteArray("not yours"));
        // exists() follows links and is false for one whose target is missing, so the link itself
        // needs its own check.
        QVERIFY(!QFileInfo(converting).exists() && !QFileInfo(converting).isSymLink());
        QCOMPARE(contents(box), before);
        if (!converts) {
            QCOMPARE(fileBytes(QStringLiteral("vault.box")), original);
            // The callback runs once the values have passed the check and before the new file is
            // complete: a refusal never reaches it, a full disk strikes after it.
            QCOMPARE(called, trouble == QLatin1String("full") ? 1 : 0);
        } else {
            QCOMPARE(called, 1);
            QCOMPARE(kept, trouble == QLatin1String("unreadable kept") ? 1 : 0);
            QByteArray expected = frame(textKey("a1"), otpRecord("a1", intValue(1700000000999.0)))
                + frame(textKey("a2"), otpRecord("a2"));
            if (trouble == QLatin1String("unreadable kept"))
                expected += bad;
            QCOMPARE(fileBytes(QStringLiteral("vault.box")), expected);
            // Nobody but the owner may have access to the converted file.
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            QCOMPARE(QFile(path(QStringLiteral("vault.box"))).permissions() & others, QFileDevice::Permissions());
        }
        // The box goes on from the file it has now.
        box.put(BoxKey(QStringLiteral("a3")), qint64(3));
        const QStringList now = contents(box);
        reopen();
        QCOMPARE(contents(m_store->openBox(QStringLiteral("vault"))), now);
    }
#endif

    void secondStoreOnSameFolderIsRefused()
    {
        (void)m_store->openBox(QStringLiteral("vault"));
        // The same folder in the same process: the lock is held between stores and not just
        // between processes.
        auto second = newStore();
        try {
            (void)second->openBox(QStringLiteral("VAULT"));
            QFAIL("no BoxInUseError");
        } catch (const BoxInUseError &error) {
            // The name was asked for in capitals and is reported in lower case, the form that
            // files and locks use.
            QCOMPARE(error.message(), QStringLiteral("Box \"vault\" is in use by another process"));
        }
        // A refused box must not be left half open in the second store.
        QVERIFY(!second->isBoxOpen(QStringLiteral("vault")));
        (void)second->openBox(QStringLiteral("other"));   // other boxes are free

        m_store.reset();   // the holder ends: the box is free again
        // The store that was refused can open the box now, so the earlier failure was not
        // remembered.
        second->openBox(QStringLiteral("vault")).put(BoxKey(quint32(1)), true);
    }

    // The same lock seen from another process: refused while the holder runs, and
    // taken over once the holder died without cleaning up.
    void otherProcessHoldsTheBox()
    {
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable turns the child, which is this same executable, into a lock holder instead
        // of a second test run. Its value tells it which folder to use.
        env.insert(QStringLiteral("TST_RECORDSTORE_HOLD"), m_dir->path());
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(holder.waitForStarted());
        // The child prints its line after opening the box. Without waiting for it, this process
        // could reach the box first and the refusal below would not come.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("holding\n"));

        QVERIFY_THROWS_EXCEPTION(BoxInUseError, (void)m_store->openBox(QStringLiteral("Vault")));

        // Ends the child without running its destructors, so nothing releases the lock in the
        // ordinary way.
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("vault.lock"))));   // left behind
        m_store->openBox(QStringLiteral("vault")).put(BoxKey(quint32(1)), true);
        QCOMPARE(contents(m_store->openBox(QStringLiteral("vault"))), QStringList{"#1 = true"});
    }

    void compactionKeepsLatestAndRenames()
    {
        auto box = vault();
        // The counter goes into the issuer, from v0 to v49, so the value that survives shows which
        // write it came from.
        for (int i = 0; i < 50; ++i)
            box.put(QStringLiteral("a"), account(QStringLiteral("a"), QStringLiteral("v%1").arg(i)));
        box.put(QStringLiteral("b"), account(QStringLiteral("b")));
        box.put(QStringLiteral("c"), account(QStringLiteral("c")));
        box.remove(QStringLiteral("b"));
        const qint64 before = QFileInfo(path(QStringLiteral("vault.box"))).size();

        // Opened before the compaction on purpose; which content it sees afterwards tells a
        // replaced file from one overwritten in place.
        QFile oldHandle(path(QStringLiteral("vault.box")));
        QVERIFY(oldHandle.open(QIODevice::ReadOnly));
        box.raw().compact();

        const QByteArray after = fileBytes(QStringLiteral("vault.box"));
        // Before there are 53 frames, 52 puts and a deletion; afterwards two, for "a" and "c".
        QVERIFY2(after.size() < before / 10, qPrintable(QString::number(after.size())));
        // A handle opened before still sees the whole old file: a new file was renamed over it.
        QCOMPARE(oldHandle.readAll().size(), before);
        // No temporary file is left over from the rewrite.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"vault.box", "vault.lock"}));

        const QList<OTPAccount> expectedValues{account(QStringLiteral("a"), QStringLiteral("v49")),
                                               account(QStringLiteral("c"))};
        QCOMPARE(box.values(), expectedValues);
        box.put(QStringLiteral("d"), account(QStringLiteral("d")));   // appends still work
        reopen();
        QCOMPARE(vault().values(), QList<OTPAccount>(expectedValues) << account(QStringLiteral("d")));
    }

    void openingCompactsManyDeadFrames_data()
    {
        QTest::addColumn<int>("overwrites");
        QTest::addColumn<bool>("compacted");

        // 60 frames of one key are one live and 59 dead, so the file keeps its bytes. One frame
        // more reaches the threshold.
        QTest::newRow("59 dead frames are left") << 60 << false;
        QTest::newRow("60 dead frames are dropped") << 61 << true;
    }
    void openingCompactsManyDeadFrames()
    {
        QFETCH(int, overwrites);
        QFETCH(bool, compacted);

        QByteArray file;
        for (int i = 0; i < overwrites; ++i)
            file += frame(textKey("a"), intValue(i));
        writeFile(QStringLiteral("settings.box"), file);

        QCOMPARE(contents(m_store->openBox(QStringLiteral("settings"))),
                 QStringList{QStringLiteral("a = int %1").arg(overwrites - 1)});
        // Opening alone either rewrites the file or leaves it: nothing is put before this check.
        QCOMPARE(fileBytes(QStringLiteral("settings.box")),
                 compacted ? frame(textKey("a"), intValue(overwrites - 1)) : file);
    }

    void manyChangesCompactTheFile()
    {
        Box &box = m_store->openBox(QStringLiteral("settings"));
        box.put(BoxKey(QStringLiteral("kept")), true);
        // Runs 61 times, from 0 to 60. "kept" was written once and stays live ahead of "a".
        for (int i = 0; i <= 60; ++i)
            box.put(BoxKey(QStringLiteral("a")), qint64(i));
        // 60 superseded frames: the last write rewrote the file with the two live ones.
        QCOMPARE(fileBytes(QStringLiteral("settings.box")).toHex(' '),
                 (frame(textKey("kept"), byte(3) + byte(1)) + frame(textKey("a"), intValue(60))).toHex(' '));
        QCOMPARE(contents(box), (QStringList{"kept = true", "a = int 60"}));
        // Written after the rewrite, so it has to land in the new file and not in the one that was
        // replaced.
        box.put(BoxKey(QStringLiteral("b")), qint64(1));
        reopen();
        QCOMPARE(contents(m_store->openBox(QStringLiteral("settings"))),
                 (QStringList{"kept = true", "a = int 60", "b = int 1"}));
    }

    void clearEmptiesTheFile()
    {
        auto box = vault();
        box.put(QStringLiteral("a"), account(QStringLiteral("a")));
        box.clear();
        QCOMPARE(box.size(), 0);
        // Zero bytes, not a row of deletion frames, and the file still exists.
        QCOMPARE(fileBytes(QStringLiteral("vault.box")), QByteArray());
        box.put(QStringLiteral("b"), account(QStringLiteral("b")));
        reopen();
        QCOMPARE(vault().values(), QList<OTPAccount>{account(QStringLiteral("b"))});
    }

    void reopenKeepsContentAndOrder()
    {
        auto box = vault();
        QList<OTPAccount> expected;
        // Neither ascending nor descending, so any sorting by key would show.
        for (const char *id : {"3", "1", "2"}) {
            expected << account(QString::fromLatin1(id));
            box.put(expected.back().id, expected.back());
        }
        box.put(QStringLiteral("1"), expected[1]);   // replacing keeps the first place
        reopen();
        QCOMPARE(vault().values(), expected);
        QVERIFY(vault().raw().containsKey(BoxKey(QStringLiteral("2"))));
        // Text "2" and integer 2 are different keys.
        QVERIFY(!vault().raw().containsKey(BoxKey(quint32(2))));
    }

    void adapterRegistration()
    {
        // This folder does not exist yet; making it is up to the constructor, as the last check of
        // this test shows.
        RecordStore store(m_dir->filePath(QStringLiteral("other")));
        QVERIFY(!store.isAdapterRegistered(0));
        store.registerAdapter(std::make_shared<OTPAccountAdapter>());
        QVERIFY(store.isAdapterRegistered(0));
        QVERIFY(!store.isAdapterRegistered(1));
        // A type that already has an adapter cannot get another.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.registerAdapter(std::make_shared<DummyAdapter>(0)));
        // A record's kind byte is 32 plus its type: 223 gives 255 and just fits, 224 would need
        // 256.
        QVERIFY_THROWS_EXCEPTION(StoreError, store.registerAdapter(std::make_shared<DummyAdapter>(224)));
        QVERIFY_THROWS_EXCEPTION(StoreError, store.registerAdapter(std::make_shared<DummyAdapter>(-1)));
        store.registerAdapter(std::make_shared<DummyAdapter>(223));
        QVERIFY(store.isAdapterRegistered(223));
        QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("other"))).isDir());   // home created
    }

    void boxNamesIgnoreCase()
    {
        Box &mixed = m_store->openBox(QStringLiteral("Otp_Accounts_Alice"));
        Box &lower = m_store->openBox(QStringLiteral("otp_accounts_alice"));
        // The same object and not merely the same content: two boxes over one file would each
        // append without knowing of the other's frames.
        QCOMPARE(&mixed, &lower);
        QCOMPARE(mixed.name(), QStringLiteral("otp_accounts_alice"));
        QCOMPARE(mixed.filePath(), path(QStringLiteral("otp_accounts_alice.box")));
        QVERIFY(m_store->isBoxOpen(QStringLiteral("OTP_ACCOUNTS_ALICE")));
        m_store->openTypedBox<OTPAccount>(QStringLiteral("OTP_accounts_ALICE"), 0)
            .put(QStringLiteral("a"), account(QStringLiteral("a")));
        QVERIFY(QFileInfo::exists(path(QStringLiteral("otp_accounts_alice.box"))));
        // Written through a third spelling and seen through the reference taken earlier.
        QCOMPARE(lower.size(), 1);
    }

    void boxNamesThatLeaveTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << QStringLiteral("otp_accounts_../../x");
        QTest::newRow("backslash") << QStringLiteral("otp_accounts_a\\b");
        QTest::newRow("control character") << QStringLiteral("otp_accounts_a\nb");
        QTest::newRow("empty") << QString();
    }
    void boxNamesThatLeaveTheFolderAreRefused()
    {
        QFETCH(QString, name);
        QVERIFY_THROWS_EXCEPTION(StoreError, (void)m_store->openBox(name));
        // The check comes before anything is created, so not even a lock file appears. The folder
        // is empty at this point because a store makes no files until a box is opened.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

// The lock holder of otherProcessHoldsTheBox: opens the box, says so, and waits
// until it is killed.
static int holdBox(const QString &home)
{
    // Lives until the process ends, and the lock with it.
    RecordStore store(home);
    (void)store.openBox(QStringLiteral("vault"));
    std::fputs("holding\n", stdout);
    // Standard output is a pipe here and therefore buffered; without the flush the line would stay
    // in this process and the waiting test would time out.
    std::fflush(stdout);
    // Blocks because the parent keeps the other end of standard input open and never writes to it.
    std::getchar();
    return 0;
}

int main(int argc, char *argv[])
{
    // Must come before the tests start: a child that ran the suite would start a child of its own
    // in otherProcessHoldsTheBox. This branch is also why the test has its own main instead of one
    // of Qt's macros.
    if (qEnvironmentVariableIsSet("TST_RECORDSTORE_HOLD"))
        return holdBox(qEnvironmentVariable("TST_RECORDSTORE_HOLD"));
    QCoreApplication app(argc, argv);
    TestRecordStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordstore.moc"
