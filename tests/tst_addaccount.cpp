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
#include "support/uifixture.h"
#include "support/cloudsession.h"
#include "support/scriptedui.h"

#include "main/themebridge.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest/QTest>

namespace {

// A column of the current table row, for use inside an expression.
template<class T>
T row(const char *name)
{
    return *static_cast<T *>(QTest::qData(name, qMetaTypeId<T>()));
}

// One add page over a real vault in a temporary folder.
struct Fixture : UiFixture
{
    [[nodiscard]] AddAccountClients clients() { return {sync.api, sync.vault, sync.notifications}; }

    [[nodiscard]] QList<OTPAccount> stored() const { return fx.core->vault().accountsNewestFirst(); }

    // Fills the form and presses Add.
    void add(AddAccountController &page, const QString &service, const QString &label, const QString &secret,
             const QString &issuer = {})
    {
        page.setService(service);
        page.setAccountLabel(label);
        page.setIssuer(issuer);
        page.setSecret(secret);
        QCoro::waitFor(page._saveAccount());
    }

    // A separate page that adds one account, as the user would before.
    void preload(const QString &service, const QString &label)
    {
        AddAccountController page(ctx, fx.core->accounts(), clients());
        add(page, service, label, QStringLiteral("JBSWY3DPEHPK3PXP"));
        QCOMPARE(navigator.popResults.size(), 1);
        navigator.popResults.clear();
    }
};

const QString secret = QStringLiteral("JBSWY3DPEHPK3PXP");

} // namespace

class TestAddAccount final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void title_data();
    void title();
    void requiredLines_data();
    void requiredLines();
    void requiredLinesClearOnTheNextPress();
    void addedClosesThePageWithTrue();
    void secretWithSpacesIsStoredWithoutThem();
    void duplicates_data();
    void duplicates();
    void whiteSpaceOnlySecretIsRequired();
    void secretMustGiveCodes_data();
    void secretMustGiveCodes();
    void storeErrorKeepsThePage();
    void signedInAdditionSyncsAndLogs_data();
    void signedInAdditionSyncsAndLogs();
    void backArrowLeavesWithoutResult();
    void viewFormReachesController();
};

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
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients(), startScanning);
    QCOMPARE(page.title(), row<QString>("title"));
}

void TestAddAccount::requiredLines_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("serviceError");
    QTest::addColumn<QString>("secretError");
    QTest::newRow("both empty: both lines") << "" << "" << "Required" << "Required";
    QTest::newRow("service empty") << "" << secret << "Required" << "";
    QTest::newRow("secret of spaces") << "GitHub" << "  \t " << "" << "Required";
}

void TestAddAccount::requiredLines()
{
    QFETCH(QString, service);
    QFETCH(QString, secret);
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
    page.setService(service);
    page.setSecret(secret);
    // Not while typing: only the button validates.
    QVERIFY(page.serviceError().isEmpty());
    QVERIFY(page.secretError().isEmpty());

    QCoro::waitFor(page._saveAccount());
    QCOMPARE(page.serviceError(), row<QString>("serviceError"));
    QCOMPARE(page.secretError(), row<QString>("secretError"));
    QVERIFY(f.stored().isEmpty());
    QVERIFY(f.navigator.popResults.isEmpty());
    QVERIFY(f.messenger.shown.isEmpty());
}

void TestAddAccount::requiredLinesClearOnTheNextPress()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
    QSignalSpy errors(&page, &AddAccountController::errorsChanged);
    QCoro::waitFor(page._saveAccount());
    QCOMPARE(page.serviceError(), QStringLiteral("Required"));

    page.setService(QStringLiteral("GitHub"));
    page.setSecret(secret);
    QCOMPARE(page.serviceError(), QStringLiteral("Required"));   // still shown while typing
    QCoro::waitFor(page._saveAccount());
    QVERIFY(page.serviceError().isEmpty());
    QVERIFY(page.secretError().isEmpty());
    QCOMPARE(errors.size(), 2);
    QCOMPARE(f.stored().size(), 1);
}

void TestAddAccount::addedClosesThePageWithTrue()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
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
    QCOMPARE(stored[0].id, QString::number(f.fx.clock.nowMs()));
}

void TestAddAccount::secretWithSpacesIsStoredWithoutThem()
{
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
    f.add(page, QStringLiteral("GitHub"), QString(), QStringLiteral("jbsw y3dp\tehpk 3pxp "));

    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    OTPAccount stored = f.stored().value(0);
    QVERIFY(stored.secret != QStringLiteral("jbswy3dpehpk3pxp"));   // sealed, not plain
    QCOMPARE(stored.getSecret(QStringLiteral("default_user")), QStringLiteral("jbswy3dpehpk3pxp"));
    QCOMPARE(stored.accountLabel, std::nullopt);
    QCOMPARE(stored.issuer, std::nullopt);
    OTPService &otp = f.fx.core->otp();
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
    QTest::newRow("label against none: accepted") << "GitHub" << "" << "GitHub" << "me" << "";
}

void TestAddAccount::duplicates()
{
    QFETCH(QString, message);
    Fixture f;
    f.preload(row<QString>("existingService"), row<QString>("existingLabel"));

    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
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
    QCOMPARE(f.messenger.shown[0].kind, Message::Kind::Warning);
    QCOMPARE(f.messenger.shown[0].text, message);
}

void TestAddAccount::whiteSpaceOnlySecretIsRequired()
{
    // A secret of only white space never reaches the vault's "Invalid secret key"
    // test: the form stops it first.
    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
    f.add(page, QStringLiteral("GitHub"), QString(), QStringLiteral("\n \u3000"));
    QCOMPARE(page.secretError(), QStringLiteral("Required"));
    QVERIFY(f.messenger.shown.isEmpty());
    QVERIFY(f.stored().isEmpty());
}

void TestAddAccount::secretMustGiveCodes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("digits outside the alphabet") << "JBSWY3DP 1890" << false;
    QTest::newRow("zeros") << "0000" << false;
    QTest::newRow("one character") << "J" << false;
    QTest::newRow("only padding") << "====" << false;
    QTest::newRow("lower case") << "jbswy3dpehpk3pxp" << true;
    QTest::newRow("groups with spaces") << "JBSW Y3DP EHPK 3PXP" << true;
    QTest::newRow("padding") << "JBSWY3DPEHPK3PXP====" << true;
    QTest::newRow("groups with hyphens") << "jbsw-y3dp-ehpk-3pxp" << true;
}

void TestAddAccount::secretMustGiveCodes()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    Fixture f;
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
    f.add(page, QStringLiteral("GitHub"), QString(), typed);

    if (!accepted) {
        QVERIFY(f.stored().isEmpty());
        QVERIFY(f.navigator.popResults.isEmpty());
        QCOMPARE(f.messenger.shown.size(), 1);
        QCOMPARE(f.messenger.shown[0].kind, Message::Kind::Error);
        QCOMPARE(f.messenger.shown[0].text, QStringLiteral("Invalid secret key"));
        return;
    }
    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});
    OTPAccount stored = f.stored().value(0);
    // Any spelling gives the clean form's code.
    OTPService &otp = f.fx.core->otp();
    QCOMPARE(otp.generateOTP(stored.secret), otp.generateOTP(secret));
    QVERIFY(otp.generateOTP(stored.secret).size() == 6);
}

void TestAddAccount::storeErrorKeepsThePage()
{
    Fixture f;
    // A record the account adapter cannot read makes the vault unreadable.
    f.fx.core->recordStore().openBox(QStringLiteral("otp_accounts_default")).put(BoxKey(QStringLiteral("x")),
                                                                               Value(QStringLiteral("junk")));
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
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
    AddAccountController page(f.ctx, f.fx.core->accounts(), f.clients());
    page.close();
    QCOMPARE(f.navigator.popResults.size(), 1);
    QVERIFY(!f.navigator.popResults[0].isValid());
}

void TestAddAccount::viewFormReachesController()
{
    Fixture f;
    ThemeBridge theme(f.theme);
    ThemeBridge::registerForQml(&theme);
    // Any script or binding error of the view.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("Error|Unable to assign|non-existent|not defined|Cannot |[Ll]oop detected")));
    AddAccountController controller(f.ctx, f.fx.core->accounts(), f.clients());
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/screens/addaccount/AddAccountPage.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    QObject *root = view.rootObject();
    const auto item = [root](const char *name) {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    QVERIFY(item("serviceField") && item("secretField") && item("addButton"));

    QVERIFY(QMetaObject::invokeMethod(item("addButton"), "activate"));
    QCOMPARE(item("serviceField")->property("errorText").toString(), QStringLiteral("Required"));
    QCOMPARE(item("secretField")->property("errorText").toString(), QStringLiteral("Required"));

    item("serviceField")->setProperty("text", QStringLiteral("GitHub"));
    item("accountLabelField")->setProperty("text", QStringLiteral("me"));
    item("issuerField")->setProperty("text", QStringLiteral("GitHub Inc."));
    item("secretField")->setProperty("text", secret);
    QCOMPARE(controller.service(), QStringLiteral("GitHub"));
    QCOMPARE(controller.accountLabel(), QStringLiteral("me"));
    QCOMPARE(controller.issuer(), QStringLiteral("GitHub Inc."));
    // Enter in the secret field saves.
    QVERIFY(QMetaObject::invokeMethod(item("secretField"), "accepted"));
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
    AccountClientSet cloud(f.fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
    signInOnFake(service, cloud, f.fx, f.auth, syncOn);

    AddAccountController page(f.ctx, f.fx.core->accounts(), {cloud.api, cloud.vault, cloud.notifications});
    f.add(page, QStringLiteral("GitHub"), QStringLiteral("octo"), secret);
    QCOMPARE(f.navigator.popResults, QList<QVariant>{true});

    QCOMPARE(service.user(QStringLiteral("alice"))->hasVault, syncOn);
    const auto events = service.notifications();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().type, QStringLiteral("account_added"));
    QCOMPARE(events.first().eventBody.value("service_name", std::string()), std::string("GitHub"));
    QCOMPARE(events.first().eventBody.value("account_label", std::string()), std::string("octo"));
}

QTEST_MAIN(TestAddAccount)
#include "tst_addaccount.moc"
