// The password change dialog's form and flow against the fake account service,
// and the password change itself: the new password signs in, the cloud copy is
// sealed again with the new key and accounts deleted everywhere stay deleted.
#include "account/synckeystore.h"
#include "fakes/fakeaccountservice.h"
#include "screens/login/passwordgenerator.h"
#include "screens/password/passwordchange.h"
#include "screens/password/passwordchangeform.h"
#include "sealing/encryptionservice.h"
#include "services/otpservice.h"
#include "services/securestorageservice.h"
#include "services/vaultrepository.h"
#include "support/accountclients.h"
#include "support/removalguards.h"
#include "support/cloudsession.h"
#include "support/messagebar.h"
#include "support/flowwait.h"
#include "support/uifixture.h"
#include "support/viewprobe.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The user name also goes into the sync key and is the id that opens the local records.
const QString alice = u"alice"_s;
const QString oldPassword = u"Correct-Horse-9"_s;
// Has to pass the form's length and strength checks, because reachCodeStage() depends on it.
const QString newPassword = u"Brand-New-Pass-7"_s;
const QString secretA = u"JBFHX9CSUMMI2IFV"_s;
// Differs from secretA so that secrets swapped between two records would show up.
const QString secretB = u"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"_s;

// The ids of the records in the current user's vault box.
QStringList idsOf(CoreFixture &fx)
{
    QStringList ids;
    for (const OTPAccount &account : fx.core->vault().getUserBox().values())
        ids.append(account.id);
    return ids;
}

// A signed-in user (sync key held and stored) on the fake service, with the form
// of the password change dialog.
struct ChangeFixture : UiFixture
{
    // Members are destroyed in reverse order, so the form goes before the generator and the
    // clients it was built with, and the clients go before the service they talk to.
    FakeAccountService service;
    std::unique_ptr<AccountClientSet> cloud;
    PasswordGenerator generator{random};
    std::unique_ptr<PasswordChangeForm> form;
    ScriptedRemovalGuard removals;   // agrees to removing deleted accounts

    ChangeFixture()
    {
        cloud = std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
        cloud->vault.setRemovalGuard(&removals);
        // The user has to exist on the service before a session for that name is stored on the
        // next line.
        service.addUser(alice, u"alice@example.org"_s, oldPassword);
        storeSignedInSession(service, *cloud, fx.core->secureStorage(), alice);
        // The key is derived from user name and password, so it changes with the password. Both
        // calls use the old one, giving the device the same key in memory and in storage at the
        // start.
        cloud->keys().initFrom(alice, oldPassword);
        cloud->keys().store(SyncKeyStore::deriveSyncKey(alice, oldPassword));
        form = std::make_unique<PasswordChangeForm>(messenger, cloud->auth, generator, alice);
    }

    void fillPasswords(const QString &current, const QString &next, const QString &confirm)
    {
        form->currentPassword()->setValue(current);
        form->newPassword()->setValue(next);
        form->confirm()->setValue(confirm);
    }
    // The passwords stage passed: the code stage shows.
    void reachCodeStage()
    {
        // Works only while the service still has oldPassword for alice, so call it before anything
        // changes the password.
        fillPasswords(oldPassword, newPassword, newPassword);
        WAIT_FOR_FLOW(form->sendCodeFlow());
        QVERIFY(form->codeStage());
    }

    // Puts the record straight into the local box without syncing, so the cloud does not know it
    // until a sync or a password change uploads it. The creation time comes from the fixture's
    // clock.
    void addAccount(const QString &id, const QString &plainSecret)
    {
        const QString userId = fx.core->otp().getCurrentUserId();
        fx.core->vault().getUserBox().put(
            id, OTPAccount::withPlainSecret(id, u"Service "_s + id, plainSecret, std::nullopt,
                                            QDateTime::fromMSecsSinceEpoch(fx.clock.nowMs(), Qt::UTC), std::nullopt,
                                            userId));
    }
    [[nodiscard]] QStringList localIds() { return idsOf(fx); }

    // The cloud copy opened with the key of `password`: id -> plain secret.
    [[nodiscard]] QMap<QString, QString> cloudAccounts(const QString &password) const
    {
        // QMap sorts by key, so keys() gives "a" before "b" whatever the order in the cloud copy.
        QMap<QString, QString> accounts;
        const QString sealed = service.user(alice)->encryptedContent;
        const QString text = EncryptionService::simpleDecrypt(sealed, SyncKeyStore::deriveSyncKey(alice, password));
        // With exceptions turned off, text that is not JSON gives a discarded value, which is not
        // an array and ends in the branch below.
        const auto list = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
        // A copy that does not open with this password's key becomes a single "<unreadable>"
        // entry. Comparisons then fail and print the text instead of stopping the test with an
        // exception.
        if (!list.is_array())
            return {{u"<unreadable>"_s, text}};
        for (const auto &entry : list)
            accounts.insert(QString::fromStdString(entry.value("id", "")), QString::fromStdString(entry.value("secret", "")));
        return accounts;
    }

    // The path is given without /api/ but with its closing slash: "send-2fa/" counts POSTs to
    // /api/send-2fa/.
    [[nodiscard]] int posts(const char *apiPath) const
    {
        return service.count(u"POST"_s, u"/api/"_s + QLatin1String(apiPath));
    }
    [[nodiscard]] QString lastMessage() const { return messenger.lastText(); }
};

} // namespace

// Each test builds its own ChangeFixture with a fresh service and user, so the tests do not depend
// on the order they run in.
class TestPasswordChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strength_data();
    void strength();
    void suggestionAtLength20FillsBoth();

    void passwordsChecks_data();
    void passwordsChecks();
    void codeSent();
    void shortCodeRefusedWithoutCall();
    void wrongCodeKeepsCodeStage();
    void changeFailsClosesDialog();
    void runChangesThePassword();
    void cancelReturnsFalse();
    void viewRunsBothStages();
    void viewIgnoresClickOutsideEscapeCancels();

    void changedPasswordSignsIn();
    void cloudCopyResealedWithNewKey();
    void tombstonedAccountsStayDeleted();
};

// The rows agree with 15 points for 8 or more characters and 25 each for an upper-case letter, a
// digit and a listed symbol. So "abcdefgh12" has 15 + 25 = 40, and adding X makes 65. The labels
// put 40 at Weak, 65 at Medium and 75 at Strong.
void TestPasswordChange::strength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("label");

    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("8 letters, one upper case") << u"Abcdefgh"_s << 40 << u"Weak"_s;
    QTest::newRow("10 lower case and digits") << u"abcdefgh12"_s << 40 << u"Weak"_s;
    QTest::newRow("the same with one upper case") << u"abcdefgh12X"_s << 65 << u"Medium"_s;
    QTest::newRow("12 with digit, upper case, symbol") << u"Abcdefghij1!"_s << 100 << u"Strong"_s;
    // Rated Strong with 3 x 25 = 75 although it is too short for the dialog. passwordsChecks_data
    // uses the same password to show that length is checked separately from strength.
    QTest::newRow("7 with digit, upper case, symbol") << u"Abcde1!"_s << 75 << u"Strong"_s;
    QTest::newRow("a symbol outside the set counts nothing") << u"abcdefgh~~"_s << 15 << u"Weak"_s;
}

void TestPasswordChange::strength()
{
    QFETCH(QString, password);
    QFETCH(int, score);
    QFETCH(QString, label);

    ChangeFixture f;
    f.form->newPassword()->setValue(password);
    // The field reports a fraction, so 65 becomes 0.65. The divisor must be floating point, as 65
    // / 100 in integers would be 0.
    QCOMPARE(f.form->newPassword()->strength(), score / 100.0);
    QCOMPARE(f.form->newPassword()->strengthLabel(), label);
    QCOMPARE(f.form->showStrength(), !password.isEmpty());
}

// The suggested text is random, so only its length, its rating and the copy in the confirm field
// can be checked. Without that copy, a suggestion would fail the form's own match check.
void TestPasswordChange::suggestionAtLength20FillsBoth()
{
    ChangeFixture f;
    f.form->newPassword()->setLength(20);
    f.form->newPassword()->suggest();
    QCOMPARE(f.form->newPassword()->value().size(), 20);
    QCOMPARE(f.form->confirm()->value(), f.form->newPassword()->value());
    QCOMPARE(f.form->newPassword()->strengthLabel(), u"Strong"_s);
}

// The rows follow the order of the checks: empty fields, length, match, strength, and last the
// service's answer. A codeRequests of 0 means the form refused by itself without sending anything.
void TestPasswordChange::passwordsChecks_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("codeRequests");

    // Each row passes the checks above it and fails its own.
    QTest::newRow("current empty") << QString() << newPassword << newPassword << u"Fill all fields"_s << 0;
    QTest::newRow("new empty") << oldPassword << QString() << QString() << u"Fill all fields"_s << 0;
    QTest::newRow("7 strong characters") << oldPassword << u"Abcde1!"_s << u"Abcde1!"_s << u"Min 8 characters"_s << 0;
    // An empty confirm field counts as a mismatch, not as a missing field.
    QTest::newRow("confirm empty") << oldPassword << newPassword << QString() << u"Passwords don't match"_s << 0;
    QTest::newRow("confirm differs") << oldPassword << newPassword << newPassword + u'x' << u"Passwords don't match"_s << 0;
    // Scores 40, which is Weak; codeSent() shows that 65 is enough to pass.
    QTest::newRow("weak: 8 letters, one upper case")
        << oldPassword << u"Abcdefgh"_s << u"Abcdefgh"_s << u"Use a stronger password"_s << 0;
    // The only row that reaches the service, because the form cannot judge the current password
    // itself. Hence one request.
    QTest::newRow("wrong current password")
        << u"Wrong-Horse-1"_s << newPassword << newPassword << u"Invalid current password"_s << 1;
}

void TestPasswordChange::passwordsChecks()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(int, codeRequests);

    ChangeFixture f;
    f.fillPasswords(current, next, confirm);
    WAIT_FOR_FLOW(f.form->sendCodeFlow());

    QCOMPARE(f.lastMessage(), message);
    // plainBarProblem returns an empty string when the message bar looks as expected. The last
    // argument is false for error messages and true for success messages.
    QCOMPARE(plainBarProblem(f.theme, f.messenger.shown.last(), false), QString());
    QCOMPARE(f.posts("send-2fa/"), codeRequests);
    QVERIFY(!f.form->codeStage());
    QCOMPARE(f.form->newPassword()->value(), next);   // kept for a retry
}

void TestPasswordChange::codeSent()
{
    ChangeFixture f;
    // Medium (65) is strong enough.
    f.fillPasswords(oldPassword, u"abcdefgh12X"_s, u"abcdefgh12X"_s);
    // Created just before the flow, so the count covers only what sending the code causes: exactly
    // one change of stage.
    QSignalSpy stage(f.form.get(), &PasswordChangeForm::stageChanged);
    WAIT_FOR_FLOW(f.form->sendCodeFlow());

    QVERIFY(f.form->codeStage());
    QCOMPARE(stage.count(), 1);
    QCOMPARE(f.form->title(), u"Verify 2FA Code"_s);
    QCOMPARE(f.lastMessage(), u"Code sent to your email"_s);
    QCOMPARE(plainBarProblem(f.theme, f.messenger.shown.last(), true), QString());
    QVERIFY(!f.service.lastEmailedCode(alice).isEmpty());
}

void TestPasswordChange::shortCodeRefusedWithoutCall()
{
    ChangeFixture f;
    f.reachCodeStage();
    f.form->setCode(u"12345"_s);
    WAIT_FOR_FLOW(f.form->verifyAndChangeFlow());

    QCOMPARE(f.lastMessage(), u"Enter 6-digit code"_s);
    QCOMPARE(plainBarProblem(f.theme, f.messenger.shown.last(), false), QString());
    // The length is checked in the form, so an incomplete code never reaches the service.
    QCOMPARE(f.posts("verify-2fa/"), 0);
    // The field takes six characters at most.
    f.form->setCode(u"12345678"_s);
    QCOMPARE(f.form->code(), u"123456"_s);
}

void TestPasswordChange::wrongCodeKeepsCodeStage()
{
    ChangeFixture f;
    f.reachCodeStage();
    QSignalSpy closed(f.form.get(), &PasswordChangeForm::closeRequested);
    const QString sent = f.service.lastEmailedCode(alice);
    // Picks a code that is certain to be wrong: 000000, or 111111 if 000000 happens to be the one
    // that was sent.
    f.form->setCode(sent == u"000000"_s ? u"111111"_s : u"000000"_s);
    WAIT_FOR_FLOW(f.form->verifyAndChangeFlow());

    QCOMPARE(f.lastMessage(), u"Invalid code"_s);
    QCOMPARE(plainBarProblem(f.theme, f.messenger.shown.last(), false), QString());
    QVERIFY(f.form->codeStage());
    // A wrong code leaves the dialog open for another try, and the request to change the password
    // is not sent at all.
    QCOMPARE(closed.count(), 0);
    QCOMPARE(f.posts("auth/change_password/"), 0);
    QCOMPARE(f.service.user(alice)->password, oldPassword);
}

void TestPasswordChange::changeFailsClosesDialog()
{
    ChangeFixture f;
    f.reachCodeStage();
    QSignalSpy closed(f.form.get(), &PasswordChangeForm::closeRequested);
    // Only the change request is made to fail, so the code is still verified and the flow gets as
    // far as its last step.
    f.service.fail("POST", "auth/change_password/", FakeAccountService::Fault::status_(500));
    f.form->setCode(f.service.lastEmailedCode(alice));
    WAIT_FOR_FLOW(f.form->verifyAndChangeFlow());

    // Unlike a wrong code, a failed change closes the dialog. changed() is what tells this close
    // from a successful one.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!f.form->changed());
    QCOMPARE(f.lastMessage(), u"Failed to change password"_s);
    QCOMPARE(plainBarProblem(f.theme, f.messenger.shown.last(), false), QString());
    QCOMPARE(f.service.user(alice)->password, oldPassword);
}

void TestPasswordChange::runChangesThePassword()
{
    ChangeFixture f;
    // The dialog as the user fills it: passwords, the e-mailed code, then the
    // close the form asks for.
    f.dialogs.responder = [&f](const ScriptedDialogHost::Request &request) -> QVariant {
        // The responder fills in the form handed over with the request, not f.form, which is never
        // passed to run(). A request without such a form gets an empty answer, the same as
        // cancelling.
        auto *form = qobject_cast<PasswordChangeForm *>(request.args.value(u"form"_s).value<QObject *>());
        if (!form)
            return {};
        form->currentPassword()->setValue(oldPassword);
        form->newPassword()->setValue(newPassword);
        form->confirm()->setValue(newPassword);
        WAIT_FOR_FLOW(form->sendCodeFlow());
        form->setCode(f.service.lastEmailedCode(alice));
        QSignalSpy closed(form, &PasswordChangeForm::closeRequested);
        WAIT_FOR_FLOW(form->verifyAndChangeFlow());
        // The answer stands for the dialog's result: true once the form has asked to close,
        // otherwise an invalid QVariant.
        return closed.isEmpty() ? QVariant() : QVariant(true);
    };

    const bool changed = WAIT_FOR_FLOW(PasswordChange::run(f.ctx, f.cloud->auth, f.random, alice));

    QVERIFY(changed);
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::ChangePassword);
    QCOMPARE(f.lastMessage(), u"Password changed! Please login again."_s);
    QCOMPARE(plainBarProblem(f.theme, f.messenger.shown.last(), true), QString());
    QCOMPARE(f.service.user(alice)->password, newPassword);
}

void TestPasswordChange::cancelReturnsFalse()
{
    ChangeFixture f;
    // An invalid QVariant is the answer of a cancelled dialog.
    f.dialogs.answers.enqueue(QVariant());
    QVERIFY(!WAIT_FOR_FLOW(PasswordChange::run(f.ctx, f.cloud->auth, f.random, alice)));
    // Counts requests of every kind since the fixture was built, so setting up the signed-in
    // session must not contact the service either.
    QCOMPARE(f.service.received().size(), 0);
}

void TestPasswordChange::viewRunsBothStages()
{
    ChangeFixture f;
    ViewProbe v(f.theme);
    const std::unique_ptr<QQuickItem> dialog =
        v.openFormDialog(u"screens/password/ChangePasswordDialog.qml"_s, f.form.get());
    QVERIFY(dialog);
    // The signal is looked up by its text form because it belongs to the QML dialog and QQuickItem
    // has no C++ member for it.
    QSignalSpy finished(dialog.get(), SIGNAL(finished(QVariant)));
    const auto item = [&dialog](const char *name) { return ViewProbe::item(dialog.get(), name); };
    v.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));

    QCOMPARE(dialog->property("title").toString(), u"Change Password"_s);
    for (const char *field : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
        QCOMPARE(item(field)->property("passwordCharacter").toString(), u"•"_s);
    item("currentPasswordField")->setProperty("text", oldPassword);
    item("newPasswordField")->setProperty("text", newPassword);
    QVERIFY(item("strengthMeter")->isVisible());
    QCOMPARE(ViewProbe::itemNamed(dialog.get(), u"strengthMeterBar"_s)->height(), 4.0);
    // A text button at the right under the slider, not a full-width outlined one.
    QQuickItem *suggest = ViewProbe::itemNamed(dialog.get(), u"passwordLengthSuggest"_s);
    QQuickItem *length = item("passwordLength");
    QVERIFY(QByteArray(suggest->metaObject()->className()).startsWith("FlatButton"));
    QVERIFY(suggest->width() < length->width());
    // Maps the button's right edge into the slider's coordinates; the two right edges line up when
    // the result equals the slider's width.
    QCOMPARE(suggest->mapToItem(length, QPointF(suggest->width(), 0)).x(), length->width());
    // Replaces the password typed above in both fields, so from here on the new password is
    // whatever the form holds.
    QVERIFY(QMetaObject::invokeMethod(suggest, "activate"));
    QCOMPARE(item("confirmPasswordField")->property("text").toString(), f.form->newPassword()->value());
    QVERIFY(QMetaObject::invokeMethod(item("submitButton"), "activate"));
    // The button only starts the flow. QTRY_VERIFY keeps the event loop running until the service
    // has answered and the stage changes.
    QTRY_VERIFY(f.form->codeStage());
    QCOMPARE(dialog->property("title").toString(), u"Verify 2FA Code"_s);
    QVERIFY(item("codeField")->isVisible());

    item("codeField")->setProperty("text", f.service.lastEmailedCode(alice));
    QCOMPARE(f.form->code(), f.service.lastEmailedCode(alice));
    QVERIFY(QMetaObject::invokeMethod(item("submitButton"), "activate"));
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(f.form->changed());
    // Compared with the form's value rather than newPassword, because the suggestion has replaced
    // it.
    QCOMPARE(f.service.user(alice)->password, f.form->newPassword()->value());
}

void TestPasswordChange::viewIgnoresClickOutsideEscapeCancels()
{
    ChangeFixture f;
    ViewProbe v(f.theme);
    const std::unique_ptr<QQuickItem> dialog =
        v.openFormDialog(u"screens/password/ChangePasswordDialog.qml"_s, f.form.get());
    QVERIFY(dialog);
    QSignalSpy finished(dialog.get(), SIGNAL(finished(QVariant)));
    v.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));
    // The dialog needs the focus for the Escape key sent to the window below to reach it.
    dialog->forceActiveFocus();

    QTest::mouseClick(&v.view, Qt::LeftButton, {}, QPoint(8, 8));
    // Gives a close caused by the click time to arrive; checking at once could miss a delayed one.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QTest::keyClick(&v.view, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    // Escape finishes with an invalid value, the same answer that cancelReturnsFalse() feeds to
    // run().
    QVERIFY(!finished.first().first().isValid());
}

void TestPasswordChange::changedPasswordSignsIn()
{
    ChangeFixture f;
    f.addAccount(u"a"_s, secretA);
    // Calls the client directly, without the form and its code stage. No sync ran before, so the
    // copy the second device opens below must have been uploaded by this call.
    QVERIFY(WAIT_FOR_FLOW(f.cloud->auth.changePassword(oldPassword, newPassword)));
    QCOMPARE(f.fx.core->secureStorage().read(u"encryption_key"_s), SyncKeyStore::deriveSyncKey(alice, newPassword));

    // Another device signs in: the old password no longer works, the new one does.
    f.service.setRequireSecondFactor(false);
    // A second fixture brings its own storage and vault. The two devices share only the service,
    // so record "a" can reach this one only through the cloud.
    UiFixture other;
    AccountClientSet device(other.fx, QUrl(f.service.apiBase()), std::chrono::milliseconds(2000));
    QVERIFY(!WAIT_FOR_FLOW(device.auth.login(alice, oldPassword)));
    QVERIFY(WAIT_FOR_FLOW(device.auth.login(alice, newPassword)));
    // That sign-in opened the cloud copy with the key of the new password.
    QCOMPARE(idsOf(other.fx), QStringList{u"a"_s});
}

void TestPasswordChange::cloudCopyResealedWithNewKey()
{
    ChangeFixture f;
    f.addAccount(u"a"_s, secretA);
    f.addAccount(u"b"_s, secretB);
    // Uploads a copy sealed with the old key first, so there is something to compare the re-sealed
    // copy with.
    QVERIFY(WAIT_FOR_FLOW(f.cloud->vault.syncAccounts()));
    const QMap<QString, QString> before = f.cloudAccounts(oldPassword);
    QCOMPARE(before.keys(), (QStringList{u"a"_s, u"b"_s}));

    QVERIFY(WAIT_FOR_FLOW(f.cloud->auth.changePassword(oldPassword, newPassword)));

    QCOMPARE(f.cloudAccounts(newPassword), before);
    QCOMPARE(f.cloudAccounts(newPassword).value(u"b"_s), secretB);
    // The local records still open with the user's id.
    QCOMPARE(f.fx.core->vault().getUserBox().get(u"a"_s)->getSecret(alice), secretA);
    // And this device syncs on with the new key.
    QVERIFY(WAIT_FOR_FLOW(f.cloud->vault.syncAccounts()));
    QCOMPARE(f.cloudAccounts(newPassword), before);
}

void TestPasswordChange::tombstonedAccountsStayDeleted()
{
    // "b" was deleted everywhere from another device; this device still holds it.
    ChangeFixture f;
    f.addAccount(u"a"_s, secretA);
    f.addAccount(u"b"_s, secretB);
    // The tombstone is set on the service directly and no sync follows, so this device has not
    // heard of it when the password change starts.
    f.service.updateUser(alice, [](FakeAccountService::User &u) { u.tombstones.append(u"b"_s); });

    QVERIFY(WAIT_FOR_FLOW(f.cloud->auth.changePassword(oldPassword, newPassword)));

    // The re-sealed copy leaves it out and the service keeps its tombstone.
    QCOMPARE(f.cloudAccounts(newPassword).keys(), QStringList{u"a"_s});
    QVERIFY(f.service.user(alice)->tombstones.contains(u"b"_s));
    // The next sync run drops it here too and does not bring it back.
    QVERIFY(WAIT_FOR_FLOW(f.cloud->vault.syncAccounts()));
    // Dropping "b" locally needs the consent of the removal guard, which the fixture's scripted
    // one gives.
    QCOMPARE(f.localIds(), QStringList{u"a"_s});
    QCOMPARE(f.cloudAccounts(newPassword).keys(), QStringList{u"a"_s});
}

// Unlike an appless main, this creates the application object that the dialog windows and the
// waiting flows need.
QTEST_MAIN(TestPasswordChange)
#include "tst_passwordchange.moc"
