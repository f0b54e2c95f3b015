// The app's side of vault encryption without drawing: the change dialog's checks and
// failures, the one-time offer, the settings' Security rows and the unlock by
// password, over the real vault key service with a keyring in memory.
#include "screens/encryption/keyringwaitcontroller.h"
#include "screens/encryption/vaultchangeform.h"
#include "screens/encryption/vaultencryptionflows.h"
#include "screens/encryption/vaultpasswordform.h"
#include "screens/encryption/vaultpasswordgate.h"
#include "screens/encryption/vaultpasswordthrottle.h"
#include "screens/settings/settingssecurity.h"
#include "sealing/vaultkeyholder.h"
#include "storage/preferencekeys.h"
#include "storage/preferencestore.h"
#include "support/memorykeyring.h"
#include "support/flowwait.h"
#include "support/uifixture.h"
#include "vaultkey/vaultkeyservice.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Action = VaultChangeForm::Action;
using Protection = VaultKeyService::Protection;

namespace {

// The right password throughout these tests. With 21 characters it is well over the minimum of 8
// that the form asks for.
const QString password = QStringLiteral("Plum-Orbit-Lantern-42");

// A lock that records what it was asked: the app's own lock, under the password gate.
class RecordingLock final : public LockGate
{
public:
    // One counter serves all three questions, so a test can tell that the lock was asked and how
    // often, but not which question it was.
    int asked = 0;
    QCoro::Task<> ensureMandatoryLock(QPointer<QObject>) override
    {
        ++asked;
        co_return;
    }
    QCoro::Task<bool> authenticateToUnlock(QPointer<QObject>) override
    {
        ++asked;
        // The answer is always yes, so a refusal seen through the gate can only come from the gate
        // itself.
        co_return true;
    }
    QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject>) override
    {
        ++asked;
        co_return true;
    }
    void recordAppActivity() override {}
};

} // namespace

// The core, its vault key service over a keyring in memory, and the flows.
struct EncryptionFixture
{
    // The members are built in this order and each takes references to earlier ones: the flows
    // need the keys and the throttle, which need the core. Moving a member up could hand out a
    // reference to something not built yet.
    UiFixture ui;
    MemoryKeyring keyring;
    VaultKeyService keys{*ui.fx.core, keyring};
    // The throttle gets the fixture's clock, so a test can step over a waiting time without
    // sleeping.
    VaultPasswordThrottle throttle{ui.fx.core->preferences(), ui.fx.host, ui.fx.random, ui.fx.clock};
    PasswordGenerator generator{ui.fx.random};
    VaultEncryptionFlows flows{keys, throttle, ui.dialogs, ui.messenger, ui.fx.core->preferences(), ui.fx.random};

    // The change dialog answered by `fill`, which fills the form and submits it.
    void answerChangeWith(std::function<void(VaultChangeForm &)> fill)
    {
        // The callback is copied into the responder, as callers pass a temporary that is gone when
        // the dialog opens. The responder stays in place for later dialogs until it is replaced or
        // cleared.
        ui.dialogs.responder = [fill](const ScriptedDialogHost::Request &request) -> QVariant {
            auto *form = qobject_cast<VaultChangeForm *>(request.args.value(QStringLiteral("form")).value<QObject *>());
            if (!form)
                return {};
            fill(*form);
            // The spy has to exist before the submit, because the close request is sent while that
            // flow runs. A form that asked to close answers true; one that stayed open answers
            // null, like Cancel.
            QSignalSpy closed(form, &VaultChangeForm::closeRequested);
            // The submit runs to its end inside the responder, while the flow that opened the
            // dialog is still waiting for the answer.
            WAIT_FOR_FLOW(form->submitFlow());
            return closed.isEmpty() ? QVariant() : QVariant(true);
        };
    }
};

class TestEncryption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newPasswordIsCheckedBeforeAnythingChanges_data();
    void newPasswordIsCheckedBeforeAnythingChanges();
    void currentPasswordGuardsEveryChange();
    void keyringFailureSaysWhyAndKeepsTheVault();
    void offerIsMadeOnce();
    void securityRowsFollowTheState();
    void passwordGateAsksOnlyWithAPassword();
    void keyringWaitHoldsUntilTheKeyringAnswers();
};

void TestEncryption::newPasswordIsCheckedBeforeAnythingChanges_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("newError");
    QTest::addColumn<QString>("confirmError");
    // When the new password itself is refused, only that field carries an error; the confirm field
    // stays without one.
    QTest::newRow("empty") << QString() << QString() << u"Use at least 8 characters."_s << QString();
    // "Abc-123" has seven characters, one below the limit, and is repeated correctly, so length is
    // the only thing wrong.
    QTest::newRow("seven characters") << u"Abc-123"_s << u"Abc-123"_s << u"Use at least 8 characters."_s
                                      << QString();
    QTest::newRow("confirm differs") << password << password + QStringLiteral("!") << QString() << u"Passwords do not match."_s;
    QTest::newRow("confirm empty") << password << QString() << QString() << u"Passwords do not match."_s;
}

void TestEncryption::newPasswordIsCheckedBeforeAnythingChanges()
{
    QFETCH(QString, typed);
    QFETCH(QString, confirm);
    QFETCH(QString, newError);
    QFETCH(QString, confirmError);
    EncryptionFixture f;
    // The form is used directly, without the flows or a dialog, so that its errors can be read
    // after each submit.
    VaultChangeForm form(Action::TurnOnWithPassword, false, f.keys, f.throttle, f.generator);
    QVERIFY(form.asksNew());
    QVERIFY(!form.asksCurrent());
    form.newPassword()->setValue(typed);
    form.confirm()->setValue(confirm);
    WAIT_FOR_FLOW(form.submitFlow());
    QCOMPARE(form.newError(), newError);
    QCOMPARE(form.confirmError(), confirmError);
    QVERIFY(!form.done());
    // The vault must still be unprotected, which shows that the checks run before any conversion
    // starts.
    QCOMPARE(f.keys.protection(), Protection::Off);

    // Fixed, the same form converts the vault.
    form.newPassword()->setValue(password);
    form.confirm()->setValue(password);
    // The spy starts only now, so the single close request it expects belongs to the corrected
    // submit.
    QSignalSpy closed(&form, &VaultChangeForm::closeRequested);
    WAIT_FOR_FLOW(form.submitFlow());
    // On failure the form's own text is printed, as done() alone would not tell why the conversion
    // stopped.
    QVERIFY2(form.done(), qPrintable(form.failure()));
    QCOMPARE(closed.size(), 1);
    QVERIFY(form.newError().isEmpty() && form.confirmError().isEmpty());
    QCOMPARE(f.keys.protection(), Protection::Password);
}

void TestEncryption::currentPasswordGuardsEveryChange()
{
    EncryptionFixture f;
    f.answerChangeWith([](VaultChangeForm &form) {
        form.newPassword()->setValue(password);
        form.confirm()->setValue(password);
    });
    // The flow gets its context as a QPointer, which turns null when the object dies, so the owner
    // has to live until the flow has ended.
    auto owner = std::make_unique<QObject>();
    QPointer<QObject> context(owner.get());
    QVERIFY(WAIT_FOR_FLOW(f.flows.change(Action::TurnOnWithPassword, context)));
    QCOMPARE(f.keys.protection(), Protection::Password);

    // Turning it off asks the current password; a wrong one is refused and counted.
    VaultChangeForm off(Action::TurnOff, true, f.keys, f.throttle, f.generator);
    off.current()->setValue(QStringLiteral("not-the-password"));
    WAIT_FOR_FLOW(off.submitFlow());
    QCOMPARE(off.currentError(), QStringLiteral("Wrong password."));
    QVERIFY(!off.done());
    QCOMPARE(f.keys.protection(), Protection::Password);
    // With the first submit this makes five wrong tries, and the fifth starts a wait of 30
    // seconds. Only the start of the message is compared, as the text may go on after the time.
    for (int more = 0; more < 4; ++more)
        WAIT_FOR_FLOW(off.submitFlow());
    QVERIFY2(off.currentError().startsWith(QLatin1String("Too many wrong passwords. Try again in 0:30")),
             qPrintable(off.currentError()));
    // While the wait runs even the right password is not tried.
    off.current()->setValue(password);
    WAIT_FOR_FLOW(off.submitFlow());
    // The password is right this time, so only the running wait can have stopped it.
    QVERIFY(!off.done());
    QCOMPARE(f.keys.protection(), Protection::Password);

    // After the wait the right one turns it off.
    f.ui.fx.clock.advance(31'000);
    // The password is not typed again: the refused submit has to leave the field as it was.
    WAIT_FOR_FLOW(off.submitFlow());
    QVERIFY2(off.done(), qPrintable(off.failure() + off.currentError()));
    QCOMPARE(f.keys.protection(), Protection::Off);
}

void TestEncryption::keyringFailureSaysWhyAndKeepsTheVault()
{
    EncryptionFixture f;
    // The stored token is the witness for the vault's content. It is read back after the failed
    // change and again after the successful one.
    QVERIFY(f.ui.fx.core->secureStorage().write(PreferenceKeys::accessToken.key(), QStringLiteral("token-1")));
    f.keyring.status = Keyring::Status::Locked;
    VaultChangeForm form(Action::TurnOnWithKeyring, false, f.keys, f.throttle, f.generator);
    WAIT_FOR_FLOW(form.submitFlow());
    QVERIFY(!form.done());
    // A failed change must end the busy state, otherwise the same form could not be submitted a
    // second time.
    QVERIFY(!form.busy());
    QVERIFY(!form.failure().isEmpty());
    QCOMPARE(f.keys.protection(), Protection::Off);
    // Comparing with an optional keeps a missing entry apart from one that is there but empty.
    QCOMPARE(f.ui.fx.core->secureStorage().read(PreferenceKeys::accessToken.key()),
             std::optional<QString>(QStringLiteral("token-1")));

    // Once the keyring answers, the same dialog goes through.
    f.keyring.status = Keyring::Status::Ok;
    WAIT_FOR_FLOW(form.submitFlow());
    QVERIFY2(form.done(), qPrintable(form.failure()));
    // The text of the first failure must not remain once the second try has worked.
    QVERIFY(form.failure().isEmpty());
    QCOMPARE(f.keys.protection(), Protection::Keyring);
    // The vault is encrypted by now, so reading the same token shows that the conversion carried
    // the entry over.
    QCOMPARE(f.ui.fx.core->secureStorage().read(PreferenceKeys::accessToken.key()),
             std::optional<QString>(QStringLiteral("token-1")));
}

void TestEncryption::offerIsMadeOnce()
{
    EncryptionFixture f;
    auto owner = std::make_unique<QObject>();
    QPointer<QObject> context(owner.get());
    // A single answer is queued for the two calls of offerOnce, so the second call has nothing to
    // answer a dialog with.
    f.ui.dialogs.answers.enqueue(false);   // "Not now"
    WAIT_FOR_FLOW(f.flows.offerOnce(context));
    QCOMPARE(f.ui.dialogs.requests.size(), 1);
    const QVariantMap offer = f.ui.dialogs.requests.first().args;
    QCOMPARE(offer.value(QStringLiteral("confirmLabel")).toString(), QStringLiteral("Encrypt with the keyring"));
    QCOMPARE(offer.value(QStringLiteral("cancelLabel")).toString(), QStringLiteral("Not now"));
    // The flag is stored although the offer was declined. The optional makes the check fail as
    // well when nothing was stored.
    QCOMPARE(f.ui.fx.core->preferences().getBool(PreferenceKeys::vaultEncryptionOffered.key()),
             std::optional<bool>(true));
    QCOMPARE(f.keys.protection(), Protection::Off);

    // Remembered: not offered again (the scripted host fails on any further dialog).
    WAIT_FOR_FLOW(f.flows.offerOnce(context));
    QCOMPARE(f.ui.dialogs.requests.size(), 1);
}

void TestEncryption::securityRowsFollowTheState()
{
    EncryptionFixture f;
    // The status is set before the first refresh, because the rows offered depend on whether a
    // keyring answers.
    f.keyring.status = Keyring::Status::NoService;
    SettingsSecurity security(&f.flows);
    WAIT_FOR_FLOW(security.refreshFlow());
    // The names are read afresh at each call and kept in order, so the comparisons also fix the
    // sequence of the rows.
    const auto actionNames = [&] {
        QStringList names;
        for (const QVariant &row : security.actions())
            names.append(row.toMap().value(QStringLiteral("action")).toString());
        return names;
    };
    QCOMPARE(security.state(), QStringLiteral("off"));
    // No keyring answers: only the password is offered.
    QCOMPARE(actionNames(), QStringList{QStringLiteral("turnOnWithPassword")});

    f.keyring.status = Keyring::Status::Ok;
    // The keyring's new status reaches the rows through another refresh, which adds the keyring
    // action ahead of the password one.
    WAIT_FOR_FLOW(security.refreshFlow());
    QCOMPARE(actionNames(), (QStringList{QStringLiteral("turnOnWithKeyring"), QStringLiteral("turnOnWithPassword")}));

    // Nothing is filled in, as a change to the keyring from an unprotected vault asks for no
    // password. The form is just submitted.
    f.answerChangeWith([](VaultChangeForm &) {});
    // The spy is made after both refreshes, so it counts only what the change itself reports.
    QSignalSpy changed(&security, &SettingsSecurity::changed);
    WAIT_FOR_FLOW(security.runFlow(QStringLiteral("turnOnWithKeyring")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(security.state(), QStringLiteral("keyring"));
    QCOMPARE(security.stateText(), QStringLiteral("On, key in the keyring"));
    QCOMPARE(actionNames(), (QStringList{QStringLiteral("moveToPassword"), QStringLiteral("turnOff")}));
    QCOMPARE(f.ui.messenger.lastText(), QStringLiteral("Your vault is encrypted. Its key is in your keyring."));

    f.answerChangeWith([](VaultChangeForm &form) {
        form.newPassword()->setValue(password);
        form.confirm()->setValue(password);
    });
    // The callback fills just the new password and its confirmation, and that is enough: with the
    // key in the keyring there is no current password to ask for.
    WAIT_FOR_FLOW(security.runFlow(QStringLiteral("moveToPassword")));
    QCOMPARE(security.state(), QStringLiteral("password"));
    QCOMPARE(actionNames(), (QStringList{QStringLiteral("changePassword"), QStringLiteral("moveToKeyring"),
                                         QStringLiteral("turnOff")}));
    // The keyring no longer holds the key once a password wraps it.
    QVERIFY(f.keyring.items.isEmpty());

    // A change that was not made leaves the rows as they were.
    f.ui.dialogs.responder = {};
    // The responder was cleared so that this queued answer is used. The null value stands for a
    // cancelled dialog.
    f.ui.dialogs.answers.enqueue(QVariant());
    // The spy still holds the signals of the earlier changes, and the check below is about this
    // cancelled one alone.
    changed.clear();
    WAIT_FOR_FLOW(security.runFlow(QStringLiteral("turnOff")));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(security.state(), QStringLiteral("password"));
}

void TestEncryption::passwordGateAsksOnlyWithAPassword()
{
    EncryptionFixture f;
    RecordingLock inner;
    VaultPasswordGate gate(inner, f.keys, f.ui.dialogs, f.throttle, f.generator);
    auto owner = std::make_unique<QObject>();
    QPointer<QObject> context(owner.get());
    // Without a vault password the gate hands both calls on to the inner lock. Its yes comes back
    // as the result, and the counter reaches 2.
    QVERIFY(WAIT_FOR_FLOW(gate.authenticateToUnlock(context)));
    WAIT_FOR_FLOW(gate.ensureMandatoryLock(context));
    QCOMPARE(inner.asked, 2);

    f.answerChangeWith([](VaultChangeForm &form) {
        form.newPassword()->setValue(password);
        form.confirm()->setValue(password);
    });
    QVERIFY(WAIT_FOR_FLOW(f.flows.change(Action::TurnOnWithPassword, context)));
    // Starting from zero again lets the last count show that the inner lock was left out of
    // everything that follows.
    inner.asked = 0;
    // With a password: no PIN is forced, and both unlock actions ask the password.
    WAIT_FOR_FLOW(gate.ensureMandatoryLock(context));
    // The responder refers to this variable and does not copy it, so changing the text later is
    // enough to give the next dialog the right password.
    QString typed = QStringLiteral("wrong-password");
    f.ui.dialogs.responder = [&typed](const ScriptedDialogHost::Request &request) -> QVariant {
        auto *form = qobject_cast<VaultPasswordForm *>(request.args.value(QStringLiteral("form")).value<QObject *>());
        if (!form)
            return {};
        form->password()->setValue(typed);
        WAIT_FOR_FLOW(form->submitFlow());
        return form->done() ? QVariant(true) : QVariant(false);
    };
    // Even the call meant for the PIN leads to the vault password here, and a wrong one makes it
    // fail.
    QVERIFY(!WAIT_FOR_FLOW(gate.authenticateWithPinOnly(context)));
    typed = password;
    QVERIFY(WAIT_FOR_FLOW(gate.authenticateToUnlock(context)));
    QCOMPARE(inner.asked, 0);
    QVERIFY(f.keys.hasKey());
}

void TestEncryption::keyringWaitHoldsUntilTheKeyringAnswers()
{
    EncryptionFixture f;
    KeyringWaitController off(&f.keys);
    // Not encrypted: nothing to fetch, nothing asked.
    QVERIFY(WAIT_FOR_FLOW(off.open()));
    // The count of lookups shows that the keyring was really left alone, and not just that the
    // screen opened.
    QCOMPARE(f.keyring.lookups, 0);

    f.answerChangeWith([](VaultChangeForm &) {});
    auto owner = std::make_unique<QObject>();
    QVERIFY(WAIT_FOR_FLOW(f.flows.change(Action::TurnOnWithKeyring, QPointer<QObject>(owner.get()))));

    // A new start: a service that holds no key yet, a keyring that stays locked.
    VaultKeyService restarted(*f.ui.fx.core, f.keyring);
    // The key from turning encryption on is still in the core's memory. It has to be dropped, or
    // the new service would have no need to ask the keyring.
    f.ui.fx.core->vaultKeys().forget();
    // The keyring may lock only now, because turning encryption on needed it to take the key.
    f.keyring.status = Keyring::Status::Locked;
    KeyringWaitController wait(&restarted);
    QVERIFY(!WAIT_FOR_FLOW(wait.open()));
    QVERIFY(wait.waiting());
    // The reason under the screen's sentence says what happened, never the same again.
    QCOMPARE(wait.detail(), QStringLiteral("The keyring stayed locked."));
    QVERIFY(!restarted.hasKey());

    f.keyring.status = Keyring::Status::Ok;
    // The spy has to be in place before the retry. tryAgain() gives nothing to wait on, so the
    // check polls for the signal.
    QSignalSpy opened(&wait, &KeyringWaitController::opened);
    wait.tryAgain();
    QTRY_COMPARE(opened.size(), 1);
    QVERIFY(!wait.waiting());
    // The reason of the failed attempt must go away along with the waiting state.
    QVERIFY(wait.detail().isEmpty());
    QVERIFY(restarted.hasKey());
}

QTEST_MAIN(TestEncryption)
#include "tst_encryption.moc"
