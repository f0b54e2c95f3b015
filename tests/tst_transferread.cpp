/*
 * Feeds whole export files, built in memory as bytes, to TransferReader::read and checks the
 * format, the accounts and the error that come back. Most checks are table-driven: a _data slot
 * fills rows and the slot of the same name runs once for each. Accounts are flattened to text
 * lines by describe, so one list comparison covers content and order. Migration links are made at
 * run time from protobuf messages, while the other inputs are literals. The app's own CSV layout
 * has no written expectations: its result is compared with that of
 * OTPImportService::parseCsvChecked on the same text.
 */
#include "migration.pb.h"
#include "services/otpimportservice.h"
#include "transfer/transferreader.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using Format = TransferFile::Format;
using Proto = cvx::migration::Payload;

// Makes the enum known to Qt's meta-type system, through which the format columns are stored by
// addColumn and read back by QFETCH.
Q_DECLARE_METATYPE(TransferFile::Format)

namespace {

// One entry as a line, so a table row states a whole file's result and a failure
// shows every field: "service|label|secret|type|kind algo digits period counter|reason".
QString describe(const TransferEntry &entry)
{
    const OTPImportEntry &a = entry.account;
    const OtpParameters &p = a.parameters;
    // A missing label prints as "-", so it differs from a label that is present but empty. The
    // multi-argument arg() replaces all places in one pass, so a percent sign inside a name or
    // reason is not taken for a further place; it takes strings only, hence the QString::number
    // calls.
    return u"%1|%2|%3|%4|%5 %6 %7 %8 %9|%10"_s.arg(
        a.service, a.accountLabel.value_or(u"-"_s), a.secret, entry.typeName, OtpParameters::typeName(p.type),
        OtpParameters::algorithmName(p.algorithm), QString::number(p.digits), QString::number(p.period),
        QString::number(p.counter), entry.reason);
}

// Keeps the order of the entries, so comparing two lists also fails when the right accounts come
// in the wrong order.
QStringList describe(const QList<TransferEntry> &entries)
{
    QStringList lines;
    for (const TransferEntry &entry : entries)
        lines.append(describe(entry));
    return lines;
}

// "Hello!" and 0xDEADBEEF, which Base32 writes as JBSWY3DPEHPK3PXP.
const std::string kKeyBytes("Hello!\xDE\xAD\xBE\xEF", 10);

// The parts of a migration account that rows vary; the secret and the six digits are fixed in
// migrationLink. The defaults let a row give just name and issuer and get a SHA1 TOTP account.
struct MigrationAccount
{
    std::string name;
    std::string issuer;
    int type = Proto::OTP_TYPE_TOTP;
    int algorithm = Proto::ALGORITHM_SHA1;
    qint64 counter = 0;
};

// Builds one part of a transfer export as a link. batchIndex counts from 0 while the reader's
// messages count from 1, so index 0 of 3 is part 1. Parts that belong together need the same
// batchId and batchSize.
QByteArray migrationLink(const QList<MigrationAccount> &accounts, int batchSize, int batchIndex, int batchId)
{
    Proto payload;
    payload.set_version(1);
    payload.set_batch_size(batchSize);
    payload.set_batch_index(batchIndex);
    payload.set_batch_id(batchId);
    for (const MigrationAccount &fields : accounts) {
        Proto::Account *account = payload.add_accounts();
        // The message carries the raw key, not Base32 text: 10 bytes are 80 bits, so the reader
        // has to turn them into 16 Base32 characters.
        account->set_secret(kKeyBytes);
        account->set_name(fields.name);
        account->set_issuer(fields.issuer);
        account->set_algorithm(Proto::Algorithm(fields.algorithm));
        account->set_digits(Proto::DIGIT_COUNT_SIX);
        account->set_type(Proto::OtpType(fields.type));
        account->set_counter(fields.counter);
    }
    std::string bytes;
    payload.SerializeToString(&bytes);
    // Base64 may contain "+", "/" and "=", which have meanings of their own in a URL.
    // Percent-encoding turns them into %2B, %2F and %3D, so the payload survives being read as a
    // query value.
    return "otpauth-migration://offline?data="
        + QUrl::toPercentEncoding(QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64()));
}

// The parameters part of a describe line for a plain account: type, algorithm, digits, period,
// counter. Refused entries are expected to show it too, even where the file gave other values, so
// it also stands for untouched defaults.
const QString kTotp = u"totp SHA1 6 30 0"_s;

} // namespace

// Qt Test finds these private slots through the meta-object and pairs them by name, so renaming a
// test means renaming its _data slot as well.
class TestTransferRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEachFormat_data();
    void readsEachFormat();
    void refusesWholeFiles_data();
    void refusesWholeFiles();
    void recognisesEncryptedFiles_data();
    void recognisesEncryptedFiles();
    void keepsTheAppsOwnCsv_data();
    void keepsTheAppsOwnCsv();
    void refusesFilesOverTheSizeLimit();
};

// Each row holds a complete file, the format it must be recognised as, and one describe line for
// each expected entry. Entries refused one by one are listed as well, with an empty secret and a
// reason; logins without a second factor must leave no line at all.
void TestTransferRead::readsEachFormat_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QStringList>("entries");

    // The first record runs over a line break inside quotes, so splitting the text at newlines
    // before handling quotes would break it. Mail has an empty TOTP cell and yields nothing, which
    // leaves two entries from three records.
    QTest::newRow("keepassxc csv: quoted cells, a note over two lines, a login without 2FA")
        << QByteArray(R"("Group","Title","Username","Password","URL","Notes","TOTP","Icon","Last Modified","Created"
"Root","Example, Inc","alice@example.com","pw","https://example.com","line one
line two, ""quoted""","otpauth://totp/Example%2C%20Inc:alice@example.com?secret=JBSWY3DPEHPK3PXP&period=30&digits=6&issuer=Example%2C%20Inc","0","2024-01-01T00:00:00Z","2024-01-01T00:00:00Z"
"Root","Mail","bob","pw2","","","","0","",""
"Root","Bank","carol","pw3","","","otpauth://totp/Bank:carol?secret=GEZDGNBVGY3TQOJQ&digits=8&algorithm=SHA256","0","",""
)")
        << Format::Csv
        << QStringList{u"Example, Inc|alice@example.com|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"Bank|carol|GEZDGNBVGY3TQOJQ|totp|totp SHA256 8 30 0|"_s};

    // The spaced lower-case secret must come out joined and in upper case. An empty login_totp
    // (Wiki) is passed over silently, but an unreadable one (Broken) stays as an entry with its
    // reason, so the user can be told about it.
    QTest::newRow("bitwarden password manager csv: bare secret, steam key, bad secret")
        << QByteArray("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\r\n"
                      ",,login,Forum,,,0,https://forum.example,dave,pw,jbsw y3dp ehpk 3pxp\r\n"
                      ",,login,Games,,,0,https://store.example,erin,pw,steam://STEAMKEY234567AB\r\n"
                      "Work,1,login,Wiki,,,0,,frank,pw,\r\n"
                      ",,login,Broken,,,0,,gina,pw,not-a-secret!\r\n")
        << Format::Csv
        << QStringList{u"Forum|dave|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"Games|erin|STEAMKEY234567AB|steam|steam SHA1 5 30 0|"_s,
                       u"Broken|gina||totp|"_s + kTotp + u"|Invalid secret"_s};

    // The unquoted comma in "Acme, Inc" splits the name, which moves the link from the sixth cell
    // to the seventh. Header positions therefore cannot be relied on here, yet the entry must
    // still get the full name, which the link's issuer also carries.
    QTest::newRow("bitwarden authenticator csv: 9 cells under 6 names, a comma in a name")
        << QByteArray("folder,favorite,type,name,login_uri,login_totp\n"
                      ",,1,Example,,otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example&algorithm=SHA1&digits=6&period=30,Example,30,6\n"
                      ",,1,Acme, Inc,,otpauth://totp/Acme%2C%20Inc:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Acme%2C%20Inc&period=60,Acme, Inc,60,6\n")
        << Format::Csv
        << QStringList{u"Example|alice|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"Acme, Inc|bob|GEZDGNBVGY3TQOJQ|totp|totp SHA1 6 60 0|"_s};

    // The note's quoted comma must not shift its cells; its totp cell is empty, so only Shop is
    // expected.
    QTest::newRow("lastpass csv: bare secret, a secure note without one")
        << QByteArray("url,username,password,totp,extra,name,grouping,fav\n"
                      "https://shop.example,hank,pw,MFRGGZDFMZTWQ2LK,,Shop,,0\n"
                      "http://sn,,,,\"a note, with a comma\",Secure note,,0\n")
        << Format::Csv << QStringList{u"Shop|hank|MFRGGZDFMZTWQ2LK|totp|"_s + kTotp + u"|"_s};

    QTest::newRow("1password csv")
        << QByteArray("Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\n"
                      "Cloud,https://cloud.example,ivy,pw,otpauth://totp/Cloud:ivy?secret=JBFHX9CSUMMI2IFV&issuer=Cloud,false,false,,\n")
        << Format::Csv << QStringList{u"Cloud|ivy|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s};

    // The link's label has no issuer in front, so it becomes the account and the service comes
    // from the name column.
    QTest::newRow("proton csv: a link without issuer takes the row's name")
        << QByteArray("type,name,url,email,username,password,note,totp,createTime,modifyTime,vault\n"
                      "login,Git,https://git.example,jack@example.com,,pw,,otpauth://totp/jack%40example.com?secret=JBFHX9CSUMMI2IFV,1700000000,1700000000,Personal\n")
        << Format::Csv << QStringList{u"Git|jack@example.com|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s};

    // The key is a bare secret under otpSecret, where the row before has a link under OTPAuth:
    // neither the column name nor the form of its value is common to these exports.
    QTest::newRow("dashlane csv")
        << QByteArray("username,username2,username3,title,password,note,url,category,otpSecret\n"
                      "kim,,,Chat,pw,,https://chat.example,,JBFHX9CSUMMI2IFV\n")
        << Format::Csv << QStringList{u"Chat|kim|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s};

    // An opening brace alone must not select JSON. There is no header either, so the secret in the
    // second cell has to be found by its shape.
    QTest::newRow("csv whose first cell has braces is not taken for json")
        << QByteArray("{Team} Chat,JBFHX9CSUMMI2IFV,lee@example.com\n")
        << Format::Csv << QStringList{u"{Team} Chat|lee@example.com|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s};

    // Blank lines and leading spaces are ignored. The steam link names no digits, yet 5 are
    // expected. A refused link keeps its decoded names, so "No%20Key" shows as "No Key", and does
    // not stop the other links from being read.
    QTest::newRow("link list: hotp counter, steam shape, refused links")
        << QByteArray("otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example\n"
                      "\n"
                      "  otpauth://hotp/Bank:bob?secret=GEZDGNBVGY3TQOJQ&counter=7&digits=8\n"
                      "otpauth://steam/Steam:carol?secret=STEAMKEY234567AB&issuer=Steam\n"
                      "otpauth://totp/Old:dan?secret=JBFHX9CSUMMI2IFV&algorithm=MD5\n"
                      "otpauth://totp/No%20Key:erin?issuer=NoKey\n")
        << Format::LinkList
        << QStringList{u"Example|alice|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"Bank|bob|GEZDGNBVGY3TQOJQ|hotp|hotp SHA1 8 30 7|"_s,
                       u"Steam|carol|STEAMKEY234567AB|steam|steam SHA1 5 30 0|"_s,
                       u"Old|dan||totp|"_s + kTotp + u"|Bad link: Unsupported algorithm: MD5."_s,
                       u"No Key|erin||totp|"_s + kTotp + u"|Bad link: The link has no secret."_s};

    // The three mark bytes stand before the scheme, so they have to be dropped before the link can
    // be recognised. The last escape ends at the "o" because that is no hex digit; text starting
    // with a to f would be swallowed by it.
    QTest::newRow("link list after a byte-order mark")
        << QByteArray("\xEF\xBB\xBFotpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV\r\n") << Format::LinkList
        << QStringList{u"Example|alice|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s};

    QTest::newRow("link list: comma-separated, a raw comma inside a label kept")
        << QByteArray("otpauth://totp/A%2C%20B:x?secret=JBFHX9CSUMMI2IFV&issuer=A%2C%20B, "
                      "otpauth://totp/Raw,Comma:y?secret=GEZDGNBVGY3TQOJQ,otpauth://totp/z?secret=MFRGGZDFMZTWQ2LK")
        << Format::LinkList
        << QStringList{u"A, B|x|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"Raw,Comma|y|GEZDGNBVGY3TQOJQ|totp|"_s + kTotp + u"|"_s,
                       u"z|-|MFRGGZDFMZTWQ2LK|totp|"_s + kTotp + u"|"_s};

    // The lines have the syntax of a link list but must be reported as EntePlain; codeDisplay is
    // the parameter that the link-list rows lack. The lower-case sha1 must be accepted too.
    QTest::newRow("ente plain: codeDisplay ignored")
        << QByteArray("otpauth://totp/Shop:dan?secret=JBFHX9CSUMMI2IFV&issuer=Shop&algorithm=sha1&digits=6&period=30"
                      "&codeDisplay=%7B%22pinned%22%3Afalse%2C%22trashed%22%3Afalse%2C%22tags%22%3A%5B%5D%7D\n"
                      "otpauth://hotp/Key:eve?secret=GEZDGNBVGY3TQOJQ&issuer=Key&counter=3&codeDisplay=%7B%7D\n")
        << Format::EntePlain
        << QStringList{u"Shop|dan|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"Key|eve|GEZDGNBVGY3TQOJQ|hotp|hotp SHA1 6 30 3|"_s};

    // Entries are judged one by one, so four refusals leave the other three usable. Yandex gives
    // SHA256 and 8 digits, but its line shows the defaults because a refused entry does not take
    // over its parameters. With an empty issuer, gina moves into the service place and the account
    // is unset.
    QTest::newRow("aegis plain: every kind, md5, a bad secret")
        << QByteArray(R"({"version":1,"header":{"slots":null,"params":null},"db":{"version":3,"groups":[],"entries":[
 {"type":"totp","uuid":"1","name":"alice","issuer":"Example","note":"","favorite":false,
  "info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA512","digits":7,"period":20}},
 {"type":"hotp","uuid":"2","name":"bob","issuer":"Bank","info":{"secret":"GEZDGNBVGY3TQOJQ","algo":"SHA1","digits":6,"counter":42}},
 {"type":"steam","uuid":"3","name":"carol","issuer":"Steam","info":{"secret":"STEAMKEY234567AB","algo":"SHA1","digits":5,"period":30}},
 {"type":"motp","uuid":"4","name":"dan","issuer":"Old","info":{"secret":"e370652d30ac85c5","algo":"MD5","digits":6,"period":10,"pin":"1234"}},
 {"type":"yandex","uuid":"5","name":"erin","issuer":"Ya","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"SHA256","digits":8,"period":30,"pin":"5678"}},
 {"type":"totp","uuid":"6","name":"frank","issuer":"Hash","info":{"secret":"JBFHX9CSUMMI2IFV","algo":"MD5","digits":6,"period":30}},
 {"type":"totp","uuid":"7","name":"gina","issuer":"","info":{"secret":"not base32!","algo":"SHA1","digits":6,"period":30}}
]}})")
        << Format::AegisPlain
        << QStringList{u"Example|alice|JBFHX9CSUMMI2IFV|totp|totp SHA512 7 20 0|"_s,
                       u"Bank|bob|GEZDGNBVGY3TQOJQ|hotp|hotp SHA1 6 30 42|"_s,
                       u"Steam|carol|STEAMKEY234567AB|steam|steam SHA1 5 30 0|"_s,
                       u"Old|dan||motp|"_s + kTotp + u"|Unsupported type: mOTP"_s,
                       u"Ya|erin||yandex|"_s + kTotp + u"|Unsupported type: Yandex"_s,
                       u"Hash|frank||totp|"_s + kTotp + u"|Unsupported algorithm: MD5"_s,
                       u"gina|-||totp|"_s + kTotp + u"|Invalid secret"_s};

    // No key is longer than 1,024 characters: a longer secret is refused in every format.
    const QByteArray longest(1024, 'A');
    // The second secret gets one more "A" after the shared 1,024. That length also leaves one
    // character beyond the groups of eight, which Base32 does not allow, so the row pins that the
    // length is the reason given.
    QTest::newRow("aegis plain: secrets of 1,024 and 1,025 characters")
        << QByteArray(R"({"version":1,"header":{"slots":null,"params":null},"db":{"version":3,"entries":[
 {"type":"totp","uuid":"1","name":"alice","issuer":"Long","info":{"secret":")" + longest + R"(","algo":"SHA1","digits":6,"period":30}},
 {"type":"totp","uuid":"2","name":"bob","issuer":"Longer","info":{"secret":")" + longest + R"(A","algo":"SHA1","digits":6,"period":30}}
]}})")
        << Format::AegisPlain
        << QStringList{u"Long|alice|"_s + QString::fromLatin1(longest) + u"|totp|"_s + kTotp + u"|"_s,
                       u"Longer|bob||totp|"_s + kTotp + u"|Secret longer than 1,024 characters"_s};
    // The same limit reached through a link, where the reason has the "Bad link:" prefix and the
    // link's own wording.
    QTest::newRow("link list: a secret of 1,025 characters")
        << QByteArray("otpauth://totp/Long:carol?secret=") + longest + "A\n"
        << Format::LinkList
        << QStringList{u"Long|carol||totp|"_s + kTotp + u"|Bad link: The secret is longer than 1,024 characters."_s};

    // The secret comes from the service object, not from the link, which holds only a placeholder.
    // The name wins over the issuer, which is used when the name is empty (Fallback), and a
    // missing tokenType counts as TOTP. The type column keeps the file's upper case, while the
    // parsed type prints in lower case.
    QTest::newRow("2fas v4 plain: TOTP, HOTP, STEAM, issuer fallback, digits as text")
        << QByteArray(R"({"schemaVersion":4,"appVersionCode":5000000,"appOrigin":"android","groups":[],"services":[
 {"name":"Example","secret":"JBFHX9CSUMMI2IFV","updatedAt":1,"otp":{"link":"otpauth://totp/Example:alice?secret=[hidden]","account":"alice","issuer":"Example","digits":8,"period":60,"algorithm":"SHA256","tokenType":"TOTP"}},
 {"name":"Bank","secret":"GEZDGNBVGY3TQOJQ","otp":{"account":"bob","digits":"6","counter":5,"algorithm":"SHA1","tokenType":"HOTP"}},
 {"name":"Steam","secret":"STEAMKEY234567AB","otp":{"account":"carol","digits":5,"period":30,"tokenType":"STEAM"}},
 {"name":"","secret":"MFRGGZDFMZTWQ2LK","otp":{"account":"dan","issuer":"Fallback"}},
 {"name":"Odd","secret":"MFRGGZDFMZTWQ2LK","otp":{"account":"erin","tokenType":"PUSH"}}
]})")
        << Format::TwoFasPlain
        << QStringList{u"Example|alice|JBFHX9CSUMMI2IFV|TOTP|totp SHA256 8 60 0|"_s,
                       u"Bank|bob|GEZDGNBVGY3TQOJQ|HOTP|hotp SHA1 6 30 5|"_s,
                       u"Steam|carol|STEAMKEY234567AB|STEAM|steam SHA1 5 30 0|"_s,
                       u"Fallback|dan|MFRGGZDFMZTWQ2LK|TOTP|"_s + kTotp + u"|"_s,
                       u"Odd|erin||PUSH|"_s + kTotp + u"|Unsupported type: PUSH"_s};

    // The item's name gives the service and the link's label the account, so the bare steam key
    // has no account. Items c and d have no totp and are passed over. The digits 1, 8 and 9 are
    // outside the Base32 alphabet, hence the last refusal.
    QTest::newRow("bitwarden authenticator json: link, steam key, items without a totp")
        << QByteArray(R"({"encrypted":false,"items":[
 {"id":"a","name":"Example","folderId":null,"organizationId":null,"collectionIds":null,"notes":null,"type":1,
  "login":{"totp":"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&period=45"},"favorite":false},
 {"id":"b","name":"Games","type":1,"login":{"totp":"steam://STEAMKEY234567AB"},"favorite":false},
 {"id":"c","name":"Note","type":2,"notes":"no login"},
 {"id":"d","name":"Plain","type":1,"login":{"username":"x","password":"y"}},
 {"id":"e","name":"Broken","type":1,"login":{"totp":"otpauth://totp/x?secret=189"}}
]})")
        << Format::BitwardenJson
        << QStringList{u"Example|alice|JBFHX9CSUMMI2IFV|totp|totp SHA1 6 45 0|"_s,
                       u"Games|-|STEAMKEY234567AB|steam|steam SHA1 5 30 0|"_s,
                       u"Broken|x||totp|"_s + kTotp + u"|Bad link: The secret is not valid Base32."_s};

    // Index 1 is written before index 0, but the accounts must come out in index order: Example
    // and Bank, then Mail and dan. An empty issuer is taken from the name, so "Example:alice"
    // splits in two. The refused MD5 account shows only its name, in the service place, with no
    // issuer or type.
    QTest::newRow("migration: two parts out of order, hotp counter, md5 refused")
        << migrationLink({{"carol", "Mail"}, {"dan", "Old", Proto::OTP_TYPE_TOTP, Proto::ALGORITHM_MD5}}, 2, 1, 77)
                + "\n"
                + migrationLink({{"Example:alice", ""}, {"bob", "Bank", Proto::OTP_TYPE_HOTP, Proto::ALGORITHM_SHA1, 9}},
                                2, 0, 77)
                + "\n"
        << Format::Migration
        << QStringList{u"Example|alice|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"Bank|bob|JBFHX9CSUMMI2IFV|hotp|hotp SHA1 6 30 9|"_s,
                       u"Mail|carol|JBFHX9CSUMMI2IFV|totp|"_s + kTotp + u"|"_s,
                       u"dan|-|||"_s + kTotp + u"|Unsupported algorithm: MD5"_s};
}

void TestTransferRead::readsEachFormat()
{
    QFETCH(QByteArray, content);
    QFETCH(Format, format);
    QFETCH(QStringList, entries);

    const TransferFile file = TransferReader::read(content);
    // Compared first because a failed QCOMPARE leaves the function: a refused file then shows its
    // message instead of a list difference.
    QCOMPARE(file.error, QString());
    QCOMPARE(file.format, format);
    QCOMPARE(describe(file.entries), entries);
    // Refusal code and reason text must agree on every entry: accepted ones have no reason and
    // refused ones have one.
    for (const TransferEntry &entry : file.entries)
        QCOMPARE(entry.refusal == TransferEntry::Refusal::None, entry.reason.isEmpty());
}

// Rows for files refused as a whole. The format is checked too: it stays Unknown when the content
// could not be identified, and is set when the file was recognised before the failure.
void TestTransferRead::refusesWholeFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("error");

    // Used for content that is blank, cut off or broken; the next message is for content that is
    // readable but matches no known export.
    const QString damaged = u"This file is damaged or incomplete."_s;
    const QString unknown = u"This file is not an export this app can read."_s;

    QTest::newRow("empty") << QByteArray() << Format::Unknown << damaged;
    QTest::newRow("only blanks") << QByteArray(" \n\t\n") << Format::Unknown << damaged;
    // The text breaks off inside a string, so it does not parse and the aegis keys in it do not
    // count: the format stays Unknown. In the next row the JSON is complete, so the format is
    // known and only db is at fault.
    QTest::newRow("truncated aegis json")
        << QByteArray(R"({"version":1,"header":{"slots":null,"params":null},"db":{"version":3,"entries":[{"type":"to)")
        << Format::Unknown << damaged;
    QTest::newRow("aegis whose db is neither object nor text")
        << QByteArray(R"({"version":1,"header":{},"db":42})") << Format::AegisPlain << damaged;
    // Read as CSV, these lines would offer two strings with the shape of secrets, so a leading
    // bracket has to rule out that path even when the JSON is broken.
    QTest::newRow("truncated json array of secrets, not read as csv")
        << QByteArray("[\"JBFHX9CSUMMI2IFV\",\n\"GEZDGNBVGY3TQOJQ\",") << Format::Unknown << damaged;
    QTest::newRow("json array") << QByteArray(R"([{"type":"totp","secret":"JBSWY3DPEHPK3PXP"}])") << Format::Unknown
                                << unknown;
    QTest::newRow("json object of another program") << QByteArray(R"({"accounts":[]})") << Format::Unknown << unknown;
    QTest::newRow("prose") << QByteArray("Dear diary,\ntoday nothing happened.\n") << Format::Unknown << unknown;
    // With 100,001 rows below the header the limit is passed whether or not the header counts.
    // Their totp cells are empty, so it is rows that are counted, not accounts. At about 300 KB
    // the file stays far below the size limit.
    QTest::newRow("export csv over the row limit")
        << QByteArray("name,totp\n") + QByteArray("a,\n").repeated(100'001) << Format::Csv
        << u"This CSV file has more than 100,000 rows."_s;
    // The one service has a usable secret, but a newer schemaVersion must refuse the whole file
    // instead of reading what it can.
    QTest::newRow("2fas from a newer version")
        << QByteArray(R"({"schemaVersion":5,"services":[{"name":"X","secret":"JBSWY3DPEHPK3PXP"}]})")
        << Format::TwoFasPlain
        << u"This 2FAS backup was made by a newer version of that app (format 5); this app reads format 4 and older."_s;
    // Only index 0 is present, so parts 2 and 3 are named. The account in the part that did arrive
    // must not be returned.
    QTest::newRow("migration missing two of three parts")
        << migrationLink({{"alice", "Example"}}, 3, 0, 5) << Format::Migration
        << u"This transfer export is missing parts 2, 3 of 3."_s;
    QTest::newRow("migration missing its first part")
        << migrationLink({{"alice", "Example"}}, 2, 1, 5) << Format::Migration
        << u"This transfer export is missing part 1 of 2."_s;
    // The claimed count must be refused for itself, before a list of 999,999 missing parts is
    // worked out.
    QTest::newRow("migration claiming 1,000,000 parts")
        << migrationLink({{"alice", "Example"}}, 1'000'000, 0, 5) << Format::Migration
        << u"The transfer link claims 1000000 parts; an export has at most 1,000."_s;
    // 1,000 parts is still allowed, so this reaches the missing-parts message. Of the 999 missing,
    // 2 to 11 are the ten listed, which leaves 989.
    QTest::newRow("migration missing 999 of 1,000 parts")
        << migrationLink({{"alice", "Example"}}, 1000, 0, 5) << Format::Migration
        << u"This transfer export is missing parts 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 989 more of 1000."_s;
    QTest::newRow("migration link without data")
        << QByteArray("otpauth-migration://offline\n") << Format::Migration << u"The transfer link has no data."_s;
}

void TestTransferRead::refusesWholeFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(Format, format);
    QFETCH(QString, error);

    const TransferFile file = TransferReader::read(content);
    QCOMPARE(file.format, format);
    QCOMPARE(file.error, error);
    // A refused file must bring no entries, so a caller cannot import part of it by accident.
    if (!error.isEmpty())
        QCOMPARE(file.entries.size(), 0);
}

// No password is involved: the layout alone must tell these from the plain variants. Aegis has
// filled slots and a text db where the plain file has null and an object; 2FAS has
// servicesEncrypted beside an empty services list.
void TestTransferRead::recognisesEncryptedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Format>("format");

    QTest::newRow("aegis") << QByteArray(R"({"version":1,"header":{"slots":[{"type":1,"uuid":"u","key":"00",
        "key_params":{"nonce":"00","tag":"00"},"n":32768,"r":8,"p":1,"salt":"00"}],
        "params":{"nonce":"000000000000000000000000","tag":"00000000000000000000000000000000"}},"db":"AAAA"})")
                           << Format::AegisEncrypted;
    QTest::newRow("2fas") << QByteArray(R"({"schemaVersion":4,"services":[],"groups":[],
        "servicesEncrypted":"QUJD:REVG:R0hJ","reference":"SktM:TU5P:UFFS"})")
                          << Format::TwoFasEncrypted;
    QTest::newRow("ente") << QByteArray(R"({"version":1,"kdfParams":{"memLimit":1073741824,"opsLimit":4,"salt":"c2FsdA=="},
        "encryptedData":"ZGF0YQ==","encryptionNonce":"bm9uY2U="})")
                          << Format::EnteEncrypted;
}

// Being encrypted is a state of its own and not a failure: the error stays empty although there
// are no entries, so callers need isEncrypted() to tell it from a file without accounts.
void TestTransferRead::recognisesEncryptedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(Format, format);

    const TransferFile file = TransferReader::read(content);
    QCOMPARE(file.format, format);
    QVERIFY(file.isEncrypted());
    QCOMPARE(file.entries.size(), 0);
    QCOMPARE(file.error, QString());
}

// There is no column for the expected result, because the test gets it from the app's own CSV
// parser.
void TestTransferRead::keepsTheAppsOwnCsv_data()
{
    QTest::addColumn<QString>("text");

    // The two GitHub rows hold the same secret in different spellings, so they are duplicates only
    // after normalising. What becomes of them, the padding and the bad row is whatever
    // parseCsvChecked decides.
    QTest::newRow("header, quotes, duplicate, padding, bad row")
        << u"Service,Account,Secret\n"
           "GitHub,me@example.com,\"jbsw y3dp ehpk 3pxp\"\n"
           "\"Bank, Online\",,JBFHX9CSUMMI2IFV====\n"
           "GitHub,me@example.com,JBFHX9CSUMMI2IFV\n"
           "Broken,x,not a secret\n"_s;
    QTest::newRow("no header, secret found by shape") << u"Mail,JBFHX9CSUMMI2IFV,x@example.com\nChat,GEZDGNBVGY3TQOJQ\n"_s;
    // The two columns hold different keys, so taking the wrong one shows up in the comparison.
    QTest::newRow("the app's secret column wins over a totp column")
        << u"name,secret,totp\nSite,JBFHX9CSUMMI2IFV,otpauth://totp/Other:x?secret=GEZDGNBVGY3TQOJQ\n"_s;
}

void TestTransferRead::keepsTheAppsOwnCsv()
{
    QFETCH(QString, text);

    // The reference result. A change in parseCsvChecked moves both sides if the reader follows it;
    // the test fails when they drift apart.
    const CsvImport expected = OTPImportService::parseCsvChecked(text);
    const TransferFile file = TransferReader::read(text.toUtf8());
    QCOMPARE(file.format, Format::Csv);
    QCOMPARE(file.error, QString());
    QList<OTPImportEntry> accounts;
    for (const TransferEntry &entry : file.entries)
        accounts.append(entry.account);
    // Two empty lists would compare equal, so this keeps the next check from passing on nothing.
    QVERIFY(!accounts.isEmpty());
    QVERIFY(accounts == expected.entries);
    // The reader reports one number where the parser counts bad secrets and overlong fields
    // separately.
    QCOMPARE(file.skippedRows, expected.invalidSecretRows + expected.longFieldRows);
}

void TestTransferRead::refusesFilesOverTheSizeLimit()
{
    QByteArray content("Service,Secret\nSite,JBFHX9CSUMMI2IFV\n");
    // The 37 bytes of CSV are padded with newlines to 16,777,217 bytes. Blank lines add no
    // accounts, so size is the only thing wrong with the file.
    content.append(QByteArray(16 * 1024 * 1024 + 1 - content.size(), '\n'));   // 16 MiB and a byte
    const TransferFile file = TransferReader::read(content);
    QCOMPARE(file.error, u"This file is larger than 16 MiB."_s);
    QCOMPARE(file.entries.size(), 0);

    // Now exactly 16,777,216 bytes, which must be accepted: the limit itself is allowed. The
    // millions of blank lines must not count towards the 100,000-row limit either.
    content.chop(1);
    QCOMPARE(TransferReader::read(content).entries.size(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestTransferRead)
#include "tst_transferread.moc"
