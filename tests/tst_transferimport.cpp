/*
 * Takes accounts along the whole transfer path and checks what arrives: out of a vault through
 * VaultExport, into file bytes, back through TransferReader, then ImportPreview and
 * importEntries() into a vault. An encrypted file needs one more step, because the reader only
 * recognises it and TransferImport::open() must turn the same bytes and a password into entries.
 * The preview sorts entries into new, duplicate and refused, and the import has to end with the
 * same counts. Each test builds its own CoreFixture where it needs a vault, so the tests share
 * nothing but the password constant and can run in any order.
 */
#include "main/appcore.h"
#include "models/otpaccount.h"
#include "services/otpservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "support/corefixture.h"
#include "support/otpparameterset.h"
#include "transfer/entecrypt.h"
#include "transfer/importpreview.h"
#include "transfer/transferexport.h"
#include "transfer/transferimport.h"
#include "transfer/transferreader.h"
#include "transfer/vaultexport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using Type = OtpParameters::Type;
using Algorithm = OtpParameters::Algorithm;

// The snowman lies outside Latin-1, so sealing and opening must turn the password into bytes the
// same way, without losing characters.
const QString password = u"correct horse ☃"_s;

// The accounts of a vault in a form that compares field by field.
QStringList describe(const QList<OTPImportEntry> &accounts)
{
    QStringList out;
    for (const OTPImportEntry &a : accounts) {
        const OtpParameters &p = a.parameters;
        // The six texts go in with one arg() call. Each later arg() then fills the lowest marker
        // left, so digits, period and counter must stay in this order. A missing label shows as
        // "-", which keeps it distinct from an empty one.
        out << u"%1|%2|%3|%4|%5 %6 %7 %8 %9"_s.arg(a.service, a.accountLabel.value_or(u"-"_s), a.issuer, a.secret,
                                                    OtpParameters::typeName(p.type),
                                                    OtpParameters::algorithmName(p.algorithm))
                   .arg(p.digits)
                   .arg(p.period)
                   .arg(p.counter);
    }
    return out;
}

// Stores `account` sealed for the fixture's user, with `p`.
void store(CoreFixture &fx, const QString &id, const QString &service, const QString &issuer,
           const std::optional<QString> &label, const QString &secret, const OtpParameters &p)
{
    // `id` also serves as an offset in seconds, so it must be a number: "2" puts the account two
    // seconds after the fixture's clock. Different ids give different times, which makes the
    // newest-first order definite.
    OTPAccount account = OTPAccount::withPlainSecret(id, service, secret, issuer, fx.clock.now().addSecs(id.toInt()),
                                                     label, fx.core->vault().sealingUserId());
    // withPlainSecret() is given no OTP parameters, so they have to be set before put(); otherwise
    // the counter of 42 used below would not reach the vault.
    account.parameters = p;
    fx.core->vault().put(account);
}

} // namespace

class TestTransferImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exportsComeBackAsTheSameAccounts_data();
    void exportsComeBackAsTheSameAccounts();
    void wrongPasswordOpensNothing();
    void previewOfAMixedFile();
    void importStoresWhatThePreviewCallsNew();
};

void TestTransferImport::exportsComeBackAsTheSameAccounts_data()
{
    QTest::addColumn<QString>("format");
    // The value picks the branch in the test, and anything other than "links" or "aegis" takes the
    // encrypted one.
    QTest::newRow("otpauth link list") << u"links"_s;
    QTest::newRow("Aegis plain JSON") << u"aegis"_s;
    QTest::newRow("Ente encrypted") << u"ente"_s;
}

// Export from one vault, import into an empty one: the same accounts, the same codes.
void TestTransferImport::exportsComeBackAsTheSameAccounts()
{
    QFETCH(QString, format);
    CoreFixture source;
    // Each account strains a different part of a format: plain defaults, a counter, a non-TOTP
    // type with an unpadded ten-character secret, and an algorithm, digit count and period away
    // from the defaults.
    store(source, u"1"_s, u"GitHub"_s, u"GitHub"_s, u"me@example.com"_s, u"JBFHX9CSUMMI2IFV"_s, OtpParameters());
    store(source, u"2"_s, u"Bank"_s, u"Bank"_s, u"ops"_s, u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s,
          parameters(Type::Hotp, Algorithm::Sha1, 6, 30, 42));
    store(source, u"3"_s, u"Steam"_s, u"Steam"_s, u"gamer"_s, u"MZXW6YTBOI"_s, OtpParameters::steam());
    // The label holds ':' and '+', and the name a space. In an otpauth link ':' also separates
    // issuer from account, so these survive only if the writer escapes them and the reader splits
    // before decoding.
    store(source, u"4"_s, u"Air Canada"_s, u"Air Canada"_s, u"a:b+c"_s, u"GEZDGNBVGY3TQOJQ"_s,
          parameters(Type::Totp, Algorithm::Sha512, 8, 60));
    const VaultExport exported = VaultExport::collect(source.core->vault());
    // Checked first because the later comparison is against `exported`: an account lost while
    // collecting would be absent from both sides and go unnoticed.
    QCOMPARE(exported.unreadable, 0);
    QCOMPARE(exported.accounts.size(), 4);

    TransferFile file;
    if (format == u"links"_s) {
        file = TransferReader::read(TransferExport::linkList(exported.accounts).toUtf8());
    } else if (format == u"aegis"_s) {
        file = TransferReader::read(TransferExport::aegisJson(exported.accounts));
    } else {
        const QByteArray sealed =
            TransferExport::enteEncrypted(exported.accounts, password, EnteCrypt::Limits::interactive());
        file = TransferReader::read(sealed);
        // Reading an encrypted file is no error and gives no entries. open() starts again from the
        // sealed bytes and needs only the format found here.
        QVERIFY(file.isEncrypted());
        QVERIFY(file.entries.isEmpty());
        file = TransferImport::open(sealed, file.format, password);
    }
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));

    CoreFixture target;
    // The empty list stands for the accounts already present, so a duplicate could only come from
    // within the file itself.
    const ImportPreview preview = ImportPreview::build(file, {});
    QCOMPARE(preview.summary(), u"4 new, 0 duplicates, 0 refused"_s);
    QCOMPARE(target.core->accounts().importEntries(preview.accepted, preview.skippedNotes()).importedCount, 4);

    const VaultExport restored = VaultExport::collect(target.core->vault());
    // describe() keeps list order, so this also proves equal length and order, which the loop
    // below relies on when it pairs accounts by index.
    QCOMPARE(describe(restored.accounts), describe(exported.accounts));
    OTPService &a = source.core->otp();
    OTPService &b = target.core->otp();
    for (qsizetype i = 0; i < exported.accounts.size(); ++i) {
        const OTPImportEntry &e = exported.accounts.at(i);
        // Equal codes show that the secrets still decode to the same key. The time-based ones also
        // need both services to work at the same moment.
        QCOMPARE(b.generate(restored.accounts.at(i).secret, restored.accounts.at(i).parameters).text,
                 a.generate(e.secret, e.parameters).text);
    }
}

void TestTransferImport::wrongPasswordOpensNothing()
{
    // The secret is the second value here, whereas store() takes it after the label. The closing
    // braces leave the OTP parameters at their defaults.
    const QList<OTPImportEntry> one{{u"GitHub"_s, u"JBFHX9CSUMMI2IFV"_s, u"GitHub"_s, u"me"_s, {}}};
    const QByteArray sealed = TransferExport::enteEncrypted(one, password, EnteCrypt::Limits::interactive());
    const TransferFile file = TransferImport::open(sealed, TransferFile::Format::EnteEncrypted, u"wrong"_s);
    QCOMPARE(file.error, u"Wrong password."_s);
    QVERIFY(file.entries.isEmpty());
    // Damaged beyond reading: not blamed on the password.
    const TransferFile cut = TransferImport::open(sealed.left(sealed.size() / 2), TransferFile::Format::EnteEncrypted,
                                                  password);
    // The password is the right one this time, so the message can only come from the missing half.
    QCOMPARE(cut.error, u"This file is damaged or incomplete."_s);
}

void TestTransferImport::previewOfAMixedFile()
{
    CoreFixture fx;
    store(fx, u"1"_s, u"GitHub"_s, u"GitHub"_s, u"me@example.com"_s, u"JBFHX9CSUMMI2IFV"_s, OtpParameters());
    const QByteArray links =
        "otpauth://totp/GitLab:me?secret=JBFHX9CSUMMI2IFV&issuer=GitLab\n"
        "otpauth://totp/GITHUB:ME@EXAMPLE.COM?secret=JBFHX9CSUMMI2IFV&issuer=GITHUB\n"   // in the vault
        "otpauth://hotp/Bank:ops?secret=GEZDGNBVGY3TQOJQ&issuer=Bank&counter=3\n"
        "otpauth://totp/GitLab:me?secret=MZXW6YTBOI&issuer=GitLab\n"                    // twice in the file
        "otpauth://totp/Broken:x?issuer=Broken\n"                                       // no secret
        "otpauth://steam/Steam:gamer?secret=MZXW6YTBOI&issuer=Steam\n";
    const TransferFile file = TransferReader::read(links);
    QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
    // Duplicates are looked for in the vault's accounts as well as among the earlier entries of
    // the file.
    const ImportPreview preview = ImportPreview::build(file, fx.core->vault().accountsNewestFirst());

    QStringList table;
    for (const ImportPreviewRow &row : preview.rows)
        table << row.service + u'|' + row.label + u'|' + row.typeName + u'|' + row.outcomeText();
    // Refused entries keep their row, so six links give six rows.
    QCOMPARE(table.size(), 6);
    QCOMPARE(table.at(0), u"GitLab|me|totp|New"_s);
    // The match ignores letter case, while the row shows the spelling found in the file.
    QCOMPARE(table.at(1), u"GITHUB|ME@EXAMPLE.COM|totp|Duplicate"_s);
    QCOMPARE(table.at(2), u"Bank|ops|hotp|New"_s);
    // This link has another secret than the first GitLab link and still counts as a duplicate, so
    // within a file the service and label decide.
    QCOMPARE(table.at(3), u"GitLab|me|totp|Duplicate"_s);
    QVERIFY2(table.at(4).contains(u"|Refused: Bad link: "_s), qPrintable(table.at(4)));
    QCOMPARE(table.at(5), u"Steam|gamer|steam|New"_s);
    QCOMPARE(preview.summary(), u"3 new, 2 duplicates, 1 refused"_s);
    QCOMPARE(preview.newCount, 3);
    // Five is three new plus two duplicates: only the refused entry is left out, and
    // importEntries() has to skip the duplicates itself.
    QCOMPARE(preview.accepted.size(), 5);
}

void TestTransferImport::importStoresWhatThePreviewCallsNew()
{
    CoreFixture fx;
    store(fx, u"1"_s, u"GitHub"_s, u"GitHub"_s, u"me"_s, u"JBFHX9CSUMMI2IFV"_s, OtpParameters());
    const TransferFile file = TransferReader::read(
        "otpauth://totp/GitHub:me?secret=JBFHX9CSUMMI2IFV&issuer=GitHub,"
        "otpauth://hotp/Bank:ops?secret=GEZDGNBVGY3TQOJQ&issuer=Bank&counter=3,"
        "otpauth://totp/Broken:x?issuer=Broken");
    const ImportPreview preview = ImportPreview::build(file, fx.core->vault().accountsNewestFirst());
    // Refused entries are not in `accepted`, so skippedNotes() is what carries them into the
    // result message.
    const _ImportResult result = fx.core->accounts().importEntries(preview.accepted, preview.skippedNotes());
    QCOMPARE(result.importedCount, preview.newCount);
    QCOMPARE(result.message, u"Imported 1 account, skipped 1 duplicate, 1 refused entry."_s);
    // Returns the account by value, so `bank` does not depend on the list being searched.
    const std::optional<OTPAccount> bank = [&]() -> std::optional<OTPAccount> {
        for (const OTPAccount &a : fx.core->vault().accountsNewestFirst())
            if (a.service == u"Bank"_s)
                return a;
        return std::nullopt;
    }();
    // A failed QVERIFY leaves the test function, so the dereferences below are reached only with a
    // value.
    QVERIFY(bank);
    QCOMPARE(bank->parameters.counter, 3);
    QCOMPARE(bank->parameters.type, Type::Hotp);
}

QTEST_GUILESS_MAIN(TestTransferImport)
#include "tst_transferimport.moc"
