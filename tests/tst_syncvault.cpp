// Vault synchronisation against the fake account service on loopback: merge rules,
// tombstones, the wire form of the upload, bad answers, two devices, deletions,
// the sync preference and the legacy migration.
#include "fakes/fakeaccountservice.h"
#include "main/appcore.h"
#include "sealing/encryptionservice.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "support/corefixture.h"
#include "support/accountclients.h"
#include "support/flowwait.h"
#include "support/otpparameterset.h"
#include "support/removalguards.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QTest>
#include <QCoroTask>

#include <chrono>
#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString bob = QStringLiteral("bob");
const QString bobPassword = QStringLiteral("correct horse");
const QString syncFailed = QStringLiteral("Sync failed. Please try again.");
const QString githubSecret = QStringLiteral("JBSWY3DPEHPK3PXP");
const QString mailSecret = QStringLiteral("GEZDGNBVGY3TQOJQ");

// The seeded cloud copies and the key that Device::signIn stores come from the same derivation, so
// what a test seals here the device can open, and the other way round.
QString bobKey()
{
    return SyncKeyStore::deriveSyncKey(bob, bobPassword);
}

// Local time is used because the upload writes createdAt without an offset. The expected texts
// therefore hold in whatever time zone the test runs.
QDateTime localTime(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// One entry of the opened vault, with its secret in readable form because the payload is sealed as
// a whole. A missing issuer or label becomes an explicit null; a test that needs the key to be
// absent has to erase it afterwards.
Json cloudEntry(const QString &id, const QString &service, const QString &secret,
                const std::optional<QString> &issuer = std::nullopt,
                const std::optional<QString> &label = std::nullopt)
{
    return Json{{"id", id.toStdString()},
                {"service", service.toStdString()},
                {"secret", secret.toStdString()},
                {"issuer", issuer ? Json(issuer->toStdString()) : Json(nullptr)},
                {"account_label", label ? Json(label->toStdString()) : Json(nullptr)},
                {"createdAt", "2024-01-02T03:04:05.678"}};
}

// Body of a download answer that opens with Bob's key. The default version is valid, so a case
// built on it fails because of the payload or the extra keys and for no other reason.
QByteArray sealedAnswer(const QString &payload, const Json &extra = Json::object())
{
    Json answer{{"encrypted_content", EncryptionService::simpleEncrypt(payload, bobKey()).toStdString()},
                {"version", 4}};
    // Extra keys replace existing ones as well as adding new ones: an extra version of "3" turns
    // the number 4 into a text.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        answer[it.key()] = it.value();
    return QByteArray::fromStdString(answer.dump());
}

// One data folder with its own core and client, signed in to the shared service.
struct Device
{
    CoreFixture fx;
    std::unique_ptr<AccountClientSet> sync;
    // The user agrees to every large removal unless a test says otherwise.
    ScriptedRemovalGuard removals;

    Device(FakeAccountService &service, qint64 firstUseMs = 1'718'000'000'000)
    {
        fx.clock.set(firstUseMs);   // the device id is the time of first use
        sync = std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), 2000ms);
        sync->vault.setRemovalGuard(&removals);
    }

    SecureStorageService &secure() { return fx.core->secureStorage(); }

    // What a sign-in leaves behind.
    void signIn(FakeAccountService &service, const QString &user = bob, const QString &password = bobPassword)
    {
        // The session is made directly in the service instead of through a login request, so the
        // service has received nothing when a test starts. runsThatSendNothing depends on that.
        const auto [access, refresh] =
            service.createSession(user, sync->api.getOrCreateDeviceId(), sync->api.getCurrentDeviceLabel());
        secure().write(QStringLiteral("access_token"), access);
        secure().write(QStringLiteral("refresh_token"), refresh);
        // The name of the user box and the seal of its secrets follow this value.
        // migratesLegacyBoxes overwrites it after sign-in to work with another spelling of the
        // name.
        secure().write(QStringLiteral("current_user"), user);
        secure().write(QStringLiteral("local_vault_user"), user);
        secure().write(QStringLiteral("user_id"), QStringLiteral("1"));
        // The key is stored because it cannot be derived again without the password. Removing it
        // leaves a session that is valid but cannot sync, which runsThatSendNothing checks.
        secure().write(QStringLiteral("encryption_key"), SyncKeyStore::deriveSyncKey(user, password));
    }

    // Asked for again at each use, because the box belongs to the user stored at that moment and a
    // test may change that user after sign-in.
    TypedBox<OTPAccount> box() { return sync->vault.getUserBox(); }

    // Stores a record the way the app would, with the plain secret sealed for the current user.
    // Call it after signIn, since both the box and the seal depend on the stored user.
    void add(const QString &id, const QString &service, const QString &plainSecret,
             const std::optional<QString> &issuer = std::nullopt, const std::optional<QString> &label = std::nullopt,
             QDateTime createdAt = localTime(2025, 3, 7, 14, 5, 9, 123))
    {
        box().put(id, OTPAccount::withPlainSecret(id, service, plainSecret, issuer, createdAt, label,
                                                  sync->vault.currentUserId()));
    }

    // "id service issuer label plain-secret" per record, in box order.
    QStringList summary()
    {
        // Opening each secret with the current user makes the comparison fail if a record was
        // sealed for someone else. A missing issuer or label prints as "-", while an empty one
        // would leave two spaces in a row, so the two cases stay apart.
        QStringList out;
        const QString user = sync->vault.currentUserId();
        for (OTPAccount &a : box().values()) {
            // The five texts are filled in by a single call, so a percent sign inside a service
            // name or label is not taken for another placeholder.
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(a.id, a.service, a.issuer.value_or(QStringLiteral("-")),
                            a.accountLabel.value_or(QStringLiteral("-")), a.getSecret(user));
        }
        return out;
    }

    bool syncNow(bool preferLocal = false) { return WAIT_FOR_FLOW(sync->vault.syncAccounts(preferLocal)); }

    // The record must already exist, because the result of get() is dereferenced without a check.
    // A copy is changed and put back whole, so the sealed secret and the creation time stay as
    // they were.
    void setParameters(const QString &id, const OtpParameters &p)
    {
        OTPAccount account = *box().get(id);
        account.parameters = p;
        box().put(id, account);
    }
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList ids(const QList<OTPAccount> &accounts)
{
    QStringList out;
    for (const OTPAccount &account : accounts)
        out.append(account.id);
    return out;
}

// "hotp SHA256 8 30 5"
QString describe(const OtpParameters &p)
{
    // The counter is printed for every type, so TOTP and Steam sets end in 0. cloudParameters cuts
    // this text at its spaces and takes field 0 as the type and field 2 as the digits, so the
    // order must not change.
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(OtpParameters::typeName(p.type), OtpParameters::algorithmName(p.algorithm))
        .arg(p.digits)
        .arg(p.period)
        .arg(p.counter);
}

// The code parameter keys of a payload entry, as they were sent.
Json parameterKeys(const Json &entry)
{
    // Keys that were not sent stay absent here, so a comparison notices a counter that is missing
    // from HOTP as well as one that was added to TOTP. ordered_json also compares the order of
    // keys, and the fixed list below makes the result independent of the order sent.
    Json keys = Json::object();
    for (const char *key : {"type", "algorithm", "digits", "period", "counter"}) {
        if (entry.contains(key))
            keys[key] = entry[key];
    }
    return keys;
}

// Works on its own copy of the entry. Null values are written as null and not skipped, which lets
// a case tell a null key from an absent one.
Json withKeys(Json entry, const Json &keys)
{
    for (auto it = keys.begin(); it != keys.end(); ++it)
        entry[it.key()] = it.value();
    return entry;
}

// The cloud copy of `user` opened with Bob's key.
Json cloudPayload(FakeAccountService &service, const QString &user = bob)
{
    // A user without a vault gives a null value, so a test that expected an upload fails in its
    // comparison instead of reading an old or empty text.
    const std::optional<FakeAccountService::User> u = service.user(user);
    if (!u || !u->hasVault)
        return Json();
    // Parsing with exceptions switched off gives a discarded value for unreadable text. idsOf
    // treats that like the null value above, as no list.
    return Json::parse(EncryptionService::simpleDecrypt(u->encryptedContent, bobKey()).toStdString(), nullptr, false);
}

// Anything but a list gives no ids, so a missing or unreadable cloud copy ends as an ordinary
// failed comparison. The entries themselves must be objects, since value() throws on other kinds.
QStringList idsOf(const Json &payload)
{
    QStringList ids;
    if (payload.is_array()) {
        for (const Json &e : payload)
            ids << QString::fromStdString(e.value("id", std::string()));
    }
    return ids;
}

// Puts a vault straight into the service without a request, so counts of uploads stay at zero
// until the device sends one. Passing another key makes a copy that Bob's device cannot open.
void seedCloud(FakeAccountService &service, const Json &payload, qint64 version = 1, QStringList tombstones = {},
               const QString &key = bobKey())
{
    service.updateUser(bob, [&](FakeAccountService::User &u) {
        u.hasVault = true;
        u.encryptedContent = EncryptionService::simpleEncrypt(QString::fromStdString(payload.dump()), key);
        u.vaultVersion = version;
        u.tombstones = tombstones;
    });
}

// Takes the full path with its "/api/" prefix, while fail() is given the part after it. Matches
// keep the order of received(), so last() is the newest request; it needs at least one match,
// because last() on an empty list is not allowed.
QList<FakeHttpServer::Received> requestsTo(const FakeHttpServer &server, const QString &method, const QString &path)
{
    QList<FakeHttpServer::Received> out;
    for (const FakeHttpServer::Received &r : server.received()) {
        if (r.method == method && r.path == path)
            out << r;
    }
    return out;
}

// Every log line of the process while it lives.
class LogCapture
{
public:
    // One capture may live at a time, because the handler finds its object through a single static
    // pointer. Messages are collected and not passed on to the previous handler.
    LogCapture()
    {
        // Set before the handler is installed, so a message that arrives straight after the switch
        // already has a place to go.
        s_self = this;
        // Switches on all levels of these categories, debug lines included. Secrets are most
        // likely to slip into detailed lines that are normally off.
        QLoggingCategory::setFilterRules(QStringLiteral("corvantix.*=true"));
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    // Undoes the constructor with the handler first: once the previous handler is back, new
    // messages no longer come here and the pointer can be cleared.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_self = nullptr;
    }
    QString text() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.join(u'\n');
    }

private:
    // Static because Qt takes a plain function pointer here, which leaves s_self as the way to
    // reach the lines.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_self) {
            QMutexLocker lock(&s_self->m_mutex);
            s_self->m_lines << message;
        }
    }
    static inline LogCapture *s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    // Messages may be logged from any thread, so both adding and reading lines take this lock. It
    // is mutable because text() is const.
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace

class TestSyncVault final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<FakeAccountService>();
        // Mail goes nowhere. Tests that need a code from a message ask the service for it with
        // lastEmailedCode().
        service->setMailer([](const QString &, const QString &, const QString &) {});
        service->addUser(bob, QStringLiteral("bob@example.com"), bobPassword);
        // The service must exist first, because the device takes its address while it is being
        // built.
        device = std::make_unique<Device>(*service);
        device->signIn(*service);
    }
    void cleanup()
    {
        // The client goes before the service it talks to, so nothing is left that could still call
        // a service already gone.
        device.reset();
        service.reset();
    }

    // Fixes the exact form of an upload: one request, its keys in order, and the opened payload
    // character by character. Other devices read this form, so a change that breaks this test also
    // changes what they receive.
    void firstSyncUploadsTheVault()
    {
        device->add(QStringLiteral("1"), QStringLiteral("GitHub"), githubSecret, QStringLiteral("GitHub Inc"),
                    QStringLiteral("me@example.com"));
        // An old record that kept its Base32 text, spaces and all.
        device->box().put(QStringLiteral("2"),
                          OTPAccount(QStringLiteral("2"), QStringLiteral("Mail"), QStringLiteral("GEZD GNBV GY3T QOJQ"),
                                     std::nullopt, localTime(2025, 1, 2, 3, 4, 5, 0), std::nullopt));

        QVERIFY(device->syncNow());

        const auto uploads = requestsTo(*service, u"POST"_s, u"/api/sync/sync/"_s);
        QCOMPARE(uploads.size(), 1);
        const Json body = Json::parse(uploads[0].body.toStdString());
        // ordered_json keeps keys as they appear in the body, so this list checks their order and
        // also catches a key too many.
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"data_type", "encrypted_content", "version", "device_id", "deleted_accounts"}));
        QCOMPARE(body["data_type"], Json("otp_accounts"));
        // Checked apart from the value, because get<int>() would also accept 1.0.
        QVERIFY(body["version"].is_number_integer());
        QCOMPARE(body["version"].get<int>(), 1);
        QCOMPARE(body["device_id"], Json("1718000000000"));
        // The deleted ids travel as a text that contains a JSON list, not as a list. With none
        // deleted that text is "[]".
        QCOMPARE(body["deleted_accounts"], Json("[]"));

        const QString opened =
            EncryptionService::simpleDecrypt(QString::fromStdString(body["encrypted_content"].get<std::string>()), bobKey());
        // The secret that is sealed locally goes up as plain Base32 inside the sealed payload, and
        // the old unsealed one keeps its spaces. Missing issuers and labels are sent as null, and
        // a TOTP entry has no counter key.
        QCOMPARE(opened,
                 QStringLiteral(
                     R"([{"id":"1","service":"GitHub","secret":"JBSWY3DPEHPK3PXP","issuer":"GitHub Inc",)"
                     R"("account_label":"me@example.com","createdAt":"2025-03-07T14:05:09.123",)"
                     R"("type":"totp","algorithm":"SHA1","digits":6,"period":30},)"
                     R"({"id":"2","service":"Mail","secret":"GEZD GNBV GY3T QOJQ","issuer":null,)"
                     R"("account_label":null,"createdAt":"2025-01-02T03:04:05.000",)"
                     R"("type":"totp","algorithm":"SHA1","digits":6,"period":30}])"));
        QVERIFY(!opened.contains(device->box().get(u"1"_s)->secret));   // opened, not the sealed form
    }

    // Many removals at once wait for an answer; few go as before. The guard here
    // never answers, so an asked removal removes nothing.
    void largeRemovalAsksFirst_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("asks");
        QTest::newRow("6 of 10 asks") << 10 << 6 << true;
        QTest::newRow("5 of 30 does not ask") << 30 << 5 << false;
        QTest::newRow("6 of 30, more than five, asks") << 30 << 6 << true;
        QTest::newRow("3 of 8, over a quarter, asks") << 8 << 3 << true;
        QTest::newRow("2 of 8, a quarter, does not ask") << 8 << 2 << false;
    }
    void largeRemovalAsksFirst()
    {
        QFETCH(int, held);
        QFETCH(int, deleted);
        QFETCH(bool, asks);
        device->removals.answer = RemovalAnswer::NotNow;
        Json cloud = Json::array();
        QStringList tombstones;
        for (int i = 0; i < held; ++i) {
            const QString id = QString::number(i);
            device->add(id, u"Service "_s + id, githubSecret);
            cloud.push_back(cloudEntry(id, u"Service "_s + id, githubSecret));
            if (i < deleted)
                tombstones << id;
        }
        seedCloud(*service, cloud, 3, tombstones);

        QVERIFY(device->syncNow());

        QCOMPARE(device->removals.asked.size(), asks ? 1 : 0);
        if (asks) {
            QCOMPARE(device->removals.asked.constFirst().count, deleted);
            QCOMPARE(device->removals.asked.constFirst().vaultSize, held);
        }
        QCOMPARE(device->box().values().size(), asks ? held : held - deleted);
        // Deleted ids never go up again, removed here or not.
        QCOMPARE(idsOf(cloudPayload(*service)).size(), held - deleted);
    }

    // 6 of 10 deleted on the service, answered each way; then a second sync.
    void largeRemovalAnswers_data()
    {
        QTest::addColumn<RemovalAnswer>("answer");
        QTest::addColumn<int>("heldAfter");
        QTest::addColumn<int>("askedAgain");   // questions at the second sync
        QTest::newRow("remove") << RemovalAnswer::Remove << 4 << 0;
        QTest::newRow("keep: stays, not asked again") << RemovalAnswer::Keep << 10 << 0;
        QTest::newRow("no answer: stays, asked again") << RemovalAnswer::NotNow << 10 << 1;
    }
    void largeRemovalAnswers()
    {
        QFETCH(RemovalAnswer, answer);
        QFETCH(int, heldAfter);
        QFETCH(int, askedAgain);
        device->removals.answer = answer;
        for (int i = 0; i < 10; ++i)
            device->add(QString::number(i), u"Service "_s + QString::number(i), githubSecret);
        seedCloud(*service, Json::array(), 3, {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});

        QVERIFY(device->syncNow());
        QCOMPARE(device->removals.asked.size(), 1);
        QCOMPARE(device->box().values().size(), heldAfter);

        device->removals.answer = RemovalAnswer::NotNow;
        QVERIFY(device->syncNow());
        QCOMPARE(device->removals.asked.size(), 1 + askedAgain);
        QCOMPARE(device->box().values().size(), heldAfter);
        QCOMPARE(idsOf(cloudPayload(*service)), QStringList({"6", "7", "8", "9"}));
    }

    // Kept accounts do not count again: a later deletion of one more is judged alone.
    void keptAccountsLeaveLaterRemovalsAlone()
    {
        device->removals.answer = RemovalAnswer::Keep;
        for (int i = 0; i < 20; ++i)
            device->add(QString::number(i), u"Service "_s + QString::number(i), githubSecret);
        QStringList tombstones{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};
        seedCloud(*service, Json::array(), 3, tombstones);
        QVERIFY(device->syncNow());
        QCOMPARE(device->box().values().size(), 20);

        service->updateUser(bob, [](FakeAccountService::User &u) { u.tombstones.append(u"6"_s); });
        QVERIFY(device->syncNow());
        QCOMPARE(device->removals.asked.size(), 1);   // one of twenty: gone unasked
        QVERIFY(!device->box().get(u"6"_s));
        QCOMPARE(device->box().values().size(), 19);
    }

    // The backup runs before the removal, with every account still there; a backup
    // that fails leaves them until a later sync.
    void backupBeforeLargeRemoval_data()
    {
        QTest::addColumn<bool>("backedUp");
        QTest::newRow("backup written") << true;
        QTest::newRow("backup failed") << false;
    }
    void backupBeforeLargeRemoval()
    {
        QFETCH(bool, backedUp);
        for (int i = 0; i < 10; ++i)
            device->add(QString::number(i), u"Service "_s + QString::number(i), githubSecret);
        seedCloud(*service, Json::array(), 3, {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
        QList<qsizetype> heldAtBackup;
        device->sync->vault.setBackupBeforeRemoval([this, &heldAtBackup, backedUp]() -> QCoro::Task<bool> {
            heldAtBackup.append(device->box().values().size());
            co_return backedUp;
        });

        QVERIFY(device->syncNow());

        QCOMPARE(heldAtBackup, QList<qsizetype>{10});
        QCOMPARE(device->box().values().size(), backedUp ? 4 : 10);
        QVERIFY(device->syncNow());
        QCOMPARE(device->removals.asked.size(), backedUp ? 1 : 2);
    }

    void createdAtForm_data()
    {
        // The form is fixed at three digits of milliseconds, four digits of year and no offset, so
        // texts have one length and sort by time.
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("milliseconds kept") << localTime(2025, 3, 7, 14, 5, 9, 123) << "2025-03-07T14:05:09.123";
        QTest::newRow("whole second gets .000") << localTime(2025, 12, 31, 23, 59, 59, 0) << "2025-12-31T23:59:59.000";
        QTest::newRow("short year padded to four") << localTime(999, 1, 1, 0, 0, 0, 5) << "0999-01-01T00:00:00.005";
        // The expected text is computed because it depends on the zone of the machine. At one hour
        // ahead of UTC, 14:05:09.123 UTC is written as 15:05:09.123.
        QTest::newRow("a zoned time is written in local time")
            << QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123), Qt::UTC)
            << QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123), Qt::UTC)
                   .toLocalTime()
                   .toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    }
    void createdAtForm()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, expected);
        const QString text = VaultSync::formatSyncCreatedAt(time);
        QCOMPARE(text, expected);
        // Reading the text back must give the same moment. As it has no offset, it is read as
        // local time, which is why the original is converted before comparing.
        QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs), time.toLocalTime());
    }

    void tombstonesDropRecords()
    {
        device->add(QStringLiteral("C"), QStringLiteral("Local tombstoned"), githubSecret);
        device->add(QStringLiteral("D"), QStringLiteral("Local kept"), githubSecret);
        seedCloud(*service,
                  Json::array({cloudEntry(u"A"_s, u"Cloud new"_s, mailSecret),
                               cloudEntry(u"B"_s, u"Cloud tombstoned"_s, mailSecret)}),
                  6, {u"B"_s, u"C"_s});

        QVERIFY(device->syncNow());

        QCOMPARE(device->removals.asked.size(), 1);   // one of two is half the vault
        QCOMPARE(device->summary(), QStringList({"D Local kept - - JBSWY3DPEHPK3PXP", "A Cloud new - - GEZDGNBVGY3TQOJQ"}));
        QCOMPARE(idsOf(cloudPayload(*service)), QStringList({"D", "A"}));
        const Json body = Json::parse(requestsTo(*service, u"POST"_s, u"/api/sync/sync/"_s).last().body.toStdString());
        QCOMPARE(body["version"].get<int>(), 7);
        QCOMPARE(body["deleted_accounts"], Json(R"(["B","C"])"));
        // A record added from the cloud is sealed with the current user.
        QCOMPARE(device->box().get(u"A"_s)->secret, EncryptionService::encryptSecret(mailSecret, bob));
    }

    void cloudTitles_data()
    {
        QTest::addColumn<QByteArray>("entry");   // the cloud entry for local id "1"
        QTest::addColumn<bool>("preferLocal");
        QTest::addColumn<QString>("expected");    // the local record afterwards
        QTest::addColumn<QString>("uploadedService");

        const auto row = [](const char *name, Json entry, bool preferLocal, const char *expected, const char *uploaded) {
            QTest::newRow(name) << QByteArray::fromStdString(entry.dump()) << preferLocal << QString::fromUtf8(expected)
                                << QString::fromUtf8(uploaded);
        };
        const Json full = cloudEntry(u"1"_s, u"GitHub Enterprise"_s, mailSecret, u"Cloud Inc"_s, u"cloud@x"_s);
        row("cloud titles win", full, false, "1 GitHub Enterprise Cloud Inc cloud@x JBSWY3DPEHPK3PXP",
            "GitHub Enterprise");
        row("local titles win after a rename", full, true, "1 GitHub Local Inc local@x JBSWY3DPEHPK3PXP", "GitHub");
        Json noIssuer = full;
        noIssuer.erase("issuer");
        row("missing cloud issuer clears the local one", noIssuer, false,
            "1 GitHub Enterprise - cloud@x JBSWY3DPEHPK3PXP", "GitHub Enterprise");
        Json nullLabel = full;
        nullLabel["account_label"] = nullptr;
        row("null cloud label clears the local one", nullLabel, false, "1 GitHub Enterprise Cloud Inc - JBSWY3DPEHPK3PXP",
            "GitHub Enterprise");
        Json noService = full;
        noService.erase("service");
        row("missing cloud service keeps the local one", noService, false, "1 GitHub Cloud Inc cloud@x JBSWY3DPEHPK3PXP",
            "GitHub");
        Json emptyIssuer = full;
        emptyIssuer["issuer"] = "";
        row("empty cloud issuer counts as none", emptyIssuer, false, "1 GitHub Enterprise - cloud@x JBSWY3DPEHPK3PXP",
            "GitHub Enterprise");
    }
    void cloudTitles()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, preferLocal);
        QFETCH(QString, expected);
        QFETCH(QString, uploadedService);

        device->add(u"1"_s, u"GitHub"_s, githubSecret, u"Local Inc"_s, u"local@x"_s);
        const OTPAccount before = *device->box().get(u"1"_s);
        seedCloud(*service, Json::array({Json::parse(entry.toStdString())}));

        QVERIFY(device->syncNow(preferLocal));

        QCOMPARE(device->summary(), QStringList{expected});
        const OTPAccount after = *device->box().get(u"1"_s);
        QCOMPARE(after.secret, before.secret);         // the cloud secret never replaces the local one
        QCOMPARE(after.createdAt, before.createdAt);
        const Json payload = cloudPayload(*service);
        QCOMPARE(QString::fromStdString(payload.at(0).at("service").get<std::string>()), uploadedService);
    }

    void copySealedWithAnotherKeyFails()
    {
        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        seedCloud(*service, Json::array({cloudEntry(u"9"_s, u"Elsewhere"_s, mailSecret)}), 3, {},
                  SyncKeyStore::deriveSyncKey(bob, u"old password"_s));
        const QString cloudBefore = service->user(bob)->encryptedContent;

        QVERIFY(!device->syncNow());

        QCOMPARE(device->sync->lastError(), std::optional<QString>(syncFailed));
        QCOMPARE(service->count(u"POST"_s, u"/api/sync/sync/"_s), 0);
        QCOMPARE(service->user(bob)->encryptedContent, cloudBefore);
        QCOMPARE(device->summary(), QStringList{"1 GitHub - - JBSWY3DPEHPK3PXP"});
    }

    // Answers of the download (or the upload) that must fail the run, keep the
    // local vault and leave the cloud copy alone.
    void badAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("error");

        const QString data = u"sync/get-data/"_s;
        const QString json = u"application/json"_s;
        // Most cases differ in the body alone: a download with status 200 and the JSON type,
        // ending in the general message.
        const auto bad = [&](const char *name, const QByteArray &body, const QString &error = syncFailed) {
            QTest::newRow(name) << data << 200 << body << json << error;
        };
        bad("content is a number", R"({"encrypted_content": 5, "version": 1})");
        bad("content is an object", R"({"encrypted_content": {"a": 1}})");
        bad("answer is a list", R"([{"encrypted_content": "x"}])");
        bad("answer is empty", QByteArray());
        bad("content is not Base64", R"({"encrypted_content": "not base64!!"})");
        bad("payload is an object", sealedAnswer(u"{\"id\":\"1\"}"_s));
        bad("payload entry without id", sealedAnswer(u"[{\"service\":\"x\"}]"_s));
        bad("payload id is a number", sealedAnswer(u"[{\"id\":5}]"_s));
        bad("payload entry is null", sealedAnswer(u"[null]"_s));
        // Well-formed JSON, a hundred thousand lists deep. The outer list has one entry, which is
        // a list and not an object with an id, and getting that far must not exhaust the stack.
        bad("deeply nested payload", sealedAnswer(QString(100000, u'[') + QString(100000, u']')));
        // Six megabytes of the letter A have a valid Base64 alphabet and length, so unlike the
        // "not Base64" case the form of the text does not give it away.
        bad("huge garbage content", "{\"encrypted_content\":\"" + QByteArray(6 * 1024 * 1024, 'A') + "\"}");
        bad("version is text", sealedAnswer(u"[]"_s, Json{{"version", "3"}}));
        bad("version is fractional", sealedAnswer(u"[]"_s, Json{{"version", 3.5}}));
        // The largest unsigned 64-bit number, which does not fit the signed version. Wrapped
        // around it would become -1.
        bad("version is huge", sealedAnswer(u"[]"_s, Json{{"version", 18446744073709551615ULL}}));
        // The largest signed 64-bit number is readable, but the upload needs one more than that,
        // which would overflow.
        bad("version cannot be raised", sealedAnswer(u"[]"_s, Json{{"version", 9223372036854775807LL}}));
        // 1e400 is beyond the range of a double, so a Json value cannot hold it and the body is
        // put together by hand.
        bad("version beyond any number",
            "{\"encrypted_content\": \"" + EncryptionService::simpleEncrypt(u"[]"_s, bobKey()).toUtf8()
                + "\", \"version\": 1e400}");
        // The content is an empty vault, which is fine by itself. Were the bad deleted ids
        // ignored, the run would succeed and upload a vault that has forgotten the deletions.
        bad("deleted ids are a list, not a text", sealedAnswer(u"[]"_s, Json{{"deleted_accounts", Json::array({"1"})}}));
        bad("deleted ids text is no list", sealedAnswer(u"[]"_s, Json{{"deleted_accounts", "1,2"}}));
        bad("deleted ids hold a number", sealedAnswer(u"[]"_s, Json{{"deleted_accounts", "[1]"}}));
        // The id "n" is not in the local vault, so the entry would have to become a new record.
        // That needs a readable service, secret and createdAt, and each of these rows spoils one
        // of them.
        bad("new entry without secret",
            sealedAnswer(u"[{\"id\":\"n\",\"service\":\"S\",\"createdAt\":\"2024-01-01T00:00:00\"}]"_s));
        bad("new entry with null service",
            sealedAnswer(u"[{\"id\":\"n\",\"service\":null,\"secret\":\"AB\",\"createdAt\":\"2024-01-01T00:00:00\"}]"_s));
        bad("new entry with unreadable createdAt",
            sealedAnswer(u"[{\"id\":\"n\",\"service\":\"S\",\"secret\":\"AB\",\"createdAt\":\"yesterday\"}]"_s));
        bad("new entry with numeric createdAt",
            sealedAnswer(u"[{\"id\":\"n\",\"service\":\"S\",\"secret\":\"AB\",\"createdAt\":1718000000000}]"_s));
        // Id "1" exists locally, where absent keys are allowed. A key that is present with the
        // wrong type still fails the run and is not treated as absent.
        bad("known entry with a numeric issuer", sealedAnswer(u"[{\"id\":\"1\",\"issuer\":7}]"_s));
        bad("known entry with a list as service", sealedAnswer(u"[{\"id\":\"1\",\"service\":[\"x\"]}]"_s));
        // The entry is complete apart from its id of 300 letters, so the fault lies in storing it.
        // Even then the local records must be the same as before.
        bad("id too long for a record key",
            sealedAnswer(u"[{\"id\":\"%1\",\"service\":\"S\",\"secret\":\"AB\",\"createdAt\":\"2024-01-01T00:00:00\"}]"_s
                             .arg(QString(300, u'x'))));

        QTest::newRow("download server error")
            << data << 500 << QByteArray(R"({"oops": 1})") << json
            << u"Server error while processing the request. Please try again."_s;
        // The title of an HTML page is not shown to the user, unlike the error and detail texts of
        // a JSON answer in the rows below.
        QTest::newRow("download HTML error page")
            << data << 502 << QByteArray("<!DOCTYPE html><html><title>Bad gateway</title></html>") << u"text/html"_s
            << syncFailed;
        QTest::newRow("download with a service message")
            << data << 400 << QByteArray(R"({"error": "Vault is locked for maintenance."})") << json
            << u"Vault is locked for maintenance."_s;
        // The upload counts as done with 200 alone. A download answered with another 2xx is read
        // differently, as nothing in the cloud, see nothingInTheCloud.
        QTest::newRow("upload answered with another 2xx")
            << u"sync/sync/"_s << 201 << QByteArray(R"({"success": true})") << json
            << u"Sync upload failed. Please try again."_s;
        QTest::newRow("upload conflict")
            << u"sync/sync/"_s << 409 << QByteArray(R"({"detail": "Version conflict."})") << json
            << u"Version conflict."_s;
    }
    void badAnswers()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(QString, error);

        device->add(u"1"_s, u"GitHub"_s, githubSecret, u"GitHub Inc"_s);
        device->add(u"2"_s, u"Mail"_s, mailSecret);
        const QStringList before = device->summary();
        // The entry has the same titles as local record 1. In the upload rows the merge itself
        // goes well, so the summary can stay equal to the one taken before.
        seedCloud(*service, Json::array({cloudEntry(u"1"_s, u"GitHub"_s, githubSecret, u"GitHub Inc"_s)}), 2);
        const QString cloudBefore = service->user(bob)->encryptedContent;
        // The fault is set for one method and path. In the upload rows the download is still
        // answered normally with the seeded copy.
        service->fail(path == u"sync/sync/" ? "POST" : "GET", path.toStdString(),
                      FakeAccountService::Fault::status_(status, body, contentType.toStdString()));

        QVERIFY(!device->syncNow());

        QCOMPARE(device->sync->lastError(), std::optional<QString>(error));
        QCOMPARE(device->summary(), before);
        QCOMPARE(service->user(bob)->encryptedContent, cloudBefore);
        // In the upload rows the request itself is the one that fails, so it is rightly counted.
        // After a bad download none may be sent.
        if (path != u"sync/sync/")
            QCOMPARE(service->count(u"POST"_s, u"/api/sync/sync/"_s), 0);
    }

    // A 200 without a usable copy, another 2xx, and a 404 all mean "nothing in the
    // cloud yet": the local vault goes up as version 1 with no deleted ids.
    void nothingInTheCloud_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404 for a new user") << 404 << QByteArray(R"({"detail": "No sync data found."})");
        QTest::newRow("404 HTML page") << 404 << QByteArray("<html><title>Page not found</title></html>");
        // The version and the deleted ids beside absent content are ignored. If version 9 were
        // used, the upload would carry 10 and not 1.
        QTest::newRow("content absent") << 200 << QByteArray("{\"version\": 9, \"deleted_accounts\": \"[\\\"x\\\"]\"}");
        QTest::newRow("content null") << 200 << QByteArray(R"({"encrypted_content": null, "version": 9})");
        QTest::newRow("content empty") << 200 << QByteArray(R"({"encrypted_content": ""})");
        // The content opens with the right key but holds nothing except white space, which counts
        // as no copy and not as a broken one.
        QTest::newRow("opened payload blank") << 200 << sealedAnswer(u"  \n "_s, Json{{"version", 9}});
        QTest::newRow("another 2xx") << 204 << QByteArray();
    }
    void nothingInTheCloud()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        // The download alone is faulted, so the upload that follows is really stored and can be
        // opened again at the end of the test.
        service->fail("GET", "sync/get-data/", FakeAccountService::Fault::status_(status, body,
                                                                                  body.startsWith('<') ? "text/html" : "application/json"));

        QVERIFY(device->syncNow());

        const Json upload = Json::parse(requestsTo(*service, u"POST"_s, u"/api/sync/sync/"_s).last().body.toStdString());
        QCOMPARE(upload["version"].get<int>(), 1);
        QCOMPARE(upload["deleted_accounts"], Json("[]"));
        QCOMPARE(idsOf(cloudPayload(*service)), QStringList{"1"});
    }

    void revokedSessionGivesServiceText()
    {
        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        service->fail("GET", "sync/get-data/", FakeAccountService::Fault::sessionRevoked());
        QVERIFY(!device->syncNow());
        QCOMPARE(device->sync->lastError(), std::optional<QString>(u"Your session has been signed out."_s));
        // Losing the session does not empty the vault; the record is still there for the next
        // sign-in.
        QCOMPARE(device->box().size(), 1);
    }

    void runsThatSendNothing()
    {
        // The user chose local-only: done at once, nothing sent.
        device->fx.core->preferences().setBool(u"sync_to_cloud_enabled"_s, false);
        QVERIFY(device->syncNow());
        // This covers the whole life of the service so far, sign-in included, so not even a look
        // at the cloud is allowed when sync is off.
        QVERIFY(service->received().isEmpty());

        // Signed in without a stored sync key.
        device->fx.core->preferences().remove(u"sync_to_cloud_enabled"_s);
        // A second device has its own folder and preferences, so the setting changed on the first
        // one does not reach it.
        Device fresh(*service);
        fresh.signIn(*service);
        // Removed after signIn, which stores it. The session stays valid, so it must be the
        // missing key that stops the run.
        fresh.secure().remove(u"encryption_key"_s);
        QVERIFY(!fresh.syncNow());
        QCOMPARE(fresh.sync->lastError(),
                 std::optional<QString>(u"Cloud sync needs your saved encryption key. Log in again once on this device "
                                        "to restore sync."_s));

        // Signed out, with the preference stored as on.
        Device signedOut(*service);
        // With the preference set to on, the run gets past the local-only choice and has to be
        // refused because nobody is signed in.
        signedOut.fx.core->preferences().setBool(u"sync_to_cloud_enabled"_s, true);
        QVERIFY(!signedOut.syncNow());
        QCOMPARE(signedOut.sync->lastError(), std::optional<QString>(u"Sign in to enable automatic cross-platform sync."_s));
        // The three devices share one service, so this single count shows that none of them asked
        // for the vault.
        QCOMPARE(service->count(u"GET"_s, u"/api/sync/get-data/"_s), 0);
    }

    void twoDevicesConverge()
    {
        Device &a = *device;
        Device b(*service, 1'718'000'000'500);
        b.signIn(*service);

        a.add(u"1"_s, u"GitHub"_s, githubSecret, u"GitHub Inc"_s, u"me@example.com"_s);
        a.add(u"2"_s, u"Mail"_s, mailSecret);
        QVERIFY(a.syncNow());
        WAIT_FOR_FLOW(b.sync->vault.downloadAndMergeAccounts());
        QCOMPARE(b.summary(), a.summary());

        // A rename on B, pushed with its local titles winning.
        OTPAccount renamed = *b.box().get(u"1"_s);
        renamed.service = u"GitHub Work"_s;
        b.box().put(renamed.id, renamed);
        QVERIFY(b.syncNow(true));
        QVERIFY(a.syncNow());
        QCOMPARE(a.box().get(u"1"_s)->service, u"GitHub Work"_s);

        // Deleted everywhere on A; B drops it at its next run.
        QVERIFY(WAIT_FOR_FLOW(a.sync->vault.deleteAccountEverywhere(u"2"_s)));
        QVERIFY(!a.box().get(u"2"_s));
        QVERIFY(a.syncNow());
        QVERIFY(b.syncNow());
        QVERIFY(a.syncNow());

        const QStringList expected{"1 GitHub Work GitHub Inc me@example.com JBSWY3DPEHPK3PXP"};
        QCOMPARE(a.summary(), expected);
        QCOMPARE(b.summary(), expected);
        QCOMPARE(idsOf(cloudPayload(*service)), QStringList{"1"});
        QCOMPARE(*a.box().get(u"1"_s), *b.box().get(u"1"_s));   // same seal, same creation time
    }

    // Code parameters travel with their accounts; only HOTP sends a counter.
    void codeParametersTravel()
    {
        using Type = OtpParameters::Type;
        using Algorithm = OtpParameters::Algorithm;
        Device &a = *device;
        Device b(*service, 1'718'000'000'500);
        b.signIn(*service);
        const QList<std::pair<QString, OtpParameters>> written{
            {u"h"_s, parameters(Type::Hotp, Algorithm::Sha256, 8, 30, 7)},
            {u"s"_s, OtpParameters::steam()},
            {u"l"_s, parameters(Type::Totp, Algorithm::Sha512, 8, 60)},
            {u"d"_s, OtpParameters()},
        };
        for (const auto &[id, p] : written) {
            a.add(id, u"Service"_s, githubSecret);
            a.setParameters(id, p);
        }
        QVERIFY(a.syncNow());

        const Json payload = cloudPayload(*service);
        QCOMPARE(parameterKeys(payload.at(0)),
                 Json::parse(R"({"type":"hotp","algorithm":"SHA256","digits":8,"period":30,"counter":7})"));
        QCOMPARE(parameterKeys(payload.at(1)),
                 Json::parse(R"({"type":"steam","algorithm":"SHA1","digits":5,"period":30})"));
        QCOMPARE(parameterKeys(payload.at(2)),
                 Json::parse(R"({"type":"totp","algorithm":"SHA512","digits":8,"period":60})"));

        WAIT_FOR_FLOW(b.sync->vault.downloadAndMergeAccounts());
        for (const auto &[id, p] : written)
            QCOMPARE(describe(b.box().get(id)->parameters), describe(p));

        // A change on A reaches B's record that is already there.
        const OtpParameters advanced = parameters(Type::Hotp, Algorithm::Sha256, 8, 30, 9);
        a.setParameters(u"h"_s, advanced);
        QVERIFY(a.syncNow());
        WAIT_FOR_FLOW(b.sync->vault.downloadAndMergeAccounts());
        QCOMPARE(describe(b.box().get(u"h"_s)->parameters), describe(advanced));
        QCOMPARE(*a.box().get(u"h"_s), *b.box().get(u"h"_s));
    }

    // The cloud's code parameters for local "1" (HOTP, SHA-256, 8 digits, counter 5)
    // and for "2", which only the cloud has.
    void cloudParameters_data()
    {
        // Each row puts the same keys on a known and on an unknown entry. The known record has a
        // set to fall back on, while the new one can only fall back to the defaults.
        QTest::addColumn<QByteArray>("keys");        // added to both cloud entries
        QTest::addColumn<bool>("preferLocal");
        QTest::addColumn<QString>("expectedLocal");
        QTest::addColumn<QString>("expectedNew");

        const auto row = [](const char *name, const char *keys, const char *local, const char *fresh,
                            bool preferLocal = false) {
            QTest::newRow(name) << QByteArray(keys) << preferLocal << QString::fromUtf8(local)
                                << QString::fromUtf8(fresh);
        };
        // The local set from which each row starts, as describe() prints it. A row that expects
        // this text again says that the cloud set was refused or overruled.
        const char *kept = "hotp SHA256 8 30 5";
        const char *defaults = "totp SHA1 6 30 0";
        // An entry without these keys comes from a device that does not know them. Taking that for
        // the defaults would turn a working HOTP record into TOTP.
        row("copy of an older device keeps the local set", "{}", kept, defaults);
        row("null keys are absent keys", R"({"type":null,"algorithm":null,"digits":null,"period":null})", kept,
            defaults);
        row("another set is taken", R"({"type":"totp","algorithm":"SHA512","digits":8,"period":60})",
            "totp SHA512 8 60 0", "totp SHA512 8 60 0");
        row("Steam is taken", R"({"type":"steam","algorithm":"SHA1","digits":5,"period":30})", "steam SHA1 5 30 0",
            "steam SHA1 5 30 0");
        // Between two HOTP sets the higher counter counts: 9 is taken over the local 5, while 2 in
        // the next row leaves 5. A counter that went back would give codes the other side has
        // already seen.
        row("counter ahead is taken",
            R"({"type":"hotp","algorithm":"SHA256","digits":8,"period":30,"counter":9})", "hotp SHA256 8 30 9",
            "hotp SHA256 8 30 9");
        row("counter behind does not go back",
            R"({"type":"hotp","algorithm":"SHA256","digits":8,"period":30,"counter":2})", kept,
            "hotp SHA256 8 30 2");
        // Once a type is given the entry is a full set, so the missing algorithm and digits become
        // SHA1 and 6 and not the local SHA256 and 8. The counter still does not go back: the local
        // 5 stays over 3, and the new record starts at 3.
        row("keys left out of a set are defaults", R"({"type":"hotp","counter":3})", "hotp SHA1 6 30 5",
            "hotp SHA1 6 30 3");
        row("a counter of another type is ignored", R"({"type":"totp","counter":3})", defaults, defaults);
        // One unusable value refuses the whole set. The valid digits beside the unknown type are
        // not taken, since a mix of two sets would give wrong codes.
        row("unknown type keeps the local set", R"({"type":"motp","algorithm":"MD5","digits":6,"period":10})", kept,
            defaults);
        row("11 digits keep the local set", R"({"type":"totp","algorithm":"SHA1","digits":11,"period":30})", kept,
            defaults);
        row("digits as text keep the local set", R"({"type":"totp","algorithm":"SHA1","digits":"8","period":30})",
            kept, defaults);
        row("negative counter keeps the local set", R"({"type":"hotp","counter":-1})", kept, defaults);
        // The preference protects the local record alone. Record "2" has no local set, so it takes
        // the one from the cloud.
        row("local titles preferred keep the local set",
            R"({"type":"totp","algorithm":"SHA512","digits":8,"period":60})", kept, "totp SHA512 8 60 0", true);
    }
    void cloudParameters()
    {
        QFETCH(QByteArray, keys);
        QFETCH(bool, preferLocal);
        QFETCH(QString, expectedLocal);
        QFETCH(QString, expectedNew);

        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        device->setParameters(u"1"_s, parameters(OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha256, 8, 30, 5));
        const Json cloudKeys = Json::parse(keys.toStdString());
        // Neither entry is left out or changed otherwise, so a refused set never costs the record
        // itself; it only decides which parameters the record ends up with.
        seedCloud(*service, Json::array({withKeys(cloudEntry(u"1"_s, u"GitHub"_s, githubSecret), cloudKeys),
                                         withKeys(cloudEntry(u"2"_s, u"Mail"_s, mailSecret), cloudKeys)}));

        QVERIFY(device->syncNow(preferLocal));

        QCOMPARE(describe(device->box().get(u"1"_s)->parameters), expectedLocal);
        QCOMPARE(describe(device->box().get(u"2"_s)->parameters), expectedNew);
        QCOMPARE(device->box().get(u"1"_s)->secret, EncryptionService::encryptSecret(githubSecret, bob));
        // What is kept here is what goes up, so the older copy does not win later.
        const Json payload = cloudPayload(*service);
        // For the expected text "hotp SHA256 8 30 5", field 0 is "hotp" and field 2 is 8.
        QCOMPARE(QString::fromStdString(payload.at(0).at("type").get<std::string>()),
                 expectedLocal.section(u' ', 0, 0));
        QCOMPARE(payload.at(0).at("digits").get<int>(), expectedLocal.section(u' ', 2, 2).toInt());
    }

    void downloadAndMergeKeepsGoingQuietly()
    {
        device->add(u"1"_s, u"GitHub"_s, githubSecret, u"Local"_s);
        seedCloud(*service,
                  Json::array({cloudEntry(u"1"_s, u"GitHub"_s, githubSecret), cloudEntry(u"2"_s, u"Mail"_s, mailSecret)}),
                  5);
        WAIT_FOR_FLOW(device->sync->vault.downloadAndMergeAccounts());
        // Cloud titles win here (no local preference), and the result is uploaded.
        QCOMPARE(device->summary(),
                 QStringList({"1 GitHub - - JBSWY3DPEHPK3PXP", "2 Mail - - GEZDGNBVGY3TQOJQ"}));
        QCOMPARE(service->user(bob)->vaultVersion, qint64(6));

        // A bad copy: nothing thrown, nothing changed, no message left.
        service->clearReceived();
        service->fail("GET", "sync/get-data/", FakeAccountService::Fault::status_(200, sealedAnswer(u"[7]"_s)));
        const QStringList before = device->summary();
        WAIT_FOR_FLOW(device->sync->vault.downloadAndMergeAccounts());
        QCOMPARE(device->summary(), before);
        QVERIFY(!device->sync->lastError());
        QCOMPARE(service->count(u"POST"_s, u"/api/sync/sync/"_s), 0);
    }

    void downloadAndMergeUploadsAFirstCopy()
    {
        // A user without a cloud copy: the sign-in's merge still uploads the local vault.
        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        service->fail("GET", "sync/get-data/",
                      FakeAccountService::Fault::status_(404, QByteArray(R"({"detail": "No sync data found."})")));
        WAIT_FOR_FLOW(device->sync->vault.downloadAndMergeAccounts());
        QCOMPARE(service->count(u"POST"_s, u"/api/sync/sync/"_s), 1);
        QCOMPARE(idsOf(cloudPayload(*service)), QStringList{"1"});
        QVERIFY(!device->sync->lastError());
    }

    void fetchTombstones_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("texts") << 200 << QByteArray(R"({"tombstoned_ids": ["a", "b"]})") << QStringList{"a", "b"};
        QTest::newRow("non-texts ignored") << 200 << QByteArray(R"({"tombstoned_ids": ["a", 1, null, {}]})")
                                           << QStringList{"a"};
        QTest::newRow("absent list") << 200 << QByteArray("{}") << QStringList();
        QTest::newRow("list is a text") << 200 << QByteArray(R"({"tombstoned_ids": "a"})") << QStringList();
        QTest::newRow("another 2xx") << 202 << QByteArray(R"({"tombstoned_ids": ["a"]})") << QStringList();
        QTest::newRow("server error") << 500 << QByteArray(R"({"tombstoned_ids": ["a"]})") << QStringList();
    }
    void fetchTombstones()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        service->fail("GET", "sync/tombstones/", FakeAccountService::Fault::status_(status, body));
        QSet<QString> ids = WAIT_FOR_FLOW(device->sync->vault.fetchTombstones());
        QStringList sorted(ids.begin(), ids.end());
        sorted.sort();
        QCOMPARE(sorted, expected);
    }

    void deleteLocalOnlyComesBack()
    {
        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        QVERIFY(device->syncNow());
        service->clearReceived();

        device->sync->vault.deleteAccountLocalOnly(u"1"_s);
        QCOMPARE(device->box().size(), 0);
        QVERIFY(service->received().isEmpty());

        QVERIFY(device->syncNow());   // not deleted everywhere: the cloud copy brings it back
        QCOMPARE(device->summary(), QStringList{"1 GitHub - - JBSWY3DPEHPK3PXP"});

        device->sync->vault.deleteAllLocalOnly();
        QCOMPARE(device->box().size(), 0);
    }

    void deleteEverywhere()
    {
        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        device->add(u"2"_s, u"Mail"_s, mailSecret);

        service->fail("POST", "sync/delete-account/", FakeAccountService::Fault::json(500, Json{{"error", "down"}}), 1);
        QVERIFY(!WAIT_FOR_FLOW(device->sync->vault.deleteAccountEverywhere(u"1"_s)));
        QCOMPARE(device->box().size(), 2);

        QVERIFY(WAIT_FOR_FLOW(device->sync->vault.deleteAccountEverywhere(u"1"_s)));
        QVERIFY(!device->box().get(u"1"_s));
        QCOMPARE(service->user(bob)->tombstones, QStringList{"1"});
        QCOMPARE(requestsTo(*service, u"POST"_s, u"/api/sync/delete-account/"_s).last().body,
                 QByteArray(R"({"account_id":"1"})"));

        QVERIFY(WAIT_FOR_FLOW(device->sync->vault.sendDeleteOtp(bob)));
        const auto sent = requestsTo(*service, u"POST"_s, u"/api/send-delete-otp/"_s).last();
        QCOMPARE(sent.headers.at("authorization").substr(0, 7), std::string("Bearer "));
        QCOMPARE(sent.headers.at("content-type"), std::string("application/json"));
        const QString code = service->lastEmailedCode(bob);
        QVERIFY(!WAIT_FOR_FLOW(device->sync->vault.verifyDeleteOtp(bob, u"000000x"_s)));
        QVERIFY(WAIT_FOR_FLOW(device->sync->vault.verifyDeleteOtp(bob, code)));

        QVERIFY(WAIT_FOR_FLOW(device->sync->vault.deleteAllEverywhere()));
        QCOMPARE(device->box().size(), 0);
    }

    void deleteCodeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("expected");
        QTest::newRow("success true") << 200 << QByteArray(R"({"success": true})") << true;
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success": "true"})") << false;
        QTest::newRow("success null") << 200 << QByteArray(R"({"success": null})") << false;
        QTest::newRow("no object") << 200 << QByteArray(R"([true])") << false;
        QTest::newRow("error status") << 400 << QByteArray(R"({"success": true})") << false;
    }
    void deleteCodeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, expected);
        service->fail("POST", "send-delete-otp/", FakeAccountService::Fault::status_(status, body));
        service->fail("POST", "verify-delete-otp/", FakeAccountService::Fault::status_(status, body));
        QCOMPARE(WAIT_FOR_FLOW(device->sync->vault.sendDeleteOtp(bob)), expected);
        QCOMPARE(WAIT_FOR_FLOW(device->sync->vault.verifyDeleteOtp(bob, u"123456"_s)), expected);
    }

    void syncPreference()
    {
        PreferenceStore &prefs = device->fx.core->preferences();
        const QString key = u"sync_to_cloud_enabled"_s;
        QVERIFY(device->sync->vault.isSyncEnabled());   // nothing stored, signed in

        WAIT_FOR_FLOW(device->sync->vault.setSyncEnabled(true));
        QCOMPARE(prefs.getBool(key), std::optional<bool>(true));
        QCOMPARE(service->user(bob)->syncEnabled, true);
        WAIT_FOR_FLOW(device->sync->vault.setSyncEnabled(false));
        QCOMPARE(prefs.getBool(key), std::optional<bool>(false));
        QCOMPARE(service->user(bob)->syncEnabled, false);
        QCOMPARE(requestsTo(*service, u"POST"_s, u"/api/sync-preference/"_s).last().body,
                 QByteArray(R"({"sync_enabled":false})"));

        // The service's answer wins when it differs; a non-boolean changes nothing.
        service->updateUser(bob, [](FakeAccountService::User &u) { u.syncEnabled = true; });
        WAIT_FOR_FLOW(device->sync->vault.refreshSyncPreferenceFromServer());
        QCOMPARE(prefs.getBool(key), std::optional<bool>(true));
        service->fail("GET", "sync-preference/get/", FakeAccountService::Fault::json(200, Json{{"sync_enabled", "false"}}));
        WAIT_FOR_FLOW(device->sync->vault.refreshSyncPreferenceFromServer());
        QCOMPARE(prefs.getBool(key), std::optional<bool>(true));

        // Switching on without a session is refused and stored as off.
        Device signedOut(*service);
        QVERIFY(!signedOut.sync->vault.isSyncEnabled());
        WAIT_FOR_FLOW(signedOut.sync->vault.setSyncEnabled(true));
        QCOMPARE(signedOut.fx.core->preferences().getBool(key), std::optional<bool>(false));
        QCOMPARE(signedOut.sync->lastError(), std::optional<QString>(u"Sign in to enable automatic cross-platform sync."_s));
    }

    void migratesLegacyBoxes()
    {
        RecordStore &store = device->fx.core->recordStore();
        const QString bobUser = u"Bob"_s;
        device->secure().write(u"current_user"_s, bobUser);
        const QDateTime created = localTime(2023, 5, 6, 7, 8, 9, 10);
        auto legacy = store.openTypedBox<OTPAccount>(u"otp_accounts"_s, VaultRepository::otpAccountTypeId);
        legacy.put(u"p"_s, OTPAccount(u"p"_s, u"Plain"_s, u"JBSW Y3DP"_s, u"Iss"_s, created, u"lab"_s));
        OTPAccount sealed = OTPAccount::withPlainSecret(u"s"_s, u"Sealed"_s, mailSecret, std::nullopt, created,
                                                        std::nullopt, u"default_user"_s);
        sealed.parameters = OtpParameters::steam();
        legacy.put(u"s"_s, sealed);
        auto byEmail = store.openTypedBox<OTPAccount>(u"otp_accounts_bob@example.com"_s, VaultRepository::otpAccountTypeId);
        device->secure().write(u"user_email"_s, u"bob@example.com"_s);
        byEmail.put(u"e"_s, OTPAccount::withPlainSecret(u"e"_s, u"ByMail"_s, githubSecret, std::nullopt, created,
                                                         std::nullopt, bobUser));
        const QList<OTPAccount> legacyBefore = legacy.values();

        device->sync->vault.migrateLegacyLocalAccounts();

        QCOMPARE(device->sync->vault.getCurrentUserBoxName(), u"otp_accounts_Bob"_s);
        QCOMPARE(device->summary(), QStringList({"p Plain Iss lab JBSW Y3DP", "s Sealed - - GEZDGNBVGY3TQOJQ",
                                                 "e ByMail - - JBSWY3DPEHPK3PXP"}));
        QCOMPARE(device->box().get(u"s"_s)->secret, EncryptionService::encryptSecret(mailSecret, bobUser));
        QCOMPARE(device->box().get(u"p"_s)->createdAt, created);
        QCOMPARE(describe(device->box().get(u"s"_s)->parameters), describe(OtpParameters::steam()));
        QCOMPARE(legacy.values(), legacyBefore);   // sources stay as they were
        QVERIFY(!QFile::exists(store.home() + u"/otp_accounts_1.box"_s));   // no empty box left for "user_id"

        // A second run copies nothing over records already there.
        OTPAccount edited = *device->box().get(u"p"_s);
        edited.service = u"Edited"_s;
        device->box().put(u"p"_s, edited);
        device->sync->vault.migrateLegacyLocalAccounts();
        QCOMPARE(device->box().get(u"p"_s)->service, u"Edited"_s);
        QCOMPARE(device->box().size(), 3);
    }

    void deletionsStayAfterRestart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("olderBox");
        for (const char *box : {"otp_accounts_default", "otp_accounts_alice"}) {
            for (const char *how : {"one local", "one everywhere", "all local", "all everywhere"})
                QTest::addRow("%s, %s", how, box) << QString::fromLatin1(how) << QString::fromLatin1(box);
        }
    }

    // Migration copies older boxes at every start and sign-in. A deletion here must
    // not be undone by it, and must never write the older box: after a sign-in by
    // recovery code, "local_vault_user" still names another user's own vault.
    void deletionsStayAfterRestart()
    {
        QFETCH(QString, how);
        QFETCH(QString, olderBox);
        device->secure().write(u"local_vault_user"_s, u"alice"_s);
        const QString olderPath = device->fx.core->recordStore().home() + u'/' + olderBox + u".box"_s;
        {
            auto older = device->fx.core->recordStore().openTypedBox<OTPAccount>(olderBox,
                                                                                VaultRepository::otpAccountTypeId);
            older.put(u"1"_s, OTPAccount::withPlainSecret(u"1"_s, u"GitHub"_s, githubSecret, std::nullopt,
                                                          QDateTime(), std::nullopt, u"alice"_s));
            older.put(u"2"_s, OTPAccount::withPlainSecret(u"2"_s, u"Mail"_s, mailSecret, std::nullopt,
                                                          QDateTime(), std::nullopt, u"alice"_s));
        }
        device->sync->vault.migrateLegacyLocalAccounts();
        QCOMPARE(device->box().size(), 2);
        const QByteArray olderBytes = fileBytes(olderPath);

        if (how == u"one local")
            device->sync->vault.deleteAccountLocalOnly(u"1"_s);
        else if (how == u"one everywhere")
            QVERIFY(WAIT_FOR_FLOW(device->sync->vault.deleteAccountEverywhere(u"1"_s)));
        else if (how == u"all local")
            device->sync->vault.deleteAllLocalOnly();
        else
            QVERIFY(WAIT_FOR_FLOW(device->sync->vault.deleteAllEverywhere()));
        const QStringList left = how.startsWith(u"one") ? QStringList{u"2"_s} : QStringList{};
        QCOMPARE(ids(device->box().values()), left);

        // A restart: a new core over the same folder, whose start migrates again.
        device->sync.reset();
        device->fx.close();
        device->fx.open();
        device->sync = std::make_unique<AccountClientSet>(device->fx, QUrl(service->apiBase()), 2000ms);
        device->sync->vault.migrateLegacyLocalAccounts();

        QCOMPARE(ids(device->box().values()), left);
        QCOMPARE(fileBytes(olderPath), olderBytes);
        auto older = device->fx.core->recordStore().openTypedBox<OTPAccount>(olderBox,
                                                                            VaultRepository::otpAccountTypeId);
        QCOMPARE(ids(older.values()), (QStringList{u"1"_s, u"2"_s}));
    }

    // An account added again after a deletion (a new id) is not held back.
    void deletionsHoldOnlyTheirIds()
    {
        device->secure().write(u"local_vault_user"_s, u"alice"_s);
        auto older = device->fx.core->recordStore().openTypedBox<OTPAccount>(u"otp_accounts_alice"_s,
                                                                            VaultRepository::otpAccountTypeId);
        older.put(u"1"_s, OTPAccount(u"1"_s, u"GitHub"_s, githubSecret, std::nullopt, QDateTime(), std::nullopt));
        device->sync->vault.migrateLegacyLocalAccounts();
        device->sync->vault.deleteAllLocalOnly();

        older.put(u"3"_s, OTPAccount(u"3"_s, u"Later"_s, mailSecret, std::nullopt, QDateTime(), std::nullopt));
        device->sync->vault.migrateLegacyLocalAccounts();
        QCOMPARE(ids(device->box().values()), QStringList{u"3"_s});
    }

    void legacySecret_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // Lower case and spaces survive, so the text is handed back as stored and not tidied up.
        QTest::newRow("plain Base32 kept with spaces") << u"jbsw y3dp"_s << u"jbsw y3dp"_s;
        QTest::newRow("sealed with the user") << EncryptionService::encryptSecret(githubSecret, u"Bob"_s) << githubSecret;
        QTest::newRow("sealed with default_user")
            << EncryptionService::encryptSecret(githubSecret, u"default_user"_s) << githubSecret;
        // A secret that neither the user nor "default_user" can open is returned unchanged.
        // Clearing it would destroy something that might still be opened with the right name.
        QTest::newRow("sealed with someone else stays") << EncryptionService::encryptSecret(githubSecret, u"eve"_s)
                                                       << EncryptionService::encryptSecret(githubSecret, u"eve"_s);
        QTest::newRow("not Base64 stays") << u"%%%"_s << u"%%%"_s;
    }
    void legacySecret()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(VaultSync::decodeLegacySecretForMigration(stored, u"Bob"_s), expected);
    }

    void noSecretsInLogs()
    {
        LogCapture capture;
        device->add(u"1"_s, u"GitHub"_s, githubSecret);
        seedCloud(*service, Json::array({cloudEntry(u"2"_s, u"Mail"_s, mailSecret)}), 1);
        QVERIFY(device->syncNow());
        service->fail("GET", "sync/get-data/", FakeAccountService::Fault::status_(200, sealedAnswer(
            u"[{\"id\":\"3\",\"service\":\"S\",\"secret\":\"%1\",\"createdAt\":\"bad\"}]"_s.arg(githubSecret))));
        QVERIFY(!device->syncNow());
        WAIT_FOR_FLOW(device->sync->vault.downloadAndMergeAccounts());

        const QString logs = capture.text();
        QVERIFY(!logs.isEmpty());
        for (const QString &secret : {githubSecret, mailSecret, bobKey(), bobPassword,
                                      device->secure().read(u"access_token"_s).value_or(u"?"_s)})
            QVERIFY2(!logs.contains(secret), qPrintable(u"a log line holds a secret"_s));
    }

private:
    // Declared before the device, so that even without cleanup() the device would be destroyed
    // first.
    std::unique_ptr<FakeAccountService> service;
    std::unique_ptr<Device> device;
};

// The tests need an event loop for the requests but no windows, so they also run on a machine
// without a display.
QTEST_GUILESS_MAIN(TestSyncVault)
#include "tst_syncvault.moc"
