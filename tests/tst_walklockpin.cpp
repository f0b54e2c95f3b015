// A PIN saved under another login name, through the real app and its real window:
// the lock screen says why it cannot be used and how to get back in, no dialog
// offers to set a new one, and the stored PIN is left as it was. Where the system
// can verify the user, the lock screen's controller still unlocks.
#include "lock/applockservice.h"
#include "lock/biometricservice.h"
#include "lock/userverifier.h"
#include "main/applockgate.h"
#include "platform/clock.h"
#include "screens/lock/lockscreencontroller.h"
#include "services/securestorageservice.h"
#include "support/appwalk.h"
#include "support/fakeplatform.h"
#include "support/memorypreferencestore.h"
#include "support/scriptedui.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

namespace {

// The system's verification, there and passing.
class PassingVerifier final : public UserVerifier
{
public:
    int prompts = 0;
    QCoro::Task<bool> isSupported() override { co_return true; }
    QCoro::Task<bool> verify(QString) override
    {
        ++prompts;
        co_return true;
    }
};

} // namespace

class TestWalkLockPin final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pinOfAnotherLoginIsExplainedAndKept();
    void systemCheckStillUnlocks();

private:
    // The stored form of the PIN in the data folder's preference file.
    QJsonValue storedPin() const;
};

void TestWalkLockPin::init()
{
    startServices();
}

void TestWalkLockPin::cleanup()
{
    stopApp();
}

QJsonValue TestWalkLockPin::storedPin() const
{
    QFile file(m_dir->filePath(QStringLiteral("preferences.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("app_pin_hash"));
}

void TestWalkLockPin::pinOfAnotherLoginIsExplainedAndKept()
{
    SETUP_STEP(startUnlocked());   // the PIN 2468, saved under this login
    m_view.reset();
    const QJsonValue before = storedPin();
    QVERIFY(before.toString().startsWith(QLatin1String("cvx1:")));

    // The same data folder under another user name, as `USER=x authdesk` runs it.
    const char *name = qEnvironmentVariableIsSet("USERNAME") ? "USERNAME" : "USER";
    const QByteArray owner = qgetenv(name);
    const bool ownerSet = qEnvironmentVariableIsSet(name);
    auto restore = qScopeGuard([&] {
        if (ownerSet)
            qputenv(name, owner);
        else
            qunsetenv(name);
    });
    qputenv(name, "intruder");
    SETUP_STEP(startOn(m_dir->path()));

    // Start-up offered no new PIN: the lock screen came, and says what happened.
    QQuickItem *lock = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((lock = visibleItem("lockScreen")), 10'000);
    QVERIFY(!visibleItem("createPinDialog"));
    QVERIFY(visibleItem("pinUnreadableNotice", lock));
    QCOMPARE(textOf("pinProblemTitle", lock), QStringLiteral("Your Corvantix PIN cannot be read on this login"));
    QVERIFY2(textOf("thisLogin", lock).contains(QLatin1String("user \"intruder\"")),
             qPrintable(textOf("thisLogin", lock)));
    QVERIFY(!visibleItem("usePinButton", lock));

    // Unlock: no system check here, so the way back is told again; no PIN dialog.
    click(visibleItem("unlockButton", lock));
    QQuickItem *notice = nullptr;
    QTRY_VERIFY((notice = visibleItem("confirmDialog")));
    QVERIFY(!visibleItem("createPinDialog"));
    QVERIFY(!visibleItem("enterPinDialog"));
    QVERIFY2(textOf("confirmText", notice).contains(QLatin1String("start Corvantix again under the user name")),
             qPrintable(textOf("confirmText", notice)));
    click(visibleItem("confirmButton", notice));
    QTRY_VERIFY(!visibleItem("confirmDialog"));
    QTRY_VERIFY(visibleItem("unlockButton", lock)->isEnabled());
    QVERIFY(visibleItem("lockScreen"));
    QVERIFY(!visibleItem("homePage"));
    m_view.reset();
    QCOMPARE(storedPin(), before);

    // Under the owner's name again, the owner's PIN unlocks.
    restore.dismiss();
    if (ownerSet)
        qputenv(name, owner);
    else
        qunsetenv(name);
    SETUP_STEP(startOn(m_dir->path()));
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("lockScreen"), 10'000);
    QVERIFY(!visibleItem("pinUnreadableNotice"));
    SETUP_STEP(unlockWithPin());
    QTRY_VERIFY(visibleItem("homePage"));
}

void TestWalkLockPin::systemCheckStillUnlocks()
{
    MemoryPreferenceStore prefs;
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure(prefs, host, random);
    PassingVerifier verifier;
    ScriptedDialogHost dialogs;   // any dialog fails the test
    FixedClock clock(1'718'000'000'123);
    BiometricService biometric(verifier, secure, prefs, dialogs, random, clock);
    AppLockService service(biometric, prefs, clock, dialogs);
    AppLockGate gate(service);
    QVERIFY(biometric.setAppPin(QStringLiteral("1357")));
    host.env[QStringLiteral("USER")] = QStringLiteral("intruder");
    const std::optional<QString> stored = prefs.getString(QStringLiteral("app_pin_hash"));

    LockScreenController controller(gate, {}, &host);
    QVERIFY(controller.isPinUnreadable());
    QVERIFY2(controller.thisLogin().contains(QLatin1String("user \"intruder\"")), qPrintable(controller.thisLogin()));
    QSignalSpy unlocked(&controller, &LockScreenController::unlocked);
    QSignalSpy busy(&controller, &LockScreenController::unlockingChanged);
    controller.unlock();
    QTRY_COMPARE(busy.count(), 2);
    QCOMPARE(unlocked.count(), 1);
    QCOMPARE(verifier.prompts, 1);
    QVERIFY(dialogs.requests.isEmpty());
    QCOMPARE(prefs.getString(QStringLiteral("app_pin_hash")), stored);
    QVERIFY(controller.isPinUnreadable());
}

QTEST_MAIN(TestWalkLockPin)
#include "tst_walklockpin.moc"
