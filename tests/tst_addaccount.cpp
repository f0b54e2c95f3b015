/*
 * Tests the controller and the QML view of the page that adds OTP accounts by typing, by an
 * otpauth link, or by QR codes from an image file, the clipboard or the screen. Every test builds
 * a Fixture, a real core over a temporary folder with recording UI fakes, and then a controller on
 * it. It drives setters or a scan flow and reads the outcome back from the vault, the navigator,
 * the messenger and the page's own message line. One link or code fills the form and is stored by
 * Add, while several codes are imported at once and close the page. The fakes are loaded before
 * the flow that reads them starts.
 */
#include "platform/uicontext.h"
#include "models/otpaccount.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "screens/addaccount/addaccountcontroller.h"
#include "services/otpservice.h"
#include "services/vaultaccounts.h"
#include "services/vaultrepository.h"
#include "storage/recordstore.h"
#include "support/corefixture.h"
#include "support/flowwait.h"
#include "support/uifixture.h"
#include "support/cloudsession.h"
#include "support/heldui.h"
#include "support/scriptedui.h"

#include "main/themebridge.h"
#include "migration.pb.h"
#include "models/otpauthuri.h"
#include "scan/screencapture.h"
#include "support/otpparameterset.h"
#include "support/qrimages.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>


// QCOMPARE finds this overload by argument-dependent lookup, so it stands outside the unnamed
// namespace, next to the type it prints. Without it a failed compare of two parameter sets would
// not show their values.
char *toString(const OtpParameters &p)
{
    // QtTest frees the text with delete[], hence qstrdup. The first arg() call fills %1 and %2 in
    // one pass and each later call takes the lowest marker left: digits 6, period 30 and counter 3
    // end as "6 digits 30 s counter 3".
    return qstrdup(QStringLiteral("%1 %2 %3 digits %4 s counter %5")
                       .arg(OtpParameters::typeName(p.type), OtpParameters::algorithmName(p.algorithm))
                       .arg(p.digits)
                       .arg(p.period)
                       .arg(p.counter)
                       .toUtf8()
                       .constData());
}

namespace {

// A column of the current table row, for use inside an expression.
template<class T>
T row(const char *name)
{
    // qData gives an untyped pointer and stops the program when the type id is not that of the
    // column, so T must be exactly the type given to addColumn: a bool column cannot be read as an
    // int.
    return *static_cast<T *>(QTest::qData(name, qMetaTypeId<T>()));
}

// Hands the add page prepared pictures of "the screen", or a refusal.
class FakeScreenCapture final : public ScreenCapture
{
public:
    // Set by the test before the scan starts: `images` with one picture per screen, or `refusal`
    // with the reason why there are none. It is returned by copy, so a second grab gives the same
    // again until the test changes it.
    ScreenShots next;
    int grabs = 0;
    QCoro::Task<ScreenShots> grabScreens() override
    {
        ++grabs;
        co_return next;
    }
};

// One add page over a real vault in a temporary folder.
struct Fixture : UiFixture
{
    // Declared in the fixture because pages are built with it. Tests create the fixture before the
    // page, so the page is destroyed first; that order matters, as a page that goes can still
    // withdraw its message bar through the fixture's messenger.
    FakeScreenCapture screen;

    // The fixture's own clients, which point at a loopback port where nothing answers. They suit
    // tests of a signed-out user; a test that checks uploads or events passes the clients of its
    // own AccountClientSet on a FakeAccountService instead.
    [[nodiscard]] AddAccountClients clients() { return {sync.api, sync.vault, sync.notifications}; }

    // Reads the vault itself and not the page, so a check on it proves what was really stored.
    // Tests that expect several accounts sort by name before they compare.
    [[nodiscard]] QList<OTPAccount> stored() const { return fx.core->vault().accountsNewestFirst(); }

    // Fills the form and presses Add.
    void add(AddAccountController &page, const QString &service, const QString &label, const QString &secret,
             const QString &issuer = {})
    {
        // The setters are the same ones the view uses, so an otpauth link given as any of these
        // values would fill the whole form, and the setters after it would then overwrite their
        // own fields.
        page.setService(service);
        page.setAccountLabel(label);
        page.setIssuer(issuer);
        page.setSecret(secret);
        // Saving is a coroutine. It is waited for here so that callers can check the vault, the
        // navigator and the messenger as soon as add() returns.
        WAIT_FOR_FLOW(page._saveAccount());
    }

    // A separate page that adds one account, as the user would before.
    void preload(const QString &service, const QString &label)
    {
        // This page lives only for the length of the helper, so nothing typed into it reaches the
        // page under test; the two share just the vault and the recording fakes.
        AddAccountController page(ctx, fx.core->accounts(), clients(), screen);
        add(page, service, label, QStringLiteral("JBFHX9CSUMMI2IFV"));
        // A failed compare returns from this helper only, not from the test that called it. The
        // test is marked as failed but runs on, with the pop results not cleared.
        QCOMPARE(navigator.popResults.size(), 1);
        // Clears the record of this page's own closing, so that a test can demand an empty list,
        // or exactly one result, for the page it is about.
        navigator.popResults.clear();
    }
};

// The add page's view over `controller`; any script or binding error of the view
// fails the test that builds it.
struct PageView
{
    // Declared before the view so that it is destroyed after it: the view's engine may use the
    // theme for as long as it lives.
    ThemeBridge theme;
    QQuickView view;

    PageView(Fixture &f, AddAccountController &controller)
        : theme(f.theme)
    {
        // The order in this constructor matters. The theme must be registered and the warning
        // filter set before setSource loads the page, or the page would not find the theme and its
        // load errors would pass unnoticed.
        ThemeBridge::registerForQml(&theme);
        // Turns matching log lines into failures of the running test, since a broken QML binding
        // is otherwise just a warning. "Unable to assign [undefined] to QString" is caught this
        // way.
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("Error|Unable to assign|non-existent|not defined|Cannot |[Ll]oop detected")));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Initial properties are applied while the root object is being created, so they must be
        // set before the source. The page's bindings then see the controller from their first
        // evaluation.
        view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/screens/addaccount/AddAccountPage.qml")));
    }

    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        // Searches the QObject children at all depths and gives null for an unknown name. The root
        // object is null when the page did not load, so tests check that the view's status is
        // Ready before they call this.
        return view.rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
};

// Sixteen Base32 characters of 5 bits each make 80 bits, which is exactly 10 bytes, so the key
// needs no padding. Some tests fetch a table column of the same name, which hides this constant
// inside them.
const QString secret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Names the issuer twice, as label prefix and as parameter, and gives no algorithm, digits or
// period, so it must come out with the default parameters.
const QString kExampleLink =
    QStringLiteral("otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example");
// Differs from the other link in each field a test looks at: another key, a counter-based type
// starting at 3, and an issuer found only in the label prefix. A test can thus tell which of the
// two links was taken.
const QString kWorkLink = QStringLiteral("otpauth://hotp/Work:bob?secret=GEZDGNBVGY3TQOJQ&counter=3");

using QrImages::render;

// Both codes on one white picture, side by side.
QImage renderBoth(const QString &left, const QString &right)
{
    return QrImages::sideBySide(render(left), render(right));
}

QImage blankImage()
{
    QImage image(200, 200, QImage::Format_RGB32);
    // A QImage made from a size has undefined pixels, so it must be filled before it can count as
    // a picture without a code.
    image.fill(Qt::white);
    return image;
}

// One code of a transfer export of `size` codes, with one account named `name`.
QString transferPart(int batchId, int size, int index, const std::string &name)
{
    // The link is built in the order a reader undoes it: message, serialised bytes, Base64,
    // percent-encoding. The index counts from 0 while the page counts parts from 1, so index 1 of
    // size 3 is shown as part 2 of 3.
    cvx::migration::Payload payload;
    payload.set_version(1);
    payload.set_batch_size(size);
    payload.set_batch_index(index);
    // Codes with the same id belong to one export. The page collects those and turns away a code
    // with another id.
    payload.set_batch_id(batchId);
    auto *account = payload.add_accounts();
    // The secret travels as raw bytes, not as Base32 text. Six letters and four bytes above 0x7F
    // make the 10 given as length, and they encode to the 16 characters named at the end of the
    // line.
    account->set_secret(std::string("Hello!\xDE\xAD\xBE\xEF", 10));   // JBSWY3DPEHPK3PXP
    account->set_name(name);
    account->set_issuer("Example");
    // SHA-256 and eight digits are not the defaults, so a test that finds them in the vault knows
    // they came from the export.
    account->set_algorithm(cvx::migration::Payload::ALGORITHM_SHA256);
    account->set_digits(cvx::migration::Payload::DIGIT_COUNT_EIGHT);
    account->set_type(cvx::migration::Payload::OTP_TYPE_TOTP);
    std::string bytes;
    payload.SerializeToString(&bytes);
    // Base64 can contain "+", "/" and "=", which have meanings of their own in a query, so the
    // text is percent-encoded before it is appended.
    return QStringLiteral("otpauth-migration://offline?data=")
        + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64())));
}

// Saves `image` as a PNG in `dir` and gives its path.
QString savedImage(const QTemporaryDir &dir, const QImage &image, const QString &name = QStringLiteral("code.png"))
{
    const QString path = dir.filePath(name);
    // The helper returns a value, so it cannot use QVERIFY, which leaves with a plain return. A
    // picture that cannot be written ends the program instead of letting a later check fail for
    // the wrong reason.
    if (!image.save(path))
        qFatal("cannot save the test image");
    // The path is good for as long as `dir` lives, so the directory must outlast the flow that
    // reads the file.
    return path;
}

} // namespace

// QtTest runs the slots in the order declared here. A slot ending in _data fills a table and is
// not a test itself; the slot of the same name without the ending runs once for each row. Every
// test makes its own fixture, so no test builds on what another one stored.
class TestAddAccount final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void title_data();
    void title();
    void requiredLines_data();
    void requiredLines();
    void requiredLinesClearAsYouType();
    void addedClosesThePageWithTrue();
    void secretWithSpacesIsStoredWithoutThem_data();
    void secretWithSpacesIsStoredWithoutThem();
    void duplicates_data();
    void duplicates();
    void whiteSpaceOnlySecretIsRequired();
    void secretMustGiveCodes_data();
    void secretMustGiveCodes();
    void storeErrorKeepsThePage();
    void formBarGoesWithItsCause_data();
    void formBarGoesWithItsCause();
    void signedInAdditionSyncsAndLogs_data();
    void signedInAdditionSyncsAndLogs();
    void backArrowLeavesWithoutResult();
    void viewFormReachesController();
    void pastedLinkFillsTheForm_data();
    void pastedLinkFillsTheForm();
    void badLinkKeepsTheField_data();
    void badLinkKeepsTheField();
    void advancedSettingsAreStored_data();
    void advancedSettingsAreStored();
    void steamFixesTheShape();
    void imageWithOneCodeFillsTheForm();
    void nothingFound_data();
    void nothingFound();
    void clipboardTextLinkFillsTheForm();
    void twoCodesImportBoth_data();
    void twoCodesImportBoth();
    void transferExportOverSeveralCodes();
    void transferLineStaysShort_data();
    void transferLineStaysShort();
    void signedInImportSyncsAndLogs();
    void droppedImageIsReadWhenShown();
    void handedOverLinks_data();
    void handedOverLinks();
    void viewAdvancedSectionAndPastedLink();
};

// The flag given to the constructor is enough to choose the title; the test starts no scan.
void TestAddAccount::title_data()
{
    QTest::addColumn<bool>("startScanning");
    QTest::addColumn<QString>("title");
    QTest::newRow("by hand") << false << "Add Account";
    QTest::newRow("scanning") << true << "Scan QR Code";
}

void TestAddAccount::title()
{
    QFETCH(bool, startScanning);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen, startScanning);
    QCOMPARE(page.title(), row<QString>("title"));
}

void TestAddAccount::requiredLines_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("serviceError");
    QTest::addColumn<QString>("secretError");
    QTest::newRow("both empty: both lines") << "" << "" << "Required" << "Required";
    // Here `secret` is the constant of the file, as this function fetches no column. In
    // requiredLines() the same name means the value of the row.
    QTest::newRow("service empty") << "" << secret << "Required" << "";
    QTest::newRow("secret of spaces") << "GitHub" << "  \t " << "" << "Required";
}

// One press must report both fields together, not stop at the first empty one. The lines appear
// under the fields: no bar is shown, nothing is stored and the page stays open.
void TestAddAccount::requiredLines()
{
    QFETCH(QString, service);
    QFETCH(QString, secret);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    page.setService(service);
    page.setSecret(secret);
    // Not while typing: only the button validates.
    QVERIFY(page.serviceError().isEmpty());
    QVERIFY(page.secretError().isEmpty());

    WAIT_FOR_FLOW(page._saveAccount());
    QCOMPARE(page.serviceError(), row<QString>("serviceError"));
    QCOMPARE(page.secretError(), row<QString>("secretError"));
    QVERIFY(f.stored().isEmpty());
    QVERIFY(f.navigator.popResults.isEmpty());
    QVERIFY(f.messenger.shown.isEmpty());
}

void TestAddAccount::requiredLinesClearAsYouType()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    WAIT_FOR_FLOW(page._saveAccount());
    QCOMPARE(page.serviceError(), QStringLiteral("Required"));
    QCOMPARE(page.secretError(), QStringLiteral("Required"));

    // Each line goes with the first character of its own field, not the other's.
    page.setService(QStringLiteral("G"));
    QVERIFY(page.serviceError().isEmpty());
    QCOMPARE(page.secretError(), QStringLiteral("Required"));
    page.setSecret(QStringLiteral("   "));   // spaces are still no secret
    QCOMPARE(page.secretError(), QStringLiteral("Required"));
    page.setSecret(secret);
    QVERIFY(page.secretError().isEmpty());

    // Emptying a field again waits for the next press to say so.
    page.setService(QString());
    QVERIFY(page.serviceError().isEmpty());
    WAIT_FOR_FLOW(page._saveAccount());
    QCOMPARE(page.serviceError(), QStringLiteral("Required"));
    // The key typed earlier is still in its field, so filling the service is all that is missing
    // and this press stores the account.
    page.setService(QStringLiteral("GitHub"));
    WAIT_FOR_FLOW(page._saveAccount());
    QCOMPARE(f.stored().size(), 1);
}

void TestAddAccount::addedClosesThePageWithTrue()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // The spaces around each value are there to be removed: the checks below expect the trimmed
    // texts in the vault.
    f.add(page, QStringLiteral("  GitHub "), QStringLiteral(" me@example.com "), secret,
          QStringLiteral("  GitHub Inc. "));

    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    QVERIFY(f.messenger.shown.isEmpty());
    QVERIFY(!page.busy());
    const QList<OTPAccount> stored = f.stored();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].service, QStringLiteral("GitHub"));
    QCOMPARE(stored[0].accountLabel, std::optional<QString>(QStringLiteral("me@example.com")));
    QCOMPARE(stored[0].issuer, std::optional<QString>(QStringLiteral("GitHub Inc.")));
    // The id is the clock's time in milliseconds, written as text. The check relies on the
    // fixture's clock standing still between the add and this line.
    QCOMPARE(stored[0].id, QString::number(f.fx.clock.nowMs()));
}

void TestAddAccount::secretWithSpacesIsStoredWithoutThem_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("spaces and a tab") << QStringLiteral("jbsw y3dp\tehpk 3pxp ");
    QTest::newRow("no-break and narrow no-break spaces") << QStringLiteral("jbsw\u00a0y3dp\u202fehpk 3pxp");
    QTest::newRow("ideographic, em and thin spaces") << QStringLiteral("\u3000jbsw\u2003y3dp\u2009ehpk3pxp");
    QTest::newRow("line and paragraph separators") << QStringLiteral("jbswy3dp\u2028ehpk\u20293pxp\n");
    QTest::newRow("next line and ogham space") << QStringLiteral("jbsw\u0085y3dp\u1680ehpk3pxp");
}

void TestAddAccount::secretWithSpacesIsStoredWithoutThem()
{
    QFETCH(QString, typed);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    f.add(page, QStringLiteral("GitHub"), QString(), typed);

    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    // value(0) gives a default account when the vault is empty, so a failed add shows up as a
    // failed compare and not as an index out of range.
    OTPAccount stored = f.stored().value(0);
    QVERIFY(stored.secret != QStringLiteral("jbakq3syrdoz7pza"));   // sealed, not plain
    // Only the white space is dropped: the key keeps the lower case in which it was typed. It is
    // read through getSecret because the stored field holds the sealed form.
    QCOMPARE(stored.getSecret(QStringLiteral("default_user")), QStringLiteral("jbakq3syrdoz7pza"));
    // A field left empty is stored as no value, not as an empty text.
    QCOMPARE(stored.accountLabel, std::nullopt);
    QCOMPARE(stored.issuer, std::nullopt);
    OTPService &otp = f.fx.core->otp();
    // The lower-case key and the upper-case constant must give the same code, which shows that the
    // letters' case does not change the key.
    QCOMPARE(otp.generateOTP(stored.getSecret(QStringLiteral("default_user"))), otp.generateOTP(secret));
}

void TestAddAccount::duplicates_data()
{
    QTest::addColumn<QString>("existingService");
    QTest::addColumn<QString>("existingLabel");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");   // empty: accepted

    QTest::newRow("case and spaces differ: refused")
        << "github " << "ME@EXAMPLE.COM" << "GitHub" << "me@example.com"
        << "An account for \"GitHub\" and \"me@example.com\" already exists";
    QTest::newRow("typed with surrounding spaces: named trimmed")
        << "GitHub" << "me" << "  GitHub  " << " me " << "An account for \"GitHub\" and \"me\" already exists";
    QTest::newRow("both without label: names only the service")
        << "Dropbox" << "" << "dropbox" << "" << "An account for \"dropbox\" already exists";
    QTest::newRow("another label: accepted") << "GitHub" << "me@example.com" << "GitHub" << "work@example.com"
                                             << "";
    // A missing label is a value of its own in the comparison: "GitHub" without a label and
    // "GitHub" with "me" are two accounts.
    QTest::newRow("label against none: accepted") << "GitHub" << "" << "GitHub" << "me" << "";
}

void TestAddAccount::duplicates()
{
    QFETCH(QString, message);
    Fixture f;
    f.preload(row<QString>("existingService"), row<QString>("existingLabel"));

    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // The key differs from the one preload() stores, so a refusal can rest on service and label
    // alone.
    f.add(page, row<QString>("service"), row<QString>("label"), QStringLiteral("GEZDGNBVGY3TQOJQ"));

    if (message.isEmpty()) {
        QCOMPARE(f.stored().size(), 2);
        QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
        QVERIFY(f.messenger.shown.isEmpty());
        return;
    }
    QCOMPARE(f.stored().size(), 1);
    QVERIFY(f.navigator.popResults.isEmpty());
    QCOMPARE(f.messenger.shown.size(), 1);
    // A duplicate is a warning, while a key that gives no codes is shown as an error.
    QCOMPARE(f.messenger.shown[0].kind, Message::Kind::Warning);
    QCOMPARE(f.messenger.shown[0].text, message);
}

void TestAddAccount::whiteSpaceOnlySecretIsRequired()
{
    // A secret of only white space never reaches the vault's "Invalid secret key"
    // test: the form stops it first.
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    f.add(page, QStringLiteral("GitHub"), QString(), QStringLiteral("\n \u3000"));
    QCOMPARE(page.secretError(), QStringLiteral("Required"));
    QVERIFY(f.messenger.shown.isEmpty());
    QVERIFY(f.stored().isEmpty());
}

void TestAddAccount::secretMustGiveCodes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");   // the red message; empty: stored
    QTest::addColumn<QString>("key");       // stored: the clean key whose codes it gives

    const QString invalid = QStringLiteral("Invalid secret key");
    const QString tooLong = QStringLiteral("Invalid secret key: longer than 1,024 characters");
    // Base32 uses the letters A to Z and the digits 2 to 7, so 1, 8, 9 and 0 are what make this
    // key invalid. The space is dropped before the test and plays no part.
    QTest::newRow("digits outside the alphabet") << "JBSWY3DP 1890" << invalid << QString();
    QTest::newRow("zeros") << "0000" << invalid << QString();
    // One Base32 character carries 5 bits, too few for a single byte of key.
    QTest::newRow("one character") << "J" << invalid << QString();
    QTest::newRow("only padding") << "====" << invalid << QString();
    QTest::newRow("lower case") << "jbakq3syrdoz7pza" << QString() << secret;
    QTest::newRow("groups with spaces") << "JBSW Y3DP EHPK 3PXP" << QString() << secret;
    // Sixteen characters end on a whole byte and need no padding; the extra "=" signs must be
    // accepted all the same.
    QTest::newRow("padding") << "JBFHX9CSUMMI2IFV====" << QString() << secret;
    QTest::newRow("groups with hyphens") << "jbsw-y3dp-ehpk-3pxp" << QString() << secret;
    // Counted without the white space the form drops.
    const QString longest = QStringList(64, secret).join(QString());
    // Each group has 16 key characters and 3 spaces. 64 groups with 63 spaces between them are 64
    // × 19 + 63 = 1,279 typed characters, but 64 × 16 = 1,024 count, which is just within the
    // limit.
    QTest::newRow("1,024 characters in groups")
        << QStringList(64, QStringLiteral("JBSW Y3DP EHPK 3PXP")).join(u' ') << QString() << longest;
    QTest::newRow("1,025 characters") << longest + u'Q' << tooLong << QString();
    // 1 << 20 is 1,048,576 characters. "A" is a valid Base32 letter, so it is the length alone
    // that gets this key refused.
    QTest::newRow("1 MiB") << QString(1 << 20, u'A') << tooLong << QString();
}

void TestAddAccount::secretMustGiveCodes()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);

    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    f.add(page, QStringLiteral("GitHub"), QString(), typed);

    // A refused key leaves all as it was: nothing in the vault, the page still open, and exactly
    // one error bar with the reason.
    if (!refusal.isEmpty()) {
        QVERIFY(f.stored().isEmpty());
        QVERIFY(f.navigator.popResults.isEmpty());
        QCOMPARE(f.messenger.shown.size(), 1);
        QCOMPARE(f.messenger.shown[0].kind, Message::Kind::Error);
        QCOMPARE(f.messenger.shown[0].text, refusal);
        return;
    }
    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    OTPAccount stored = f.stored().value(0);
    // Any spelling gives the clean form's code.
    QFETCH(QString, key);
    OTPService &otp = f.fx.core->otp();
    QCOMPARE(otp.generateOTP(stored.secret), otp.generateOTP(key));
    QVERIFY(otp.generateOTP(stored.secret).size() == 6);
}

void TestAddAccount::formBarGoesWithItsCause_data()
{
    // The refusal: "secret" (a key that is not Base32) or "duplicate" (GitHub with
    // the label alice exists). Then what the user does next, and whether the bar goes.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("goes");

    // The rule behind the table: a bar stays while its cause may still hold. A bad key depends on
    // the secret field alone, a duplicate on service and label, so changing a field that plays no
    // part leaves the bar up.
    QTest::newRow("bad key: the key typed again") << "secret" << "type secret" << true;
    QTest::newRow("bad key: the service renamed") << "secret" << "type service" << false;
    QTest::newRow("bad key: a link fills the form") << "secret" << "paste link" << true;
    QTest::newRow("bad key: Back") << "secret" << "back" << true;
    QTest::newRow("bad key: the page closed by the app") << "secret" << "destroy" << true;
    QTest::newRow("duplicate: the label changed") << "duplicate" << "type label" << true;
    QTest::newRow("duplicate: the service changed") << "duplicate" << "type service" << true;
    QTest::newRow("duplicate: the key typed again") << "duplicate" << "type secret" << false;
    QTest::newRow("duplicate: Back") << "duplicate" << "back" << true;
}

void TestAddAccount::formBarGoesWithItsCause()
{
    QFETCH(QString, refusal);
    QFETCH(QString, then);
    QFETCH(bool, goes);

    Fixture f;
    f.preload(QStringLiteral("GitHub"), QStringLiteral("alice"));
    // Held by pointer so that the test can destroy the page at a chosen moment, as the app does
    // when it closes a page itself.
    auto page = std::make_unique<AddAccountController>(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // The bad key goes with a service that is not in the vault yet, so the key is the only reason
    // for a refusal. The other case repeats the preloaded account with a valid key.
    if (refusal == u"secret")
        f.add(*page, QStringLiteral("GitLab"), QString(), QStringLiteral("0000"));
    else
        f.add(*page, QStringLiteral("GitHub"), QStringLiteral("alice"), secret);
    QCOMPARE(f.messenger.shown.size(), 1);
    // The topic ties a bar to a later withdraw(). It must not be empty, or the page could not name
    // the bar it wants taken back.
    const QString topic = f.messenger.shown.last().topic;
    QVERIFY(!topic.isEmpty());
    QVERIFY(f.messenger.withdrawn.isEmpty());

    if (then == u"type secret")
        page->setSecret(QStringLiteral("GEZDGNBVGY3TQOJQ"));
    else if (then == u"type service")
        page->setService(QStringLiteral("Gitea"));
    else if (then == u"type label")
        page->setAccountLabel(QStringLiteral("bob"));
    else if (then == u"paste link")
        page->setIssuer(kWorkLink);
    else if (then == u"back")
        page->close();
    else
        page.reset();
    // For the row that destroys the page this already checks the destructor; the reset below then
    // works on an empty pointer and does nothing.
    QCOMPARE(f.messenger.withdrawn, goes ? QStringList{topic} : QStringList());
    // A bar that stayed goes with the page; either way it is taken back once.
    page.reset();
    QCOMPARE(f.messenger.withdrawn, QStringList{topic});
}

void TestAddAccount::storeErrorKeepsThePage()
{
    Fixture f;
    // A record the account adapter cannot read makes the vault unreadable.
    f.fx.core->recordStore().openBox(QStringLiteral("otp_accounts_default")).put(BoxKey(QStringLiteral("x")),
                                                                               Value(QStringLiteral("junk")));
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // Must come before the flow that logs. It also makes the warning a requirement: the test fails
    // if no line starting with this text is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Adding an account failed")));
    f.add(page, QStringLiteral("GitHub"), QString(), secret);

    QVERIFY(f.navigator.popResults.isEmpty());
    QVERIFY(f.messenger.shown.isEmpty());
    QVERIFY(!page.busy());
    QCOMPARE(page.service(), QStringLiteral("GitHub"));   // the form is kept for another try
}

void TestAddAccount::backArrowLeavesWithoutResult()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    page.close();
    QCOMPARE(f.navigator.popResults.size(), 1);
    // An invalid result tells the caller that nothing was added here, as opposed to the `true`
    // that follows a stored account.
    QVERIFY(!f.navigator.popResults[0].isValid());
}

void TestAddAccount::viewFormReachesController()
{
    Fixture f;
    AddAccountController controller(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    PageView page(f, controller);
    QCOMPARE(page.view.status(), QQuickView::Ready);
    const auto item = [&page](const char *name) { return page.item(name); };
    QVERIFY(item("serviceField") && item("secretField") && item("addButton"));

    // The error lines are read right after the call, with no waiting in between, so the press must
    // validate before its flow first gives up control.
    QVERIFY(QMetaObject::invokeMethod(item("addButton"), "activate"));
    QCOMPARE(item("serviceField")->property("errorText").toString(), QStringLiteral("Required"));
    QCOMPARE(item("secretField")->property("errorText").toString(), QStringLiteral("Required"));

    // Setting the text stands for typing. The compares further down show that the fields pass
    // their text on to the controller.
    item("serviceField")->setProperty("text", QStringLiteral("GitHub"));
    item("accountLabelField")->setProperty("text", QStringLiteral("me"));
    item("issuerField")->setProperty("text", QStringLiteral("GitHub Inc."));
    item("secretField")->setProperty("text", secret);
    QCOMPARE(controller.service(), QStringLiteral("GitHub"));
    QCOMPARE(controller.accountLabel(), QStringLiteral("me"));
    QCOMPARE(controller.issuer(), QStringLiteral("GitHub Inc."));
    // Enter in the secret field saves.
    QVERIFY(QMetaObject::invokeMethod(item("secretField"), "accepted"));
    // Checked without waiting for the flow, so for a signed-out user storing and closing must both
    // be done by the time the signal call returns.
    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    QCOMPARE(f.stored().size(), 1);
}

void TestAddAccount::signedInAdditionSyncsAndLogs_data()
{
    QTest::addColumn<bool>("syncOn");
    QTest::newRow("sync on: uploaded at once") << true;
    QTest::newRow("sync off: only the event") << false;
}

void TestAddAccount::signedInAdditionSyncsAndLogs()
{
    QFETCH(bool, syncOn);
    Fixture f;
    FakeAccountService service;
    // Declared after the service it talks to, and so destroyed before it. The page comes later
    // still and goes first of the three.
    AccountClientSet cloud(f.fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
    signInOnFake(service, cloud, f.fx, f.auth, syncOn);

    // Takes the clients of the signed-in session in place of f.clients(), which reach no service.
    AddAccountController page(f.ctx, f.fx.core->accounts(), {cloud.api, cloud.vault, cloud.notifications}, f.screen);
    f.add(page, QStringLiteral("GitHub"), QStringLiteral("octo"), secret);
    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});

    // The upload depends on the sync setting, but the event below is expected in both rows:
    // logging an addition does not need sync.
    QCOMPARE(service.user(QStringLiteral("alice"))->hasVault, syncOn);
    const auto events = service.notifications();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().type, QStringLiteral("account_added"));
    QCOMPARE(events.first().eventBody.value("service_name", std::string()), std::string("GitHub"));
    QCOMPARE(events.first().eventBody.value("account_label", std::string()), std::string("octo"));
}

void TestAddAccount::pastedLinkFillsTheForm_data()
{
    using T = OtpParameters::Type;
    using A = OtpParameters::Algorithm;
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("form");   // service, label, issuer, secret
    QTest::addColumn<OtpParameters>("parameters");
    // True in exactly those rows whose parameters differ from the defaults: the section opens by
    // itself when it holds something the user should see.
    QTest::addColumn<bool>("advancedOpen");

    QTest::newRow("issuer parameter, into the service") << "service" << kExampleLink
        << QStringList{"Example", "alice@example.com", "Example", secret} << OtpParameters() << false;
    // Covers several rules at once: white space around the link is ignored, the part of the label
    // before the colon serves as issuer, and the lower-case key is put into upper case.
    QTest::newRow("issuer from the label, into the secret, not the defaults")
        << "secret" << "  otpauth://totp/GitHub:octo?secret=gezdgnbvgy3tqojq&algorithm=SHA256&digits=8&period=60\n"
        << QStringList{"GitHub", "octo", "GitHub", "GEZDGNBVGY3TQOJQ"} << parameters(T::Totp, A::Sha256, 8, 60)
        << true;
    // With neither an issuer parameter nor a colon in the label, the name has to serve twice, as
    // service and as label. The "%40" is decoded to "@".
    QTest::newRow("no issuer: the name is the service, into the label")
        << "label" << "otpauth://totp/bob%40example.com?secret=JBFHX9CSUMMI2IFV"
        << QStringList{"bob@example.com", "bob@example.com", "", secret} << OtpParameters() << false;
    QTest::newRow("counter-based, into the issuer") << "issuer" << kWorkLink
        << QStringList{"Work", "bob", "Work", "GEZDGNBVGY3TQOJQ"} << parameters(T::Hotp, A::Sha1, 6, 30, 3) << true;
    // The scheme is matched without regard to case, and the Steam type brings its own fixed
    // parameters, though the link names none.
    QTest::newRow("steam, upper-case scheme") << "service"
        << "OTPAUTH://steam/Steam:gamer?secret=JBFHX9CSUMMI2IFV&issuer=Steam"
        << QStringList{"Steam", "gamer", "Steam", secret} << OtpParameters::steam() << true;
}

void TestAddAccount::pastedLinkFillsTheForm()
{
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QStringList, form);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // Puts something in the form that the link must replace. The spy is created after this line,
    // so it counts the signals of the paste alone.
    page.setService(QStringLiteral("Typed before"));
    QSignalSpy serviceShown(&page, &AddAccountController::serviceChanged);
    // Maps the name in the table to the setter. value() gives a null member pointer for an unknown
    // name, which must not be called, so a new row has to use one of these four names.
    const QHash<QString, void (AddAccountController::*)(const QString &)> setters{
        {QStringLiteral("service"), &AddAccountController::setService},
        {QStringLiteral("label"), &AddAccountController::setAccountLabel},
        {QStringLiteral("issuer"), &AddAccountController::setIssuer},
        {QStringLiteral("secret"), &AddAccountController::setSecret}};
    (page.*setters.value(field))(pasted);

    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro. The same is done wherever a list is compared.
    QCOMPARE((QStringList{page.service(), page.accountLabel(), page.issuer(), page.secret()}), form);
    QCOMPARE(page.parameters(), row<OtpParameters>("parameters"));
    QCOMPARE(page.advancedOpen(), row<bool>("advancedOpen"));
    QVERIFY(page.intakeMessage().isEmpty());
    QVERIFY(!serviceShown.isEmpty());

    // What was filled in is what Add stores.
    WAIT_FOR_FLOW(page._saveAccount());
    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    QCOMPARE(f.stored().value(0).parameters, row<OtpParameters>("parameters"));
}

void TestAddAccount::badLinkKeepsTheField_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::newRow("no secret") << "otpauth://totp/Example:alice?issuer=Example";
    QTest::newRow("unknown type") << "otpauth://motp/Example:alice?secret=JBFHX9CSUMMI2IFV";
    QTest::newRow("digits out of range") << "otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&digits=12";
    QTest::newRow("a transfer link without data") << "otpauth-migration://offline";
}

void TestAddAccount::badLinkKeepsTheField()
{
    QFETCH(QString, pasted);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    page.setService(QStringLiteral("GitHub"));
    page.setSecret(QStringLiteral("ABCD"));
    QSignalSpy secretShown(&page, &AddAccountController::secretChanged);
    page.setSecret(pasted);

    QCOMPARE(page.secret(), QStringLiteral("ABCD"));
    QCOMPARE(page.service(), QStringLiteral("GitHub"));
    // The stored value does not change, yet the signal must come: the text field already shows the
    // pasted link and returns to the old value only when told to read it again.
    QCOMPARE(secretShown.size(), 1);   // the view shows "ABCD" again
    QVERIFY(page.intakeMessageIsError());
    // The expected text comes from the parsers themselves, so their wording can change without
    // touching this test. The two parsers return different variants, so the refusal of the
    // transfer parser is wrapped to give both branches one type.
    const auto parsed = pasted.startsWith(QStringLiteral("otpauth-migration"))
        ? std::variant<OtpAuthLink, QString>(std::get<QString>(MigrationPayload::parse(pasted)))
        : OtpAuthUri::parse(pasted);
    QCOMPARE(page.intakeMessage(), std::get<QString>(parsed));
    QVERIFY(f.stored().isEmpty());
}

void TestAddAccount::advancedSettingsAreStored_data()
{
    using T = OtpParameters::Type;
    using A = OtpParameters::Algorithm;
    // Type and algorithm are given as positions in the page's lists: 0 TOTP, 1 HOTP and 2 Steam; 0
    // SHA-1, 1 SHA-256 and 2 SHA-512.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("counter");
    QTest::addColumn<OtpParameters>("stored");

    QTest::newRow("HOTP from counter 7") << 1 << 0 << 6 << 30 << 7 << parameters(T::Hotp, A::Sha1, 6, 30, 7);
    QTest::newRow("SHA-256, 8 digits, 60 s") << 0 << 1 << 8 << 60 << 0 << parameters(T::Totp, A::Sha256, 8, 60);
    // Steam's shape wins over whatever else was chosen.
    QTest::newRow("Steam ignores SHA-512 and 8 digits") << 2 << 2 << 8 << 60 << 0 << OtpParameters::steam();
}

void TestAddAccount::advancedSettingsAreStored()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    QVERIFY(!page.advancedOpen());
    page.toggleAdvanced();
    QVERIFY(page.advancedOpen());
    // The type is set first and the rest after it, so in the Steam row digits and period arrive
    // when the type is already Steam and still must not reach the vault.
    page.setTypeIndex(row<int>("type"));
    page.setAlgorithmIndex(row<int>("algorithm"));
    page.setDigits(row<int>("digits"));
    page.setPeriod(row<int>("period"));
    page.setCounter(row<int>("counter"));
    f.add(page, QStringLiteral("GitHub"), QStringLiteral("octo"), secret);

    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    QCOMPARE(f.stored().value(0).parameters, row<OtpParameters>("stored"));
}

void TestAddAccount::steamFixesTheShape()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // Eight digits are chosen first so that switching to Steam has something to override.
    page.setDigits(8);
    page.setTypeIndex(2);
    QCOMPARE(page.parameters(), OtpParameters::steam());
    QVERIFY(!page.shapeEditable());
    QVERIFY(!page.periodEditable());
    QVERIFY(!page.counterEditable());
    // Back to TOTP: five characters are no digit count, so the default returns.
    page.setTypeIndex(0);
    // The eight digits chosen before Steam do not come back either: the whole set equals the
    // defaults.
    QCOMPARE(page.parameters(), OtpParameters());
    page.setTypeIndex(1);
    QVERIFY(page.counterEditable() && !page.periodEditable());
    // A counter set for HOTP does not follow the account into Steam.
    page.setCounter(4);
    page.setTypeIndex(2);
    QCOMPARE(page.parameters(), OtpParameters::steam());
}

void TestAddAccount::imageWithOneCodeFillsTheForm()
{
    Fixture f;
    QTemporaryDir dir;
    // Queued before the scan, because the fake picker answers at once and an empty queue means
    // that nothing was chosen. A pick that the flow never takes fails the test when the fixture
    // goes.
    f.files.answers.enqueue(savedImage(dir, render(kWorkLink)));
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    WAIT_FOR_FLOW(page._scanImageFile());

    QCOMPARE(f.files.requests.size(), 1);
    QVERIFY(f.files.requests[0].nameFilters.value(0).contains(QStringLiteral("*.png")));
    QCOMPARE((QStringList{page.service(), page.accountLabel(), page.issuer(), page.secret()}),
             (QStringList{"Work", "bob", "Work", "GEZDGNBVGY3TQOJQ"}));
    QCOMPARE(page.counter(), 3);
    // The section is open because the code is counter-based, the same rule as for a pasted link.
    QVERIFY(page.advancedOpen());
    QVERIFY(f.stored().isEmpty());   // stored only when Add is pressed
    QVERIFY(f.navigator.popResults.isEmpty());
}

void TestAddAccount::nothingFound_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    QTest::newRow("image file") << "file" << "No QR code found in that image.";
    QTest::newRow("image on the clipboard") << "clipboard image" << "No QR code found in the image on the clipboard.";
    QTest::newRow("plain text on the clipboard") << "clipboard text"
                                                 << "No QR code or otpauth link found on the clipboard.";
    QTest::newRow("screen") << "screen" << "No QR code found on the screen.";
    QTest::newRow("screen not readable") << "no screen"
        << "Reading the screen is not supported on this desktop. Save the QR code as an image and use From Image… "
           "instead.";
    QTest::newRow("a code without an account") << "code without account" << "This QR code holds no account.";
}

void TestAddAccount::nothingFound()
{
    QFETCH(QString, source);
    Fixture f;
    QTemporaryDir dir;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // Gives the form some content, so the end of the test can show that a scan without a result
    // leaves it alone.
    page.setSecret(QStringLiteral("ABCD"));
    if (source == u"file") {
        f.files.answers.enqueue(savedImage(dir, blankImage()));
        WAIT_FOR_FLOW(page._scanImageFile());
    } else if (source == u"clipboard image") {
        f.clipboard.currentImage = blankImage();
        WAIT_FOR_FLOW(page._scanClipboard());
    } else if (source == u"clipboard text") {
        // A bare key without a link around it is not accepted from the clipboard, even though it
        // would be valid in the secret field.
        f.clipboard.currentText = QStringLiteral("JBFHX9CSUMMI2IFV");
        WAIT_FOR_FLOW(page._scanClipboard());
    } else if (source == u"screen") {
        // Two screens, neither with a code: both are searched and one message covers them.
        f.screen.next.images = {blankImage(), blankImage()};
        WAIT_FOR_FLOW(page._scanScreen());
    } else if (source == u"no screen") {
        // The refusal text is set by the test and expected back word for word, since the page
        // passes on the reason the capture gives.
        f.screen.next.refusal = row<QString>("message");
        WAIT_FOR_FLOW(page._scanScreen());
    } else {
        // This picture does hold a readable QR code, but one with a web address. It gets its own
        // message, different from the one for no code at all.
        f.clipboard.currentImage = render(QStringLiteral("https://example.com/"));
        WAIT_FOR_FLOW(page._scanClipboard());
    }
    QCOMPARE(page.intakeMessage(), row<QString>("message"));
    QVERIFY(page.intakeMessageIsError());
    QCOMPARE(page.secret(), QStringLiteral("ABCD"));
    QVERIFY(!page.busy());
    QVERIFY(f.navigator.popResults.isEmpty());
}

void TestAddAccount::clipboardTextLinkFillsTheForm()
{
    Fixture f;
    // The clipboard holds no picture, so the text is what gets read; the leading spaces must not
    // keep it from being seen as a link.
    f.clipboard.currentText = QStringLiteral("  ") + kExampleLink;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    WAIT_FOR_FLOW(page._scanClipboard());
    QCOMPARE(page.service(), QStringLiteral("Example"));
    QCOMPARE(page.secret(), secret);
    QVERIFY(page.intakeMessage().isEmpty());
}

void TestAddAccount::twoCodesImportBoth_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("clipboard image") << "clipboard";
    QTest::newRow("one code on each screen") << "screen";
}

void TestAddAccount::twoCodesImportBoth()
{
    QFETCH(QString, source);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    if (source == u"clipboard") {
        f.clipboard.currentImage = renderBoth(kExampleLink, kWorkLink);
        WAIT_FOR_FLOW(page._scanClipboard());
    } else {
        f.screen.next.images = {render(kExampleLink), render(kWorkLink)};
        WAIT_FOR_FLOW(page._scanScreen());
    }

    // The page closes without a result: the home screen reloads when shown again.
    QCOMPARE(f.navigator.popResults.size(), 1);
    QVERIFY(!f.navigator.popResults[0].isValid());
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.messenger.shown[0].kind, Message::Kind::Success);
    QVERIFY(f.messenger.shown[0].text.contains(QLatin1Char('2')));
    QList<OTPAccount> stored = f.stored();
    // Both accounts are added in one go, so the test does not depend on their order in the vault
    // and sorts by service: Example, then Work.
    std::sort(stored.begin(), stored.end(), [](const auto &a, const auto &b) { return a.service < b.service; });
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].service, QStringLiteral("Example"));
    QCOMPARE(stored[0].accountLabel, std::optional<QString>(QStringLiteral("alice@example.com")));
    QCOMPARE(stored[0].parameters, OtpParameters());
    QCOMPARE(stored[1].service, QStringLiteral("Work"));
    QCOMPARE(stored[1].parameters, parameters(OtpParameters::Type::Hotp, OtpParameters::Algorithm::Sha1, 6, 30, 3));
}

void TestAddAccount::transferExportOverSeveralCodes()
{
    using T = OtpParameters::Type;
    using A = OtpParameters::Algorithm;
    Fixture f;
    QTemporaryDir dir;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);

    // Part 2 of 3 from a file.
    f.files.answers.enqueue(savedImage(dir, render(transferPart(7, 3, 1, "bob"))));
    // Index 1 of batch 7 is shown as part 2. Parts may come in any order, so the page lists the
    // ones still missing, here 1 and 3.
    WAIT_FOR_FLOW(page._scanImageFile());
    QCOMPARE(page.intakeMessage(), QStringLiteral("Read part 2 of 3 of the transfer export. Still missing: 1, 3."));
    QVERIFY(!page.intakeMessageIsError());

    // A code of another export changes nothing.
    f.clipboard.currentImage = render(transferPart(8, 2, 0, "eve"));
    WAIT_FOR_FLOW(page._scanClipboard());
    QCOMPARE(page.intakeMessage(), QStringLiteral("That QR code is part of another transfer export."));
    QVERIFY(page.intakeMessageIsError());

    // Part 1 as a pasted transfer link.
    f.clipboard.currentImage = QImage();
    f.clipboard.currentText = transferPart(7, 3, 0, "alice");
    WAIT_FOR_FLOW(page._scanClipboard());
    QCOMPARE(page.intakeMessage(), QStringLiteral("Read part 1 of 3 of the transfer export. Still missing: 3."));
    QVERIFY(f.stored().isEmpty());
    QVERIFY(f.navigator.popResults.isEmpty());

    // The last part, from the screen: all three accounts at once.
    f.screen.next.images = {render(transferPart(7, 3, 2, "carol"))};
    // This part completes the set, and that alone starts the import; no button is pressed.
    WAIT_FOR_FLOW(page._scanScreen());
    QCOMPARE(f.navigator.popResults.size(), 1);
    // One bar for the whole transfer: the progress and the refusal before it were shown in the
    // page's own line, not through the messenger.
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.messenger.shown[0].kind, Message::Kind::Success);
    QStringList labels;
    for (const OTPAccount &account : f.stored()) {
        labels.append(account.accountLabel.value_or(QString()));
        // Algorithm and digits come from the export. transferPart() sets no period, so the usual
        // 30 seconds are expected.
        QCOMPARE(account.parameters, parameters(T::Totp, A::Sha256, 8, 30));
    }
    labels.sort();
    QCOMPARE(labels, (QStringList{"alice", "bob", "carol"}));
}

void TestAddAccount::transferLineStaysShort_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isError");

    // One of 1,000 parts is read, which leaves 999. The first ten, 2 to 11, are listed and the
    // other 989 are given as a number, so the line does not grow with the size.
    QTest::newRow("1,000 parts: the missing ones summarised") << 1000
        << QStringLiteral("Read part 1 of 1000 of the transfer export. Still missing: 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 "
                          "and 989 more.")
        << false;
    // The size is a claim made inside the link, so it is checked against the limit of 1,000 before
    // any part is collected.
    QTest::newRow("1,000,000 parts: refused") << 1'000'000
        << QStringLiteral("The transfer link claims 1000000 parts; an export has at most 1,000.") << true;
}

void TestAddAccount::transferLineStaysShort()
{
    QFETCH(int, parts);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    f.clipboard.currentText = transferPart(7, parts, 0, "alice");
    WAIT_FOR_FLOW(page._scanClipboard());
    QCOMPARE(page.intakeMessage(), row<QString>("message"));
    QCOMPARE(page.intakeMessageIsError(), row<bool>("isError"));
    QVERIFY(f.stored().isEmpty());
}

void TestAddAccount::signedInImportSyncsAndLogs()
{
    Fixture f;
    FakeAccountService service;
    AccountClientSet cloud(f.fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
    signInOnFake(service, cloud, f.fx, f.auth, true);
    AddAccountController page(f.ctx, f.fx.core->accounts(), {cloud.api, cloud.vault, cloud.notifications}, f.screen);
    f.clipboard.currentImage = renderBoth(kExampleLink, kWorkLink);
    WAIT_FOR_FLOW(page._scanClipboard());

    QCOMPARE(f.stored().size(), 2);
    QVERIFY(service.user(QStringLiteral("alice"))->hasVault);
    // One event for each imported account, not one for the import as a whole.
    QCOMPARE(service.notifications().size(), 2);
}

void TestAddAccount::droppedImageIsReadWhenShown()
{
    Fixture f;
    QTemporaryDir dir;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    // Only notes the path. Reading waits for shown(), as the next two lines prove: the form is
    // still empty until then.
    page.scanWhenShown(savedImage(dir, render(kExampleLink)));
    QVERIFY(page.service().isEmpty());
    page.shown();
    // shown() does not hand back a flow to wait for, so the check is repeated until the picture is
    // read or the time runs out. The directory must exist until then.
    QTRY_COMPARE(page.service(), QStringLiteral("Example"));
    QCOMPARE(page.secret(), secret);
}

void TestAddAccount::handedOverLinks_data()
{
    // What the form holds when links arrive ("" or a typed service name), the links
    // handed over one after another while the first question is open, the answers
    // given in turn, and then the service the form shows and the questions asked.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("questions");

    const QString bank = QStringLiteral("otpauth://totp/Bank:ops?secret=JBFHX9CSUMMI2IFV&issuer=Bank");
    QTest::newRow("empty form: taken without a question") << QString() << QStringList{kWorkLink} << QList<bool>()
                                                          << QStringLiteral("Work") << 0;
    QTest::newRow("typed form: Replace") << QStringLiteral("Mine") << QStringList{kWorkLink} << QList<bool>{true}
                                         << QStringLiteral("Work") << 1;
    QTest::newRow("typed form: Keep") << QStringLiteral("Mine") << QStringList{kWorkLink} << QList<bool>{false}
                                      << QStringLiteral("Mine") << 1;
    // 1 + 298 + 1 = 300 links arrive while the first question is open. Each new one takes the
    // place of the one waiting, so after Replace fills in Work the second and last question is
    // about Bank, and Keep leaves Work in the form.
    QTest::newRow("a flood: one question at a time, the newest waits")
        << QStringLiteral("Mine") << (QStringList{kWorkLink} + QStringList(298, kExampleLink) + QStringList{bank})
        << QList<bool>{true, false} << QStringLiteral("Work") << 2;
    // Work fills the empty form at once. Example then raises the first question and Bank waits
    // behind it; two times Replace ends with Bank.
    QTest::newRow("links on an empty form: the first fills it, the next ones are asked about")
        << QString() << QStringList{kWorkLink, kExampleLink, bank} << QList<bool>{true, true} << QStringLiteral("Bank")
        << 2;
    QTest::newRow("a refused link: said on the page, no question")
        << QStringLiteral("Mine") << QStringList{QStringLiteral("otpauth://totp/x?issuer=y")} << QList<bool>()
        << QStringLiteral("Mine") << 0;
}

void TestAddAccount::handedOverLinks()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, links);
    QFETCH(QList<bool>, answers);

    Fixture f;
    // Keeps a question open until the test calls answer(). The scripted host answers at once, so
    // with it no link could arrive while a question is still open.
    HeldDialogHost dialogs;
    // The fixture's context with just the dialog host exchanged. It must outlive the page, which
    // is declared after it.
    const UiContext ctx{f.fx.clock, dialogs, f.navigator, f.messenger, f.clipboard, f.theme, f.auth, f.urls,
                        f.files, f.lock};
    AddAccountController page(ctx, f.fx.core->accounts(), f.clients(), f.screen);
    page.setService(typed);
    for (const QString &link : links)
        page.offerLink(link);
    for (const bool yes : answers) {
        // The following question has to open within answer(), since the loop looks for it without
        // waiting.
        QVERIFY(dialogs.waiting());
        QCOMPARE(dialogs.asked.last().title, QStringLiteral("Replace the form?"));
        QCOMPARE(dialogs.asked.last().confirmLabel, QStringLiteral("Replace"));
        QCOMPARE(dialogs.asked.last().cancelLabel, QStringLiteral("Keep"));
        dialogs.answer(yes);
    }
    QVERIFY(!dialogs.waiting());
    QCOMPARE(dialogs.asked.size(), row<int>("questions"));
    QCOMPARE(page.service(), row<QString>("service"));
    QVERIFY(f.stored().isEmpty());
    QVERIFY(f.navigator.popResults.isEmpty());
    // The refused link is the only one in the table with "issuer=y", so this expects an error line
    // in that row and in no other.
    QCOMPARE(page.intakeMessageIsError(), links.first().contains(u"issuer=y"));
}

void TestAddAccount::viewAdvancedSectionAndPastedLink()
{
    Fixture f;
    AddAccountController controller(f.ctx, f.fx.core->accounts(), f.clients(), f.screen);
    PageView page(f, controller);
    QCOMPARE(page.view.status(), QQuickView::Ready);
    const auto item = [&page](const char *name) { return page.item(name); };
    QVERIFY(item("fromImageButton") && item("fromClipboardButton") && item("fromScreenButton"));

    // The window is never shown, but an item's visibility follows its own flag and those of its
    // parents, so the section can be checked without it.
    QVERIFY(!item("advancedSection")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(item("advancedToggle"), "activate"));
    QVERIFY(item("advancedSection")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(item("advancedToggle"), "activate"));
    QVERIFY(!item("advancedSection")->isVisible());

    // A link pasted into the label field fills every field and opens the section.
    item("accountLabelField")->setProperty("text", kWorkLink);
    // The field was given the whole link and now holds "bob": the controller's value is written
    // back into the very field that received the paste.
    QCOMPARE(item("accountLabelField")->property("text").toString(), QStringLiteral("bob"));
    QCOMPARE(item("serviceField")->property("text").toString(), QStringLiteral("Work"));
    QCOMPARE(item("secretField")->property("text").toString(), QStringLiteral("GEZDGNBVGY3TQOJQ"));
    QVERIFY(item("advancedSection")->isVisible());
    QCOMPARE(item("typeBox")->property("currentIndex").toInt(), 1);
    QCOMPARE(item("counterBox")->property("value").toInt(), 3);
    // A counter-based code has no time step, so the period cannot be edited here.
    QVERIFY(!item("periodBox")->isEnabled());

    // A refused link leaves the field as it was and says why in red.
    item("secretField")->setProperty("text", QStringLiteral("otpauth://totp/x?issuer=y"));
    QCOMPARE(item("secretField")->property("text").toString(), QStringLiteral("GEZDGNBVGY3TQOJQ"));
    QVERIFY(item("intakeMessage")->isVisible());
    QCOMPARE(item("intakeMessage")->property("text").toString(), controller.intakeMessage());
}

// Creates the GUI application that the images and the view need, then runs the slots. The moc
// output is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(TestAddAccount)
#include "tst_addaccount.moc"
