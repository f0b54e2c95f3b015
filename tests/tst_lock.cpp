// The app lock: PIN hashing and checking, the PIN dialogs' forms, the unlock and
// mandatory-lock policy over a scripted user verification and a scripted user at
// the dialogs, and the polkit verifier against a private message bus.
#include "lock/applockservice.h"
#include "lock/backoffcopy.h"
#include "lock/biometricservice.h"
#include "lock/pinforms.h"
#include "lock/pinthrottle.h"
#include "lock/polkituserverifier.h"
#include "platform/clock.h"
#include "services/securestorageservice.h"
#include "storage/recordstore.h"
#include "support/fakeplatform.h"
#include "support/flowwait.h"
#include "support/memorypreferencestore.h"
#include "support/scriptedui.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Dialog kinds are compared as text, so a failing row prints names rather than numbers. These
// constants and kinds() of the lock fixture both go through Ui::nameOf, so a renamed kind changes
// both sides of a comparison together.
const QString enterPinKind = Ui::nameOf(Ui::DialogKind::EnterPin);
const QString createPinKind = Ui::nameOf(Ui::DialogKind::CreatePin);
const QString changePinKind = Ui::nameOf(Ui::DialogKind::ChangePin);
const QString introKind = Ui::nameOf(Ui::DialogKind::LockIntro);
const QString noticeKind = Ui::nameOf(Ui::DialogKind::Confirm);

// "1234" hashed with the first 16 bytes of SeededRandomSource(1), computed apart
// from this code base.
const QString goldenSalt = u"MFV6n8TpDjNYfaLH7BE2Ww=="_s;
// 44 Base64 characters with one "=" hold 32 bytes. The digest happens to contain exactly one '+',
// and the "URL-safe alphabet" row of verifyHashedPin_data depends on it: without a '+' to replace,
// that row would be the valid hash again and its expected false would fail.
const QString goldenDigest = u"9oovczajHcN2th04p3ELO8os84P6T5TciffjkzO+QCk="_s;
// The stored form is three fields joined by colons. Standard Base64 has no colon in its alphabet,
// so splitting at ':' gives back exactly the marker, the salt and the digest.
const QString goldenHash = u"pinv1:"_s + goldenSalt + u':' + goldenDigest;

// The texts are written out here instead of being taken from the forms, so a change of wording in
// a form fails the rows that expect it and has to be repeated here on purpose.
const QString tooShort = u"PIN must be at least 4 digits."_s;
const QString mismatch = u"PINs do not match."_s;
const QString digitsOnly = u"PIN must contain digits only."_s;
const QString wrongCurrent = u"Current PIN is incorrect."_s;
const QString notSaved = u"Could not save the PIN. Try again."_s;
const QString noPinText = u"No Corvantix PIN is set yet. Unlock with your computer's password, then set a PIN in "
                          "Settings."_s;

// Every log line of the process, to check texts and that no PIN reaches them.
QStringList g_logLines;
// Kept apart from g_logLines because unlockFallsBackToPin empties that list before each of its
// flows, which would lose warnings written by earlier rows. corruptHashIsLoggedOncePerProcess
// needs the total over all of them.
QStringList g_corruptHashWarnings;   // never cleared: counted for the whole process
// Set when recordMessage is installed and put back in cleanupTestCase. It may be null, which
// recordMessage checks before it forwards.
QtMessageHandler g_previousHandler = nullptr;

// Installed for the whole run by initTestCase. It stores each message first and then hands it on
// unchanged, so the test runner's own output still shows what was logged.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_logLines.append(message);
    // The warning about an undecodable hash is recognised by its level and by the word "Base64" in
    // its text. If that text loses the word, nothing is counted here and the last test fails with
    // 0 instead of 1.
    if (type == QtWarningMsg && message.contains(u"Base64"))
        g_corruptHashWarnings.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The system's verification as the test wants it to answer.
enum class Reply { Yes, No, PlatformError, OtherError, NoAgent };

// Answers as the row asks, without touching the system. Both overrides are coroutines that finish
// without waiting, and an exception thrown by resolve is kept in the task and thrown again where
// the caller awaits it, just as a failing D-Bus call would surface.
class ScriptedVerifier final : public UserVerifier
{
public:
    // With both answers at No, a fixture that sets nothing behaves like a computer without a
    // system check. The tests of the PIN dialogs rely on that: no prompt comes before their
    // dialog.
    Reply supported = Reply::No;
    Reply verified = Reply::No;
    // One entry for each prompt, holding the reason shown to the user. An empty list is how the
    // tests tell that the prompt was never asked for.
    QStringList reasons;

    QCoro::Task<bool> isSupported() override { co_return resolve(supported); }
    QCoro::Task<bool> verify(QString reason) override
    {
        // Recorded before the answer is worked out, because resolve may throw. Otherwise a prompt
        // that fails would look like one that was not shown, and the rows with PlatformError,
        // OtherError or NoAgent expect it to count as prompted.
        reasons.append(reason);
        co_return resolve(verified);
    }

private:
    // Turns the scripted answer into a result or an exception. Both isSupported and verify use it,
    // so one enumerator can stand for a failing support query in one row and for a failing prompt
    // in another.
    static bool resolve(Reply reply)
    {
        switch (reply) {
        case Reply::Yes:
            return true;
        case Reply::No:
            return false;
        case Reply::PlatformError:
            // Code and message both end up in the log line that unlockFallsBackToPin_data expects:
            // "Device auth platform error: " followed by the code, a blank and "no agent".
            throw UserVerificationError(u"org.freedesktop.PolicyKit1.Error.Failed"_s, u"no agent"_s);
        case Reply::OtherError:
            // An exception that is not a UserVerificationError, to show that the unlock flow also
            // survives errors it has no code for. It is logged as "Device auth error: boom" and
            // the PIN is asked for.
            throw std::runtime_error("boom");
        case Reply::NoAgent:
            // The same type as PlatformError with the same message; the code alone differs. The
            // policy must look at the code, since this one allows a first PIN to be created where
            // another failure leaves the app locked.
            throw UserVerificationError(QString::fromLatin1(UserVerificationError::noAgentCode), u"no agent"_s);
        }
        // The switch returns or throws for each enumerator, so this is reached just for a value
        // outside the enumeration, which then counts as a refusal.
        return false;
    }
};

// What the user does at one PIN dialog: each try is submitted like a press of the
// main button; the dialog closes with true at the first accepted try, else with
// `close` (false: Cancel; an invalid QVariant: dismissed, as at a lock).
struct DialogScript
{
    // Each inner list is one press of the main button, with a text for each field. Its length
    // selects the form's submit: one text for entering a PIN, two for creating one, three for
    // changing one.
    QList<QStringList> tries;
    QVariant close = false;
};

// The error lines a form shows, in field order, joined by "|" ("" where clear).
QString errorLines(const QObject *form)
{
    // The result has as many parts as the form has error properties: "a" for the form that asks
    // for a PIN, "a|b" for creating and "a|b|c" for changing. A form without errors therefore
    // gives "", "|" or "||". saveError is left out and is checked by name where it matters.
    QStringList lines;
    for (const char *name : {"currentError", "pinError", "confirmError"}) {
        // A property the form does not declare is skipped rather than added as an empty part,
        // which keeps the number of bars tied to the kind of form.
        if (form->metaObject()->indexOfProperty(name) >= 0)
            lines.append(form->property(name).toString());
    }
    return lines.join(u'|');
}

// Calls the form's submit as the view does, through the meta-object.
bool submit(QObject *form, const QStringList &texts)
{
    // Stays false when the call itself cannot be made, so a broken call reads as a refused try.
    // The separate flag below tells the two apart.
    bool accepted = false;
    bool invoked = false;
    // invokeMethod looks the method up by name and argument types at run time. A renamed submit or
    // a changed parameter type still compiles and shows up here as a call that returns false.
    if (texts.size() == 1)
        invoked = QMetaObject::invokeMethod(form, "submit", Q_RETURN_ARG(bool, accepted), Q_ARG(QString, texts[0]));
    else if (texts.size() == 2)
        invoked = QMetaObject::invokeMethod(form, "submit", Q_RETURN_ARG(bool, accepted), Q_ARG(QString, texts[0]),
                                            Q_ARG(QString, texts[1]));
    else if (texts.size() == 3)
        invoked = QMetaObject::invokeMethod(form, "submit", Q_RETURN_ARG(bool, accepted), Q_ARG(QString, texts[0]),
                                            Q_ARG(QString, texts[1]), Q_ARG(QString, texts[2]));
    // Reached when the lookup failed or the script has no texts, or more than three. Without this
    // line the test would fail later on a missing unlock, with nothing that points to the call.
    if (!invoked)
        qWarning("submit with %d texts could not be called", int(texts.size()));
    return accepted;
}

// A lock over memory stores, a scripted verification and a scripted user at the
// dialogs. The intro dialog is closed with "Continue".
struct LockFixture
{
    // The order of the members matters: the services are given references to members declared
    // above them, from the stores to `secure`, then `biometric`, then `lock`. Construction follows
    // this order and destruction reverses it, so no service outlives what it refers to.
    MemoryPreferenceStore prefs;
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure{prefs, host, random};
    ScriptedVerifier verifier;
    ScriptedDialogHost dialogs;
    // A moment with odd milliseconds, so a value cut to whole seconds would be noticed.
    // recordAppActivityStoresTheClock expects exactly this number.
    FixedClock clock{1'718'000'000'123};
    BiometricService biometric{verifier, secure, prefs, dialogs, random, clock};
    AppLockService lock{biometric, prefs, clock, dialogs};
    // The object on whose behalf the dialogs are shown. context() gives out a QPointer to it,
    // which turns null by itself when a test resets this member, even in the middle of a flow that
    // already holds the pointer.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();

    // One script for each PIN dialog, used in the order the dialogs come up. The intro does not
    // take one, and notices are answered from the queue of `dialogs` instead.
    QQueue<DialogScript> scripts;
    QStringList errors;                     // error lines after each try
    // Guarded pointers, because the flows delete their forms. A test can read a form while its
    // deletion is pending and can also check that it is really gone afterwards.
    QList<QPointer<QObject>> forms;         // every form a dialog was given
    // Runs once, at the first dialog of any kind that reaches play, before that dialog gets its
    // answer.
    std::function<void()> whileDialogOpen;  // e.g. the owner goes away
    // Called right before each submit, after the form has been added to `forms`, so it may read
    // the form's state left by the previous try through forms.last().
    std::function<void(int)> beforeTry;     // gets the try's index within its dialog

    LockFixture()
    {
        // The lambda holds `this`, so the fixture has to stay at its address for as long as
        // `dialogs` lives. That is why copying and moving are disabled below.
        dialogs.responder = [this](const ScriptedDialogHost::Request &request) { return play(request); };
    }
    // Passes on how many scripts are left and how many forms were shown, so a dialog that was
    // scripted but never came up does not pass unnoticed, even in tests that do not look at the
    // queue themselves.
    ~LockFixture() { ScriptedLeftovers::fail("PIN dialog script", scripts.size(), forms.size()); }
    Q_DISABLE_COPY_MOVE(LockFixture)

    [[nodiscard]] QPointer<QObject> context() const { return owner.get(); }
    // The dialogs in the order they were asked for, including intro and notices. Comparing the
    // whole list also catches an extra dialog or a changed order.
    [[nodiscard]] QStringList kinds() const
    {
        QStringList out;
        for (const auto &request : dialogs.requests)
            out.append(Ui::nameOf(request.kind));
        return out;
    }
    // Reads through the storage service, so the tests see the opened value and not the protected
    // text in the preferences. A missing entry gives an empty string, the same text an invalid
    // QVariant has, which verifyStoredPin uses to compare "nothing stored" without a special case.
    [[nodiscard]] QString storedHash() { return secure.read(u"app_pin_hash"_s).value_or(QString()); }

    // Plays the user at one dialog and returns what the dialog answers. Each try goes to the real
    // form, so the checks, the storing and the error lines are those of the app; just the typing
    // and the closing are scripted.
    QVariant play(const ScriptedDialogHost::Request &request)
    {
        // The hook is taken out of the member before it is called. A second dialog in the same
        // flow then finds it empty, and the hook does not fire again.
        if (whileDialogOpen)
            std::exchange(whileDialogOpen, {})();
        // Answered before any script is looked at, so a test that expects the intro and a PIN
        // dialog queues a script for the PIN dialog alone.
        if (request.kind == Ui::DialogKind::LockIntro)
            return true;
        auto *form = request.args.value(u"form"_s).value<QObject *>();
        // A request without a form ends here too, for example a notice for which no answer was
        // queued.
        if (!form || scripts.isEmpty()) {
            // qFail marks the test as failed but does not leave the function. The invalid answer
            // returned after it counts as a dismissed dialog, so the waiting flow comes to its end
            // instead of hanging.
            QTest::qFail(qPrintable(u"a %1 dialog was shown that the test did not script"_s.arg(Ui::nameOf(request.kind))),
                         __FILE__, __LINE__);
            return {};
        }
        // Added before the tries are played, because beforeTry reads the current form as the last
        // one in the list.
        forms.append(form);
        const DialogScript script = scripts.dequeue();
        for (int i = 0; i < script.tries.size(); ++i) {
            if (beforeTry)
                beforeTry(i);
            const bool accepted = submit(form, script.tries[i]);
            // Noted after accepted tries as well. The expected lists therefore end with a clear
            // entry when the last try succeeds, as in "Invalid PIN", "Invalid PIN", "".
            errors.append(errorLines(form));
            if (accepted)
                return true;
        }
        // Reached when no try was accepted or none was scripted. The form has refused by now, so a
        // script that closes with true shows whether the flow trusts the dialog's answer alone.
        return script.close;
    }
};

// A wall clock and the clock that counts from the computer's start, which the test
// can move apart as a user setting the time, or a restart of the computer, does.
class BootClock final : public Clock
{
public:
    // Changing `wall` alone is the user setting the time. A restart of the computer is played by
    // changing the two fields below it, while `wall` runs on.
    qint64 wall = 1'718'000'000'123;
    QString bootId = u"boot-1"_s;
    qint64 sinceStart = 90'000;

    [[nodiscard]] qint64 nowMs() const override { return wall; }
    // Both values belong together: a count of milliseconds since the start means something just
    // within the boot that the id names. This clock can give them at any time; the optional is
    // never empty here.
    [[nodiscard]] std::optional<BootInstant> sinceBoot() const override { return BootInstant{bootId, sinceStart}; }
    // Time goes by: both clocks move.
    void pass(qint64 ms)
    {
        // Real time moves both clocks by the same amount. A test that moves one of them alone is
        // describing a change of the settings, so waits should be let run out with pass.
        wall += ms;
        sinceStart += ms;
    }
};

// The wrong-PIN counters as the app keeps them: protected preferences over a
// memory store, and the second copy in a real "settings" box.
struct BackoffFixture
{
    // Declared first so that it is destroyed last: the record store opened in this folder is
    // closed before the folder is removed.
    QTemporaryDir dir;
    MemoryPreferenceStore prefs;
    FakeHostInfo host;
    SeededRandomSource random;
    SecureStorageService secure{prefs, host, random};
    BootClock clock;
    RecordStore records{dir.path()};
    // A reference into `records`, which owns the box. The tests use it to remove or damage the
    // second copy behind the throttle's back.
    Box &settings = records.openBox(u"settings"_s);
    BoxBackoffCopy copy{settings};

    // A start of the app: a throttle of its own over the same stores.
    [[nodiscard]] PinThrottle start() { return PinThrottle(secure, clock, &copy); }
    // Removes the count and both retry times but leaves the copy in the box alone, like someone
    // deleting entries from the preference file by hand. The wait then has to come from the box.
    void removeFromPreferences()
    {
        for (const char *key : {PinThrottle::failuresKey, PinThrottle::retryAtKey, PinThrottle::retryAtBootKey})
            prefs.remove(QString::fromLatin1(key));
    }
};

// One entry of polkit's EnumerateActions: (ssssssuuua{ss}).
struct FakeAction
{
    // The one field that differs between the actions of a test. The other nine of the wire
    // structure are filled with fixed values when it is written.
    QString id;
};

// Order and types of what is written decide the D-Bus signature: six strings, three unsigned
// numbers and a map. The explicit quint32 matters, since a plain int would be sent as a signed
// number and give another signature.
QDBusArgument &operator<<(QDBusArgument &out, const FakeAction &action)
{
    out.beginStructure();
    out << action.id << u"Unlock"_s << u"Unlock Corvantix"_s << u"Corvantix"_s << QString() << QString()
        << quint32(2) << quint32(2) << quint32(2) << QMap<QString, QString>{};
    out.endStructure();
    return out;
}

// Needed because registering a type with Qt's D-Bus module takes both operators, although this
// test just writes actions. It reads the id and leaves the structure; the fields after the id are
// not looked at.
const QDBusArgument &operator>>(const QDBusArgument &in, FakeAction &action)
{
    in.beginStructure();
    in >> action.id;
    in.endStructure();
    return in;
}

// A polkit authority on a private bus: lists the actions it is given and answers
// CheckAuthorization with `authorized`, or with `errorName` when that is set.
class FakeAuthority final : public QDBusVirtualObject
{
public:
    // The fields from here to errorName are read anew at each call, so a test sets them before it
    // lets the verifier ask.
    QStringList actions;
    bool authorized = true;
    bool challenge = false;   // with authorized false: no agent could ask
    QString errorName;
    // Each request in the order it arrived, refused ones included. The test reads from it which
    // methods were called, how often and with which arguments.
    QList<QDBusMessage> calls;

    // The verifier is expected to call the methods directly, so there is no description of the
    // interface to offer.
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Noted before any reply goes out, so a call answered with an error is counted like the
        // others.
        calls.append(message);
        // Takes precedence over the method's own answer, so one setting makes both the support
        // query and the prompt fail with the same error name.
        if (!errorName.isEmpty()) {
            connection.send(message.createErrorReply(errorName, u"refused by the test"_s));
            return true;
        }
        if (message.member() == u"EnumerateActions") {
            QDBusArgument list;
            // The element type has to be named up front, because the signature of the array must
            // be known even when `actions` is empty.
            list.beginArray(QMetaType::fromType<FakeAction>());
            for (const QString &id : actions)
                list << FakeAction{id};
            list.endArray();
            // The finished argument is wrapped in a QVariant as it is. Qt then sends the written
            // structure unchanged, and no list type has to be registered for it.
            connection.send(message.createReply(QVariant::fromValue(list)));
        } else if (message.member() == u"CheckAuthorization") {
            QDBusArgument result;
            // The reply is a single structure of two booleans and a map, not three separate
            // values. Without beginStructure and endStructure the message would have the signature
            // "bba{ss}" rather than "(bba{ss})".
            result.beginStructure();
            result << authorized << challenge << QMap<QString, QString>{};
            result.endStructure();
            connection.send(message.createReply(QVariant::fromValue(result)));
        } else {
            // False tells Qt that the message was not handled, and the caller gets an error reply
            // instead of waiting for one that never comes.
            return false;
        }
        return true;
    }
};

// The prompt's answer, or the code of the error it threw.
QCoro::Task<std::pair<bool, QString>> verifyCatching(PolkitUserVerifier &verifier)
{
    // The exception is turned into a value inside the coroutine so that a test can compare it. An
    // empty code means that nothing was thrown. Errors of other types are not caught and still
    // reach the waiting test. The verifier is taken by reference, so it must live until the task
    // has finished.
    try {
        const bool verified = co_await verifier.verify(u"Unlock Corvantix"_s);
        co_return std::pair{verified, QString()};
    } catch (const UserVerificationError &error) {
        co_return std::pair{false, error.code()};
    }
}

} // namespace

// These have to stand outside the unnamed namespace, at global scope, since they specialise a Qt
// template. The data tables need them to carry both types in a column.
Q_DECLARE_METATYPE(DialogScript)
Q_DECLARE_METATYPE(Reply)

class TestLock final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order of their declaration, with this one first and
    // cleanupTestCase last. A test added below corruptHashIsLoggedOncePerProcess would take its
    // bad hashes out of that test's count.
    void initTestCase();
    // Runs after each row of each test, also after a failed one.
    void cleanup();

    void hashFormat();
    void samePinTwiceGivesTwoHashesThatBothVerify();
    void verifyHashedPin_data();
    void verifyHashedPin();
    void verifyStoredPin_data();
    void verifyStoredPin();
    void constantTimeEquals_data();
    void constantTimeEquals();

    void createPinForm_data();
    void createPinForm();
    void changePinForm_data();
    void changePinForm();
    void editsClearTheLinesTheyFix_data();
    void editsClearTheLinesTheyFix();
    void enterPinDialog_data();
    void enterPinDialog();
    void settingsPinDialog_data();
    void settingsPinDialog();

    void unlockFallsBackToPin_data();
    void unlockFallsBackToPin();
    void lockPaths_data();
    void lockPaths();
    void pinNotSavedKeepsTheDialogOpen_data();
    void pinNotSavedKeepsTheDialogOpen();
    void pinNotSavedIsNoSuccess();
    void pinWaitSchedule_data();
    void pinWaitSchedule();
    void triesDuringAWaitAreNotCounted();
    void enterPinDialogShowsTheWait();
    void currentPinOfAChangeCountsAsATry();
    void ensureMandatoryLock_data();
    void ensureMandatoryLock();
    void introShowsOncePerInstall();
    void goneContextStops_data();
    void goneContextStops();
    void recordAppActivityStoresTheClock();
    void unreadablePinIsKept_data();
    void unreadablePinIsKept();
    void backoffHolds_data();
    void backoffHolds();

    void polkitWithoutBus();
    void polkitOnPrivateBus_data();
    void polkitOnPrivateBus();

    // Has to stay behind the tests that store undecodable hashes. It counts the warnings of the
    // whole process, so moved further up it would still pass but no longer prove anything about
    // the rows that run later.
    void corruptHashIsLoggedOncePerProcess();
    void cleanupTestCase();

private:
    // Started by the first row of polkitOnPrivateBus and shared by the rows after it. It stays
    // idle when that test is not run or dbus-daemon is missing.
    QProcess m_busDaemon;
    // Empty until the daemon has printed its address, which makes it the mark for "not started
    // yet".
    QString m_busAddress;
};

void TestLock::initTestCase()
{
    // Debug messages of this category are switched on explicitly. unlockFallsBackToPin compares
    // them word for word, and with the category off it would find an empty log.
    QLoggingCategory::setFilterRules(u"corvantix.app.debug=true"_s);
    // From here on each message is recorded. The handler returned is kept so that messages can be
    // passed on and the old state restored at the end.
    g_previousHandler = qInstallMessageHandler(recordMessage);
    qRegisterMetaType<Reply>();
    // The D-Bus types must be registered before the first message with them is built or read. The
    // authority writes this map in both of its replies, and FakeAction needs it as its last field.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<FakeAction>();
}

// Qt Test calls this after the test function has returned, when its fixture is already destroyed.
// A form still waiting for deletion then goes after the services it refers to, so a form's
// destructor must not use them.
void TestLock::cleanup()
{
    // Forms are deleted with deleteLater once their dialog answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLock::hashFormat()
{
    LockFixture fx;
    // Hashing has to be the first thing that draws from the fixture's random source. Anything that
    // takes bytes before it, such as storing a PIN, would give another salt, and the golden value
    // would no longer match.
    const QString hash = fx.biometric._hashPin(u"1234"_s);
    QCOMPARE(hash, goldenHash);
    const QStringList fields = hash.split(u':');
    QCOMPARE(fields.size(), 3);
    // 16 bytes of salt make six groups of three, the last one padded: 6 * 4 = 24 characters.
    QCOMPARE(fields[1].size(), 24);
    // 32 bytes of digest make eleven groups, the last one padded: 11 * 4 = 44 characters.
    QCOMPARE(fields[2].size(), 44);
}

void TestLock::samePinTwiceGivesTwoHashesThatBothVerify()
{
    LockFixture fx;
    // A new fixture must start without a PIN, or the later check of hasAppPin would say nothing.
    QVERIFY(!fx.biometric.hasAppPin());
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    const QString first = fx.storedHash();
    // Setting the same PIN again draws a fresh salt, so the whole hash changes although the PIN
    // does not. Two equal PINs cannot be told from their stored values.
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    const QString second = fx.storedHash();
    QVERIFY(first.startsWith(u"pinv1:"));
    QVERIFY(first != second);
    // The first hash is no longer stored at this point. _verifyHashedPin works on the hash it is
    // given and takes the salt from it, so old and new value both verify.
    QVERIFY(fx.biometric._verifyHashedPin(u"2468"_s, first));
    QVERIFY(fx.biometric._verifyHashedPin(u"2468"_s, second));
    QVERIFY(fx.biometric.hasAppPin());
    // setAppPin also writes this flag, in the clear. verifyStoredPin uses its absence to show that
    // a failed check wrote nothing.
    QCOMPARE(fx.prefs.getBool(u"app_pin_enabled"_s), std::optional<bool>(true));
    // The hash is kept protected, never in the clear.
    QVERIFY(!fx.prefs.getString(u"app_pin_hash"_s).value_or(QString()).contains(first));
}

void TestLock::verifyHashedPin_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("matches");

    // Valid Base64 of 44 characters, but with two "=" it holds 31 bytes. It decodes without an
    // error and must be refused because of its length, not because of its spelling.
    const QString shortDigest = u"9oovczajHcN2th04p3ELO8os84P6T5TciffjkzO+QA=="_s;   // 31 bytes
    QTest::newRow("the exact PIN") << goldenHash << u"1234"_s << true;
    // The right PIN with something added, to show that the whole text is hashed and not just its
    // beginning.
    QTest::newRow("a fifth digit") << goldenHash << u"12345"_s << false;
    // The service does not trim. Removing blanks around the input is done by the forms, so a blank
    // that gets this far is part of the PIN.
    QTest::newRow("a leading blank") << goldenHash << u" 1234"_s << false;
    QTest::newRow("another PIN") << goldenHash << u"4321"_s << false;
    // Too few and too many fields are both refused, although the four-field row begins with a
    // completely valid hash.
    QTest::newRow("two fields") << u"pinv1:"_s + goldenSalt << u"1234"_s << false;
    QTest::newRow("four fields") << goldenHash + u":x"_s << u"1234"_s << false;
    QTest::newRow("wrong first field") << u"pinv2:"_s + goldenSalt + u':' + goldenDigest << u"1234"_s << false;
    QTest::newRow("digest of another length") << u"pinv1:"_s + goldenSalt + u':' + shortDigest << u"1234"_s << false;
    // An empty field decodes to zero bytes. If the comparison ran over the stored length, nothing
    // would be compared and any PIN would pass.
    QTest::newRow("empty digest") << u"pinv1:"_s + goldenSalt + u':' << u"1234"_s << false;
    // From here on the rows ask for strict decoding. Qt's decoder in its default mode passes over
    // characters outside the alphabet, so a damaged salt would quietly become a different one
    // instead of being reported.
    QTest::newRow("salt not Base64") << u"pinv1:MFV6n8Tp*jNYfaLH7BE2Ww==:"_s + goldenDigest << u"1234"_s << false;
    // A lenient decoder would still get the right 32 bytes out of this text, and the PIN would
    // match. The row shows that the missing "=" is enough to refuse it.
    QTest::newRow("digest without padding") << u"pinv1:"_s + goldenSalt + u':' + goldenDigest.chopped(1) << u"1234"_s
                                            << false;
    // Like the missing padding, this would match if blanks were skipped while decoding.
    QTest::newRow("digest with a blank") << u"pinv1:"_s + goldenSalt + u": "_s + goldenDigest << u"1234"_s << false;
    // The other Base64 alphabet writes '-' for '+'. The copy is made first because replace changes
    // the string it is called on.
    QTest::newRow("URL-safe alphabet") << u"pinv1:"_s + goldenSalt + u':' + QString(goldenDigest).replace(u'+', u'-')
                                       << u"1234"_s << false;
}

void TestLock::verifyHashedPin()
{
    QFETCH(QString, stored);
    QFETCH(QString, pin);
    QFETCH(bool, matches);
    LockFixture fx;
    // The check on its own, with the hash as an argument. The store is not involved yet.
    QCOMPARE(fx.biometric._verifyHashedPin(pin, stored), matches);
    // The same through the store.
    QVERIFY(fx.secure.write(u"app_pin_hash"_s, stored));
    // The same answer is expected on the way through the store, so a malformed value must not open
    // the app by being treated as something other than a hash. The rows with bad Base64 also feed
    // the count of the last test.
    QCOMPARE(fx.biometric.verifyAppPin(pin), matches);
}

void TestLock::verifyStoredPin_data()
{
    QTest::addColumn<QVariant>("stored");   // invalid: nothing stored
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("hasPin");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<bool>("upgraded");   // a "pinv1:" hash of `pin` stored afterwards

    QTest::newRow("nothing stored") << QVariant() << u"1234"_s << false << false << false;
    // Empty stored value and empty PIN are equal as text. Nothing set must still not mean that an
    // empty entry unlocks.
    QTest::newRow("empty value is no PIN") << QVariant(QString()) << QString() << false << false << false;
    QTest::newRow("hash, right PIN") << QVariant(goldenHash) << u"1234"_s << true << true << false;
    // Once a plain PIN matches, it is known to be right and can be replaced by its hash. On a
    // mismatch, the next row, the stored value has to stay exactly as it is.
    QTest::newRow("legacy plain PIN, match upgrades") << QVariant(u"1234"_s) << u"1234"_s << true << true << true;
    QTest::newRow("legacy plain PIN, mismatch keeps it") << QVariant(u"1234"_s) << u"4321"_s << true << false << false;
    QTest::newRow("legacy plain PIN, blank differs") << QVariant(u"1234"_s) << u"1234 "_s << true << false << false;
}

void TestLock::verifyStoredPin()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, pin);
    QFETCH(bool, hasPin);
    QFETCH(bool, matches);
    QFETCH(bool, upgraded);
    LockFixture fx;
    // An empty value can only have come from an older version, in the clear.
    if (stored.toString().isEmpty() && stored.isValid())
        QVERIFY(fx.prefs.setString(u"app_pin_hash"_s, QString()));
    else if (stored.isValid())
        QVERIFY(fx.secure.write(u"app_pin_hash"_s, stored.toString()));

    // Asked before the PIN is checked, since a matching check may rewrite the stored value.
    QCOMPARE(fx.biometric.hasAppPin(), hasPin);
    // None of these was saved by another login: a first PIN may still be set.
    QVERIFY(!fx.biometric.isAppPinUnreadable());
    // This call is what upgrades a plain PIN. The state of the store is read after it.
    QCOMPARE(fx.biometric.verifyAppPin(pin), matches);
    const QString after = fx.storedHash();
    if (upgraded) {
        QVERIFY(after.startsWith(u"pinv1:"));
        QVERIFY(fx.biometric._verifyHashedPin(pin, after));
        QCOMPARE(fx.prefs.getBool(u"app_pin_enabled"_s), std::optional<bool>(true));
        // A second check, now against the new hash and no longer against the plain text, so a
        // wrong upgrade would lock the user out here.
        QVERIFY(fx.biometric.verifyAppPin(pin));
    } else {
        // With nothing stored both sides are empty strings. In the other rows the value must be
        // untouched, whether the check matched or not.
        QCOMPARE(after, stored.toString());
        QVERIFY(!fx.prefs.contains(u"app_pin_enabled"_s));
    }
}

void TestLock::constantTimeEquals_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    // The length is given explicitly because the data contains a zero byte, at which the
    // constructor for plain C strings would stop.
    QTest::newRow("equal") << QByteArray("\x00\x01\xff", 3) << QByteArray("\x00\x01\xff", 3) << true;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("first byte differs") << QByteArray("abcd") << QByteArray("Abcd") << false;
    QTest::newRow("last byte differs") << QByteArray("abcd") << QByteArray("abce") << false;
    // The two bytes differ in the top bit alone. A comparison that collects differences in too
    // narrow a value, or in a signed one tested for being positive, could lose it.
    QTest::newRow("high bit differs") << QByteArray("\x80", 1) << QByteArray("\x00", 1) << false;
    // The common part is equal, so the difference in length has to decide.
    QTest::newRow("prefix is shorter") << QByteArray("abc") << QByteArray("abcd") << false;
}

void TestLock::constantTimeEquals()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);
    // Compared in both directions: code that walks over the length of one argument can be right
    // for a shorter first argument and wrong for a shorter second one.
    QCOMPARE(BiometricService::_constantTimeEquals(a, b), equal);
    QCOMPARE(BiometricService::_constantTimeEquals(b, a), equal);
}

void TestLock::createPinForm_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("errors");   // pin|confirm
    QTest::addColumn<QString>("stored");   // the PIN that verifies afterwards; empty: none stored

    // Length and agreement are judged separately. The two entries agree, so the second line stays
    // clear although the PIN is refused.
    QTest::newRow("three digits twice") << u"123"_s << u"123"_s << tooShort + u'|' << QString();
    QTest::newRow("last digit differs") << u"1234"_s << u"1235"_s << u'|' + mismatch << QString();
    // Both lines appear after one press, so the user does not have to fix the length before
    // learning that the entries differ.
    QTest::newRow("both wrong at once") << u"12"_s << u"34"_s << tooShort + u'|' + mismatch << QString();
    QTest::newRow("both empty") << QString() << QString() << tooShort + u'|' << QString();
    // The raw text is five characters long. Trimmed it has three, and that is the length that
    // counts.
    QTest::newRow("blanks around count as nothing") << u" 123 "_s << u"123"_s << tooShort + u'|' << QString();
    // Both fields are trimmed before they are compared, so " 1234 " and "1234 " agree, and what is
    // stored is the trimmed text.
    QTest::newRow("blanks trimmed, four digits stored") << u" 1234 "_s << u"1234 "_s << u"|"_s << u"1234"_s;
    // The dialog asks for digits; its fields refuse other keys, and so does the form.
    QTest::newRow("letters refused") << u"12ab56"_s << u"12ab56"_s << digitsOnly + u'|' << QString();
    // The length is checked before the digits. "1a2" breaks both rules and shows the first, since
    // the line has room for one message.
    QTest::newRow("short with a letter: too short") << u"1a2"_s << u"1a2"_s << tooShort + u'|' << QString();
    QTest::newRow("six digits stored") << u"123456"_s << u"123456"_s << u"|"_s << u"123456"_s;
}

void TestLock::createPinForm()
{
    QFETCH(QString, pin);
    QFETCH(QString, confirm);
    QFETCH(QString, errors);
    QFETCH(QString, stored);
    LockFixture fx;
    CreatePinForm form(fx.biometric, fx.context());
    // A form just opened shows no error although its fields are still empty.
    QCOMPARE(errorLines(&form), u"|"_s);

    // The column `stored` doubles as the expected answer: a refused submit must leave no PIN
    // behind, and an accepted one must leave one that verifies.
    QCOMPARE(submit(&form, {pin, confirm}), !stored.isEmpty());
    QCOMPARE(errorLines(&form), errors);
    QCOMPARE(fx.biometric.hasAppPin(), !stored.isEmpty());
    if (!stored.isEmpty())
        QVERIFY(fx.biometric.verifyAppPin(stored));

    // A right second try clears both lines.
    QVERIFY(submit(&form, {u"9876"_s, u"9876"_s}));
    QCOMPARE(errorLines(&form), u"|"_s);
}

void TestLock::changePinForm_data()
{
    QTest::addColumn<QString>("existing");   // empty: no PIN yet
    QTest::addColumn<QStringList>("texts");  // current, new, confirm
    QTest::addColumn<QString>("errors");     // current|new|confirm
    QTest::addColumn<QString>("pinAfter");   // the PIN that verifies afterwards

    // The new pair is fine, so the second and third line stay clear, but without the right current
    // PIN nothing may be saved.
    QTest::newRow("wrong current, valid pair") << u"1111"_s << QStringList{u"2222"_s, u"3333"_s, u"3333"_s}
                                               << wrongCurrent + u"||"_s << u"1111"_s;
    QTest::newRow("right current, trimmed pair")
        << u"1111"_s << QStringList{u" 1111 "_s, u" 3333"_s, u"3333 "_s} << u"||"_s << u"3333"_s;
    // The checks do not stop at the first failure. An empty current PIN is simply wrong, and the
    // new pair is still judged.
    QTest::newRow("all three wrong at once") << u"1111"_s << QStringList{QString(), u"12"_s, u"34"_s}
                                             << wrongCurrent + u'|' + tooShort + u'|' + mismatch << u"1111"_s;
    QTest::newRow("right current, pair differs") << u"1111"_s << QStringList{u"1111"_s, u"3333"_s, u"3334"_s}
                                                 << u"||"_s + mismatch << u"1111"_s;
    // With no PIN set the form does not show the field. Whatever arrives in its place is ignored
    // instead of being refused.
    QTest::newRow("no PIN yet: current ignored") << QString() << QStringList{u"junk"_s, u"4444"_s, u"4444"_s}
                                                 << u"||"_s << u"4444"_s;
    QTest::newRow("no PIN yet: too short") << QString() << QStringList{QString(), u"444"_s, u"444"_s}
                                           << u'|' + tooShort + u'|' << QString();
    QTest::newRow("right current, letters in the new PIN")
        << u"1111"_s << QStringList{u"1111"_s, u"abcd"_s, u"abcd"_s} << u'|' + digitsOnly + u'|' << u"1111"_s;
    // A PIN set before with letters still counts as the current one.
    QTest::newRow("current PIN with letters, new digits")
        << u"ab12"_s << QStringList{u"ab12"_s, u"5555"_s, u"5555"_s} << u"||"_s << u"5555"_s;
}

void TestLock::changePinForm()
{
    QFETCH(QString, existing);
    QFETCH(QStringList, texts);
    QFETCH(QString, errors);
    QFETCH(QString, pinAfter);
    LockFixture fx;
    // setAppPin also takes "ab12", which the last row needs: the rule about digits belongs to the
    // forms and not to the service, so PINs set earlier stay usable.
    if (!existing.isEmpty())
        QVERIFY(fx.biometric.setAppPin(existing));
    // The flag tells the form whether there is a current PIN to ask for. It is passed in, so it
    // has to agree with what the fixture has stored.
    ChangePinForm form(fx.biometric, !existing.isEmpty(), fx.context());

    // An accepted change is recognised by a different PIN afterwards. This works because no row
    // sets the same PIN again; such a row would be expected to fail.
    QCOMPARE(submit(&form, texts), pinAfter != existing);
    QCOMPARE(errorLines(&form), errors);
    QCOMPARE(fx.biometric.hasAppPin(), !pinAfter.isEmpty());
    if (!pinAfter.isEmpty())
        QVERIFY(fx.biometric.verifyAppPin(pinAfter));
    // After a change the old PIN must stop working, not just the new one start.
    if (!existing.isEmpty() && pinAfter != existing)
        QVERIFY(!fx.biometric.verifyAppPin(existing));
}

void TestLock::editsClearTheLinesTheyFix_data()
{
    QTest::addColumn<QStringList>("saved");    // what Save was pressed with
    QTest::addColumn<QStringList>("typed");    // the fields after typing on
    QTest::addColumn<QString>("errors");       // current|new|confirm after typing

    // Without current PIN: the create-a-PIN form; with one: the change form over 1111.
    QTest::newRow("create: long enough now") << QStringList{u"12"_s, u"34"_s} << QStringList{u"1234"_s, u"34"_s}
                                             << u"|"_s + mismatch;
    QTest::newRow("create: confirm matches now")
        << QStringList{u"1234"_s, u"34"_s} << QStringList{u"1234"_s, u" 1234"_s} << u"|"_s;
    // "123" is longer than "12" but still too short, so the line stays. It goes away when the rule
    // is met, not at the first key.
    QTest::newRow("create: still short") << QStringList{u"12"_s, u"12"_s} << QStringList{u"123"_s, u"123"_s}
                                         << tooShort + u'|';
    // Save failed because of the letters, and the entries agreed at that time. While typing they
    // differ for a moment, which must not bring up the line about the mismatch.
    QTest::newRow("create: digits now, confirm left behind")
        << QStringList{u"12ab"_s, u"12ab"_s} << QStringList{u"1234"_s, u"12ab"_s} << u"|"_s;
    // The typed pair is too short and does not agree, yet both lines stay clear. New errors come
    // from Save alone. The current PIN was not changed, so its line stays.
    QTest::newRow("change: typing sets no line")
        << QStringList{u"0000"_s, u"1234"_s, u"1234"_s} << QStringList{u"0000"_s, u"12"_s, u"9"_s}
        << wrongCurrent + u"||"_s;
    // Any other text in the field removes the line about the current PIN, even the equally wrong
    // "000". The form cannot say more without trying the PIN, which would count as an attempt.
    QTest::newRow("change: another current PIN typed")
        << QStringList{u"0000"_s, u"1234"_s, u"1234"_s} << QStringList{u"000"_s, u"1234"_s, u"1234"_s} << u"||"_s;
    QTest::newRow("change: all three fixed")
        << QStringList{u"0000"_s, u"12"_s, u"3"_s} << QStringList{u"1111"_s, u"3333"_s, u"3333"_s} << u"||"_s;
}

void TestLock::editsClearTheLinesTheyFix()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, typed);
    QFETCH(QString, errors);
    LockFixture fx;
    std::unique_ptr<QObject> form;
    // The number of fields picks the form: two for creating, three for changing.
    if (saved.size() == 2) {
        form = std::make_unique<CreatePinForm>(fx.biometric, fx.context());
    } else {
        QVERIFY(fx.biometric.setAppPin(u"1111"_s));
        form = std::make_unique<ChangePinForm>(fx.biometric, true, fx.context());
    }
    // Each row starts from a refused Save, so there is at least one line that typing can clear.
    QVERIFY(!submit(form.get(), saved));
    const QString before = errorLines(form.get());
    // The form is held as a plain QObject here, so the signal is named by its text rather than by
    // a member pointer.
    QSignalSpy changed(form.get(), SIGNAL(errorsChanged()));

    // The view reports every keystroke; each step on the way counts.
    for (int length = 1; length <= typed.last().size(); ++length) {
        QStringList partial = typed;
        partial.last() = typed.last().left(length);
        if (typed.size() == 2)
            QVERIFY(QMetaObject::invokeMethod(form.get(), "edited", Q_ARG(QString, partial[0]),
                                              Q_ARG(QString, partial[1])));
        else
            QVERIFY(QMetaObject::invokeMethod(form.get(), "edited", Q_ARG(QString, partial[0]),
                                              Q_ARG(QString, partial[1]), Q_ARG(QString, partial[2])));
    }
    QCOMPARE(errorLines(form.get()), errors);
    // The signal must come when a line changed and must stay away when none did, so the view is
    // not told about keystrokes without effect.
    QCOMPARE(changed.isEmpty(), errors == before);
    // Typing tries nothing: the PIN is as it was.
    QCOMPARE(fx.biometric.hasAppPin(), saved.size() == 3);
}

void TestLock::enterPinDialog_data()
{
    QTest::addColumn<QStringList>("tries");
    QTest::addColumn<QVariant>("close");       // after the last refused try
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<QStringList>("errors");   // the error line after each try

    const QString invalid = u"Invalid PIN"_s;
    QTest::newRow("right PIN") << QStringList{u"2468"_s} << QVariant(false) << true << QStringList{QString()};
    QTest::newRow("blanks trimmed") << QStringList{u" 2468 "_s} << QVariant(false) << true << QStringList{QString()};
    // "24680" begins with the right PIN and must be refused like any other wrong one. The three
    // tries belong to one dialog, so it has to stay open twice.
    QTest::newRow("wrong twice stays open, then right")
        << QStringList{u"1111"_s, u"24680"_s, u"2468"_s} << QVariant(false) << true
        << QStringList{invalid, invalid, QString()};
    QTest::newRow("wrong, then Cancel") << QStringList{u"1111"_s} << QVariant(false) << false << QStringList{invalid};
    // No try and an invalid answer: what a dialog returns when the app closes it because of a
    // lock. It counts as not unlocked, the same as Cancel.
    QTest::newRow("dismissed") << QStringList{} << QVariant() << false << QStringList{};
}

void TestLock::enterPinDialog()
{
    QFETCH(QStringList, tries);
    QFETCH(QVariant, close);
    QFETCH(bool, unlocked);
    QFETCH(QStringList, errors);
    LockFixture fx;
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    DialogScript script{{}, close};
    // The script wants a list of texts for each try. This form has a single field, so each PIN is
    // wrapped in a list of its own.
    for (const QString &pin : tries)
        script.tries.append({pin});
    fx.scripts.enqueue(script);

    QCOMPARE(WAIT_FOR_FLOW(fx.biometric.authenticateWithAppPin(fx.context())), unlocked);
    // One entry even with several tries. A flow that closed the dialog and opened another after a
    // wrong PIN would show more.
    QCOMPARE(fx.kinds(), QStringList{enterPinKind});
    QCOMPARE(fx.errors, errors);
    // The form can still be read here because its deletion has just been posted; it is carried out
    // further down.
    auto *form = qobject_cast<EnterPinForm *>(fx.forms.value(0));
    QVERIFY(form);
    QCOMPARE(form->title(), u"Enter PIN"_s);
    QCOMPARE(form->pinHint(), u"Enter your 4-6 digit PIN"_s);
    QCOMPARE(form->acceptText(), u"Unlock"_s);

    // Kept until the answer arrived, deleted afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The form is gone without the test deleting it, which shows that the flow cleans up after
    // itself.
    QVERIFY(fx.forms.value(0).isNull());
}

void TestLock::settingsPinDialog_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<DialogScript>("script");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pinAfter");

    const QString change = u"Change Corvantix PIN"_s;
    const QString changeText = u"Confirm your current PIN, then create a new 4-6 digit PIN."_s;
    QTest::newRow("change, Cancel keeps the PIN")
        << u"1111"_s << DialogScript{{}, false} << false << change << changeText << u"1111"_s;
    // The refused try leaves the dialog open, and the user gives up. Neither the refused try nor
    // the closing may touch the PIN.
    QTest::newRow("change, wrong current then Cancel")
        << u"1111"_s << DialogScript{{{u"2222"_s, u"3333"_s, u"3333"_s}}, false} << false << change << changeText
        << u"1111"_s;
    QTest::newRow("change, saved") << u"1111"_s << DialogScript{{{u"1111"_s, u"3333"_s, u"3333"_s}}, false} << true
                                   << change << changeText << u"3333"_s;
    // Without a PIN the same form comes with another title and text. The first text is empty
    // because the field for the current PIN is not shown.
    QTest::newRow("set, saved") << QString() << DialogScript{{{QString(), u"3333"_s, u"3333"_s}}, false} << true
                                << u"Set Corvantix PIN"_s << u"Create a 4-6 digit PIN for app access."_s
                                << u"3333"_s;
}

void TestLock::settingsPinDialog()
{
    QFETCH(QString, existing);
    QFETCH(DialogScript, script);
    QFETCH(bool, stored);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, pinAfter);
    LockFixture fx;
    if (!existing.isEmpty())
        QVERIFY(fx.biometric.setAppPin(existing));
    fx.scripts.enqueue(script);

    // The verifier keeps its default of No here, so the case without a PIN goes straight to the
    // dialog. With a system check it would have to pass the prompt first, which lockPaths covers.
    QCOMPARE(WAIT_FOR_FLOW(fx.lock.setupAppPinFromSettings(fx.context())), stored);
    // Setting a first PIN from the settings uses the dialog for changing one, not the dialog for
    // creating one that start-up shows.
    QCOMPARE(fx.kinds(), QStringList{changePinKind});
    auto *form = qobject_cast<ChangePinForm *>(fx.forms.value(0));
    QVERIFY(form);
    QCOMPARE(form->title(), title);
    QCOMPARE(form->text(), text);
    QCOMPARE(form->showCurrent(), !existing.isEmpty());
    QVERIFY(fx.biometric.verifyAppPin(pinAfter));
}

void TestLock::unlockFallsBackToPin_data()
{
    QTest::addColumn<Reply>("supported");
    QTest::addColumn<Reply>("verified");
    QTest::addColumn<bool>("prompted");    // the system's prompt was asked for
    QTest::addColumn<bool>("pinAsked");
    QTest::addColumn<QString>("logLine");  // the debug line written, if any

    QTest::newRow("system verifies") << Reply::Yes << Reply::Yes << true << false << QString();
    QTest::newRow("system unavailable") << Reply::No << Reply::Yes << false << true << QString();
    // A support query that fails is treated as "not supported": no prompt, no log line, straight
    // to the PIN.
    QTest::newRow("support query throws") << Reply::PlatformError << Reply::Yes << false << true << QString();
    // Saying no is not an error, so nothing is logged, but the PIN is still offered as the second
    // way in.
    QTest::newRow("user refuses or cancels") << Reply::Yes << Reply::No << true << true << QString();
    QTest::newRow("platform error") << Reply::Yes << Reply::PlatformError << true << true
                                    << u"Device auth platform error: org.freedesktop.PolicyKit1.Error.Failed no agent"_s;
    QTest::newRow("other error") << Reply::Yes << Reply::OtherError << true << true << u"Device auth error: boom"_s;
}

void TestLock::unlockFallsBackToPin()
{
    QFETCH(Reply, supported);
    QFETCH(Reply, verified);
    QFETCH(bool, prompted);
    QFETCH(bool, pinAsked);
    QFETCH(QString, logLine);
    LockFixture fx;
    fx.verifier.supported = supported;
    fx.verifier.verified = verified;
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    // Scripted just where the dialog is expected. If it comes up in another row, play reports a
    // dialog without a script.
    if (pinAsked)
        fx.scripts.enqueue({{{u"2468"_s}}, false});
    // Cleared after the PIN has been set, so the comparison at the end sees the messages of the
    // unlock alone.
    g_logLines.clear();

    // Each row ends unlocked, either by the system or by the right PIN. What differs is the way
    // there.
    QVERIFY(WAIT_FOR_FLOW(fx.lock.authenticateToUnlock(fx.context())));
    // The exact list also shows that the prompt came up once and was not repeated after a failure.
    QCOMPARE(fx.verifier.reasons, prompted ? QStringList{u"Unlock Corvantix"_s} : QStringList{});
    QCOMPARE(fx.kinds(), pinAsked ? QStringList{enterPinKind} : QStringList{});
    // The whole log is compared, not searched. Any further line fails the test, including one that
    // would contain the PIN typed.
    QCOMPARE(g_logLines, logLine.isEmpty() ? QStringList{} : QStringList{logLine});
}

void TestLock::lockPaths_data()
{
    QTest::addColumn<QString>("operation");   // "unlock", "PIN only" or "settings"
    QTest::addColumn<Reply>("supported");
    QTest::addColumn<Reply>("prompt");         // the system prompt's answer, when it comes up
    QTest::addColumn<bool>("hasPin");          // "1357" set beforehand
    QTest::addColumn<QVariant>("createAnswer");  // true: a valid PIN is typed; invalid: dismissed by a lock
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("pinAfter");     // the PIN set afterwards; empty: none

    // createAnswer has a meaning just in rows that expect the dialog for creating a PIN. The
    // others pass this value to fill the column.
    const QVariant typed(true);
    const QStringList enter{enterPinKind};
    const QStringList createThenEnter{createPinKind, enterPinKind};
    const QStringList notice{noticeKind};
    const QStringList change{changePinKind};
    const QString old = u"1357"_s;
    const QString created = u"8642"_s;

    QTest::newRow("unlock: system verifies, no PIN")
        << u"unlock"_s << Reply::Yes << Reply::Yes << false << typed << true << QStringList{} << true << QString();
    QTest::newRow("unlock: prompt refused, PIN set")
        << u"unlock"_s << Reply::Yes << Reply::No << true << typed << true << enter << true << old;
    // Compare this with the rows for a missing agent. A prompt that was refused or that failed
    // must not lead to a new PIN, since anyone at the keyboard could otherwise cancel it and set
    // one of their own.
    QTest::newRow("unlock: prompt refused, no PIN: told, stays locked")
        << u"unlock"_s << Reply::Yes << Reply::No << false << typed << true << notice << false << QString();
    QTest::newRow("unlock: prompt fails, no PIN: told, stays locked")
        << u"unlock"_s << Reply::Yes << Reply::PlatformError << false << typed << true << notice << false << QString();
    // Here the system says it can check, but nobody can ask the user. Without a way to create a
    // PIN the app could not be opened at all, so this case is treated like a missing system check.
    QTest::newRow("unlock: no agent can ask, no PIN: first PIN")
        << u"unlock"_s << Reply::Yes << Reply::NoAgent << false << typed << true << createThenEnter << true << created;
    QTest::newRow("unlock: no agent can ask, PIN set")
        << u"unlock"_s << Reply::Yes << Reply::NoAgent << true << typed << true << enter << true << old;
    QTest::newRow("unlock: no system check, PIN set")
        << u"unlock"_s << Reply::No << Reply::Yes << true << typed << false << enter << true << old;
    QTest::newRow("unlock: no system check, no PIN: first PIN")
        << u"unlock"_s << Reply::No << Reply::Yes << false << typed << false << createThenEnter << true << created;
    QTest::newRow("unlock: support query fails, no PIN: first PIN")
        << u"unlock"_s << Reply::PlatformError << Reply::Yes << false << typed << false << createThenEnter << true
        << created;

    QTest::newRow("PIN only: system check, PIN set")
        << u"PIN only"_s << Reply::Yes << Reply::Yes << true << typed << false << enter << true << old;
    // With a system check there is still another way in, so the PIN-only path does not create a
    // first PIN. It tells the user what to do and stays locked.
    QTest::newRow("PIN only: system check, no PIN: told, no create dialog")
        << u"PIN only"_s << Reply::Yes << Reply::Yes << false << typed << false << notice << false << QString();
    QTest::newRow("PIN only: no system check, PIN set")
        << u"PIN only"_s << Reply::No << Reply::Yes << true << typed << false << enter << true << old;
    QTest::newRow("PIN only: no system check, no PIN: first PIN")
        << u"PIN only"_s << Reply::No << Reply::Yes << false << typed << false << createThenEnter << true << created;
    // After a dismissed dialog no PIN exists, so the dialog for entering it must not follow.
    QTest::newRow("PIN only: first PIN dismissed by a lock")
        << u"PIN only"_s << Reply::No << Reply::Yes << false << QVariant() << false << QStringList{createPinKind}
        << false << QString();

    // The prompt is skipped when a PIN exists: the form asks for the current one, and that is
    // proof enough.
    QTest::newRow("settings: PIN set, the current PIN is the proof")
        << u"settings"_s << Reply::Yes << Reply::Yes << true << typed << false << change << true << created;
    // With no PIN there is nothing the form could ask for, so the system check has to come first.
    // If it is refused or fails, the next two rows expect that no dialog appears.
    QTest::newRow("settings: no PIN, system verifies first")
        << u"settings"_s << Reply::Yes << Reply::Yes << false << typed << true << change << true << created;
    QTest::newRow("settings: no PIN, prompt refused: no dialog")
        << u"settings"_s << Reply::Yes << Reply::No << false << typed << true << QStringList{} << false << QString();
    QTest::newRow("settings: no PIN, prompt fails: no dialog")
        << u"settings"_s << Reply::Yes << Reply::OtherError << false << typed << true << QStringList{} << false
        << QString();
    QTest::newRow("settings: no PIN, no agent can ask: first PIN")
        << u"settings"_s << Reply::Yes << Reply::NoAgent << false << typed << true << change << true << created;
    QTest::newRow("settings: no PIN, no system check: first PIN")
        << u"settings"_s << Reply::No << Reply::Yes << false << typed << false << change << true << created;
}

void TestLock::lockPaths()
{
    QFETCH(QString, operation);
    QFETCH(Reply, supported);
    QFETCH(Reply, prompt);
    QFETCH(bool, hasPin);
    QFETCH(QVariant, createAnswer);
    QFETCH(bool, prompted);
    QFETCH(QStringList, kinds);
    QFETCH(bool, result);
    QFETCH(QString, pinAfter);
    LockFixture fx;
    fx.verifier.supported = supported;
    fx.verifier.verified = prompt;
    if (hasPin)
        QVERIFY(fx.biometric.setAppPin(u"1357"_s));
    // The user at each dialog, in the order they may come; one not shown stays queued.
    for (const QString &kind : kinds) {
        // The first try is too short and the second one valid, so the row also passes through a
        // refusal before "8642" is stored.
        if (kind == createPinKind && createAnswer.isValid())
            fx.scripts.enqueue({{{u"12"_s, u"12"_s}, {u"8642"_s, u"8642"_s}}, false});
        else if (kind == createPinKind)
            fx.scripts.enqueue({{}, createAnswer});
        else if (kind == enterPinKind)
            fx.scripts.enqueue({{{hasPin ? u"1357"_s : u"8642"_s}}, false});
        else if (kind == changePinKind)
            fx.scripts.enqueue({{{hasPin ? u"1357"_s : QString(), u"8642"_s, u"8642"_s}}, false});
        else if (kind == noticeKind)
            fx.dialogs.answers.enqueue(true);
    }

    bool unlocked = false;
    if (operation == u"unlock")
        unlocked = WAIT_FOR_FLOW(fx.lock.authenticateToUnlock(fx.context()));
    else if (operation == u"PIN only")
        unlocked = WAIT_FOR_FLOW(fx.lock.authenticateWithPinOnly(fx.context()));
    else
        unlocked = WAIT_FOR_FLOW(fx.lock.setupAppPinFromSettings(fx.context()));

    // Creating a PIN is not yet an unlock. In those rows the true comes from the dialog for
    // entering it, which was given the new PIN.
    QCOMPARE(unlocked, result);
    // The order counts as well: the PIN has to be created before it is asked for.
    QCOMPARE(fx.kinds(), kinds);
    QCOMPARE(!fx.verifier.reasons.isEmpty(), prompted);
    // Checked here too, so a dialog that did not come up fails the row at the right place and not
    // just when the fixture goes away.
    QVERIFY(fx.scripts.isEmpty());
    QCOMPARE(fx.biometric.hasAppPin(), !pinAfter.isEmpty());
    if (!pinAfter.isEmpty())
        QVERIFY(fx.biometric.verifyAppPin(pinAfter));
    if (kinds.contains(noticeKind)) {
        // The notice is the last request, since nothing may follow it. Its text is compared in
        // full because it is all the user gets as help.
        const QVariantMap args = fx.dialogs.requests.last().args;
        QCOMPARE(args.value(u"title"_s).toString(), u"No Corvantix PIN"_s);
        QCOMPARE(args.value(u"text"_s).toString(), noPinText);
        QCOMPARE(args.value(u"confirmLabel"_s).toString(), u"OK"_s);
        // A missing argument and an empty one both give an empty text. Either way there is a
        // single button, as there is nothing to decide.
        QCOMPARE(args.value(u"cancelLabel"_s).toString(), QString());
    }
}

void TestLock::pinNotSavedKeepsTheDialogOpen_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("existing");   // the PIN before; empty: none
    QTest::addColumn<QStringList>("texts");  // typed twice: the store fails the first time only

    QTest::newRow("first PIN at start-up") << u"ensureMandatoryLock"_s << QString()
                                           << QStringList{u"8642"_s, u"8642"_s};
    QTest::newRow("first PIN from the settings") << u"setupAppPinFromSettings"_s << QString()
                                                 << QStringList{QString(), u"8642"_s, u"8642"_s};
    QTest::newRow("PIN change") << u"setupAppPinFromSettings"_s << u"1357"_s
                                << QStringList{u"1357"_s, u"8642"_s, u"8642"_s};
}

void TestLock::pinNotSavedKeepsTheDialogOpen()
{
    QFETCH(QString, operation);
    QFETCH(QString, existing);
    QFETCH(QStringList, texts);
    LockFixture fx;
    // The intro counts as shown already, so at start-up the first dialog is the one for the PIN,
    // and no preference has to be written while writing fails.
    QVERIFY(fx.prefs.setBool(u"app_lock_intro_shown"_s, true));
    if (!existing.isEmpty())
        QVERIFY(fx.biometric.setAppPin(existing));
    QString saveErrorAfterFirstTry;
    // Before try 0 the store is made to fail. Before try 1 the line left by the first try is read
    // and the store works again. The reading has to happen here, because the second try clears the
    // line.
    fx.beforeTry = [&fx, &saveErrorAfterFirstTry](int index) {
        if (index == 1)
            saveErrorAfterFirstTry = fx.forms.last()->property("saveError").toString();
        fx.prefs.failWrites = index == 0;
    };
    // The same texts are played twice. The user has nothing to correct, so pressing the button
    // again must be enough.
    fx.scripts.enqueue({{texts, texts}, false});

    bool stored = false;
    if (operation == u"ensureMandatoryLock") {
        // This flow has no result to look at, so the stored PIN tells whether it worked.
        WAIT_FOR_FLOW(fx.lock.ensureMandatoryLock(fx.context()));
        stored = fx.biometric.hasAppPin();
    } else {
        stored = WAIT_FOR_FLOW(fx.lock.setupAppPinFromSettings(fx.context()));
    }

    // Not saved: the error line, the dialog still open for the second try, which
    // then saves and clears the line.
    QCOMPARE(saveErrorAfterFirstTry, notSaved);
    // Two entries mean that both tries were made at one and the same script, so the dialog was not
    // closed after the failed save.
    QCOMPARE(fx.errors.size(), 2);
    QVERIFY(stored);
    QCOMPARE(fx.forms.last()->property("saveError").toString(), QString());
    QVERIFY(fx.biometric.verifyAppPin(u"8642"_s));
}

void TestLock::pinNotSavedIsNoSuccess()
{
    // A store that never saves: the forms refuse, the settings flow ends with false
    // when the user gives up, and the old PIN still holds.
    LockFixture fx;
    // Stored while writing still works. It is the PIN that has to survive everything below.
    QVERIFY(fx.biometric.setAppPin(u"1357"_s));
    fx.prefs.failWrites = true;
    // The service itself has to report the failure. The forms build on this answer.
    QVERIFY(!fx.biometric.setAppPin(u"8642"_s));

    CreatePinForm create(fx.biometric, fx.context());
    QVERIFY(!submit(&create, {u"8642"_s, u"8642"_s}));
    QCOMPARE(create.saveError(), notSaved);
    // The entries were fine, so the lines of the fields stay clear. The failed save has a property
    // of its own and is not shown as a mistake of the user.
    QCOMPARE(errorLines(&create), u"|"_s);

    // The single try is refused because nothing can be saved, and the script then closes with
    // false.
    fx.scripts.enqueue({{{u"1357"_s, u"8642"_s, u"8642"_s}}, false});
    QVERIFY(!WAIT_FOR_FLOW(fx.lock.setupAppPinFromSettings(fx.context())));
    QCOMPARE(fx.forms.last()->property("saveError").toString(), notSaved);
    fx.prefs.failWrites = false;
    QVERIFY(fx.biometric.verifyAppPin(u"1357"_s));
    QVERIFY(!fx.biometric.verifyAppPin(u"8642"_s));
}

void TestLock::pinWaitSchedule_data()
{
    QTest::addColumn<int>("wrongInARow");
    QTest::addColumn<int>("waitSeconds");   // before the next try
    QTest::newRow("4 wrong: no wait") << 4 << 0;
    // From the fifth wrong PIN on the wait is 30 s, doubled by each further one: 30 * 2^(n - 5).
    // For n = 7 this gives 30 * 4 = 120 s.
    QTest::newRow("5 wrong: 30 s") << 5 << 30;
    QTest::newRow("6 wrong: 60 s") << 6 << 60;
    QTest::newRow("7 wrong: 120 s") << 7 << 120;
    QTest::newRow("11 wrong: 1920 s") << 11 << 1920;
    // 30 * 2^7 would be 3840 s, which is more than an hour, so the cap applies here for the first
    // time.
    QTest::newRow("12 wrong: capped at an hour") << 12 << 3600;
    // The formula alone would give 30 * 2^15 = 983040 s. The count goes on rising behind the cap,
    // so the calculation must not overflow for large counts.
    QTest::newRow("20 wrong: still an hour") << 20 << 3600;
}

void TestLock::pinWaitSchedule()
{
    QFETCH(int, wrongInARow);
    QFETCH(int, waitSeconds);
    LockFixture fx;
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    for (int i = 0; i < wrongInARow; ++i) {
        // Each wait is let run out before the next try, or the try would answer Waiting and not be
        // counted. For the first five tries there is nothing to wait for and the clock does not
        // move.
        fx.clock.advance(fx.biometric.pinRetryDelayMs());
        QCOMPARE(fx.biometric.attemptAppPin(u"1111"_s), BiometricService::PinAttempt::Refused);
    }
    // The wait as the service sees it from its stored state; the next line checks the schedule on
    // its own. Both have to agree.
    QCOMPARE(fx.biometric.pinRetryDelayMs(), waitSeconds * 1000LL);
    QCOMPARE(PinThrottle::waitAfter(wrongInARow), waitSeconds * 1000LL);

    // A restart: a new service over the same store keeps the wait, also the part
    // that is left after some time went by.
    fx.clock.advance(waitSeconds * 500LL);
    // Shares stores and clock with the first service but none of its memory, so what it knows must
    // have been written down. After five wrong PINs and half of the wait, 15000 of the 30000 ms
    // are left.
    BiometricService restarted(fx.verifier, fx.secure, fx.prefs, fx.dialogs, fx.random, fx.clock);
    QCOMPARE(restarted.pinRetryDelayMs(), waitSeconds * 500LL);
    // The count and the time are kept protected, never in the clear.
    QVERIFY(fx.prefs.getString(QString::fromLatin1(PinThrottle::failuresKey)).value_or(QString()).startsWith(u"cvx1:"));
    // The retry time exists just while there is a wait. After four wrong PINs the count is stored,
    // but no time.
    QCOMPARE(fx.prefs.getString(QString::fromLatin1(PinThrottle::retryAtKey)).value_or(QString()).startsWith(u"cvx1:"),
             waitSeconds > 0);
}

void TestLock::triesDuringAWaitAreNotCounted()
{
    LockFixture fx;
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(fx.biometric.attemptAppPin(u"1111"_s), BiometricService::PinAttempt::Refused);
    // No time has passed since the fifth try, so the full 30 s are left.
    QCOMPARE(fx.biometric.pinRetryDelayMs(), 30'000LL);

    // Even the right PIN is not checked while the wait runs, and nothing is counted.
    fx.clock.advance(29'999);
    QCOMPARE(fx.biometric.attemptAppPin(u"2468"_s), BiometricService::PinAttempt::Waiting);
    QCOMPARE(fx.biometric.attemptAppPin(u"1111"_s), BiometricService::PinAttempt::Waiting);
    // Asked one millisecond before the end. The two tries made during the wait have neither
    // lengthened nor restarted it.
    QCOMPARE(fx.biometric.pinRetryDelayMs(), 1LL);
    fx.clock.advance(1);
    QCOMPARE(fx.biometric.attemptAppPin(u"1111"_s), BiometricService::PinAttempt::Refused);
    // 60 s belong to six wrong PINs. Had the two refused tries been counted, this would be the
    // eighth and the wait 240 s.
    QCOMPARE(fx.biometric.pinRetryDelayMs(), 60'000LL);   // the 6th, not the 8th

    // A right PIN ends it all: four wrong ones later there is still no wait.
    fx.clock.advance(60'000);
    QCOMPARE(fx.biometric.attemptAppPin(u"2468"_s), BiometricService::PinAttempt::Accepted);
    // An accepted PIN removes the entries instead of writing zeros, so the store looks as it did
    // before the first mistake.
    QVERIFY(!fx.prefs.contains(QString::fromLatin1(PinThrottle::failuresKey)));
    QVERIFY(!fx.prefs.contains(QString::fromLatin1(PinThrottle::retryAtKey)));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(fx.biometric.attemptAppPin(u"1111"_s), BiometricService::PinAttempt::Refused);
    QCOMPARE(fx.biometric.pinRetryDelayMs(), 0LL);

    // A clock set back by a day does not stretch a wait to a day.
    QCOMPARE(fx.biometric.attemptAppPin(u"1111"_s), BiometricService::PinAttempt::Refused);
    // The stored retry time is now a day and 30 s ahead. The wait is cut to the 30 s that belong
    // to five wrong PINs.
    fx.clock.advance(-86'400'000);
    QCOMPARE(fx.biometric.pinRetryDelayMs(), 30'000LL);
    fx.clock.advance(30'000);
    // The shortened wait must be written back when it is noticed. If it were just cut on reading,
    // the retry time would still be almost a day ahead and the wait would show 30 s again.
    QCOMPARE(fx.biometric.pinRetryDelayMs(), 0LL);
}

void TestLock::enterPinDialogShowsTheWait()
{
    LockFixture fx;
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    auto form = std::make_unique<EnterPinForm>(fx.biometric, fx.context());
    // Four wrong tries show the ordinary error; the wait starts with the fifth.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!form->submit(u"1111"_s));
    QCOMPARE(form->pinError(), u"Invalid PIN"_s);
    QVERIFY(!form->waiting());

    QVERIFY(!form->submit(u"1111"_s));
    QVERIFY(form->waiting());
    QCOMPARE(form->pinError(), u"Too many wrong PINs. Try again in 0:30."_s);
    // 19.5 s are left, shown as 0:20. Rounding up keeps the line from promising a try before the
    // wait is really over.
    fx.clock.advance(10'500);
    // The line does not follow the clock by itself in this test. refreshWait works out the rest
    // again and updates the text.
    form->refreshWait();
    QCOMPARE(form->pinError(), u"Too many wrong PINs. Try again in 0:20."_s);
    // The right PIN during the wait is refused and shows the wait.
    QVERIFY(!form->submit(u"2468"_s));
    QCOMPARE(form->pinError(), u"Too many wrong PINs. Try again in 0:20."_s);

    // A dialog opened during the wait (e.g. after a restart) shows it at once.
    EnterPinForm reopened(fx.biometric, fx.context());
    // No try has been made at this form. It reads the wait from the service when it is created.
    QVERIFY(reopened.waiting());
    QCOMPARE(reopened.pinError(), u"Too many wrong PINs. Try again in 0:20."_s);

    // Over: the line clears by itself and the right PIN unlocks.
    fx.clock.advance(19'500);
    form->refreshWait();
    QVERIFY(!form->waiting());
    QCOMPARE(form->pinError(), QString());
    // The accepted PIN also resets the count, so the eleven wrong ones below start from zero.
    QVERIFY(form->submit(u"2468"_s));

    // Long waits read in minutes.
    for (int i = 0; i < 11; ++i) {
        fx.clock.advance(fx.biometric.pinRetryDelayMs());
        QVERIFY(!form->submit(u"1111"_s));
    }
    // Eleven wrong PINs give 1920 s, which is 32 minutes. The clock has not moved since the last
    // try, so the whole wait is shown.
    QCOMPARE(form->pinError(), u"Too many wrong PINs. Try again in 32:00."_s);
}

void TestLock::currentPinOfAChangeCountsAsATry()
{
    LockFixture fx;
    QVERIFY(fx.biometric.setAppPin(u"2468"_s));
    ChangePinForm change(fx.biometric, true, fx.context());
    // The new pair is valid each time, so the refusal comes from the current PIN alone.
    for (int i = 0; i < 4; ++i)
        QVERIFY(!submit(&change, {u"1111"_s, u"8642"_s, u"8642"_s}));
    // Up to the fourth try the line is the usual one for a wrong current PIN. The next try reaches
    // the limit and the wait takes its place.
    QCOMPARE(change.currentError(), wrongCurrent);
    QVERIFY(!submit(&change, {u"1111"_s, u"8642"_s, u"8642"_s}));
    QCOMPARE(change.currentError(), u"Too many wrong PINs. Try again in 0:30."_s);
    // The right current PIN waits too, and the PIN stays.
    QVERIFY(!submit(&change, {u"2468"_s, u"8642"_s, u"8642"_s}));
    QCOMPARE(change.currentError(), u"Too many wrong PINs. Try again in 0:30."_s);
    // verifyAppPin answers in the middle of the wait: it compares without looking at the counters.
    // Code that takes a PIN from the user has to go through attemptAppPin.
    QVERIFY(fx.biometric.verifyAppPin(u"2468"_s));
    // The "Enter PIN" dialog shares the count.
    EnterPinForm enter(fx.biometric, fx.context());
    // Changing and entering a PIN use the same counters, so one dialog cannot be used to get more
    // tries than the other allows.
    QVERIFY(enter.waiting());
}

void TestLock::ensureMandatoryLock_data()
{
    QTest::addColumn<Reply>("supported");
    QTest::addColumn<bool>("introShownBefore");
    QTest::addColumn<bool>("hasPin");
    QTest::addColumn<QStringList>("kinds");

    QTest::newRow("first start, no system check, no PIN")
        << Reply::No << false << false << QStringList{introKind, createPinKind};
    // As with unlocking, a failing support query counts as no system check, and a PIN is demanded.
    QTest::newRow("first start, support query throws")
        << Reply::PlatformError << false << false << QStringList{introKind, createPinKind};
    // A system check is enough as a lock, so no PIN has to be created.
    QTest::newRow("first start, system check") << Reply::Yes << false << false << QStringList{introKind};
    QTest::newRow("first start, PIN exists") << Reply::No << false << true << QStringList{introKind};
    QTest::newRow("later start, no system check, no PIN") << Reply::No << true << false << QStringList{createPinKind};
    QTest::newRow("later start, system check") << Reply::Yes << true << false << QStringList{};
    // Nothing is shown when a lock is already in place. Asking for the PIN is the job of the
    // unlock flow and not of this one.
    QTest::newRow("later start, PIN exists") << Reply::No << true << true << QStringList{};
}

void TestLock::ensureMandatoryLock()
{
    QFETCH(Reply, supported);
    QFETCH(bool, introShownBefore);
    QFETCH(bool, hasPin);
    QFETCH(QStringList, kinds);
    LockFixture fx;
    fx.verifier.supported = supported;
    if (introShownBefore)
        QVERIFY(fx.prefs.setBool(u"app_lock_intro_shown"_s, true));
    // "1357" also appears in the script below, as half of a pair that does not agree, but in rows
    // where no PIN exists beforehand.
    if (hasPin)
        QVERIFY(fx.biometric.setAppPin(u"1357"_s));
    // The create dialog has no way out but a valid PIN.
    if (kinds.contains(createPinKind))
        fx.scripts.enqueue({{{u"123"_s, u"123"_s}, {u"1357"_s, u"1358"_s}, {u"8642"_s, u"8642"_s}}, QVariant()});

    WAIT_FOR_FLOW(fx.lock.ensureMandatoryLock(fx.context()));
    QCOMPARE(fx.kinds(), kinds);
    // Holds in each row, whether the intro was shown now or before.
    QCOMPARE(fx.prefs.getBool(u"app_lock_intro_shown"_s), std::optional<bool>(true));
    if (kinds.contains(createPinKind)) {
        // One dialog goes through all three tries: too short, not the same, accepted. The extra
        // parentheses keep the commas of the list from being read as separate macro arguments.
        QCOMPARE(fx.errors, (QStringList{tooShort + u'|', u'|' + mismatch, u"|"_s}));
        QVERIFY(fx.biometric.verifyAppPin(u"8642"_s));
    }
    if (kinds.contains(introKind)) {
        const QVariantMap args = fx.dialogs.requests.first().args;
        QCOMPARE(args.value(u"title"_s).toString(), u"Corvantix uses secure unlock"_s);
        QCOMPARE(args.value(u"text"_s).toString(),
                 u"When you open the app, use your device PIN, fingerprint, face unlock, or your Corvantix PIN to "
                 "unlock your saved codes."_s);
        QCOMPARE(args.value(u"buttonText"_s).toString(), u"Continue"_s);
    }
}

void TestLock::introShowsOncePerInstall()
{
    LockFixture fx;
    // With a system check the first run shows the intro and nothing else.
    fx.verifier.supported = Reply::Yes;
    WAIT_FOR_FLOW(fx.lock.ensureMandatoryLock(fx.context()));
    fx.verifier.supported = Reply::No;
    // The second run has no system check, so without a PIN it would ask to create one. The PIN
    // leaves the intro as the one dialog that could come up again, and it must not.
    QVERIFY(fx.biometric.setAppPin(u"1357"_s));
    WAIT_FOR_FLOW(fx.lock.ensureMandatoryLock(fx.context()));
    QCOMPARE(fx.kinds(), QStringList{introKind});
}

void TestLock::goneContextStops_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("goneBefore");   // else it goes while the first dialog is open
    QTest::addColumn<QStringList>("kinds");

    const QStringList operations{u"authenticateWithAppPin"_s, u"authenticateToUnlock"_s,
                                 u"authenticateWithPinOnly"_s, u"setupAppPinFromSettings"_s,
                                 u"_showForceSetAppPinDialog"_s, u"ensureMandatoryLock"_s};
    // Each flow has to check its context before doing anything, so none of these rows may show a
    // dialog.
    for (const QString &operation : operations)
        QTest::addRow("%s, gone before", qPrintable(operation)) << operation << true << QStringList{};
    QTest::newRow("Enter PIN, gone while open") << u"authenticateWithAppPin"_s << false << QStringList{enterPinKind};
    QTest::newRow("settings PIN, gone while open") << u"setupAppPinFromSettings"_s << false
                                                   << QStringList{changePinKind};
    QTest::newRow("forced PIN, gone while open: nothing asked after")
        << u"authenticateWithPinOnly"_s << false << QStringList{createPinKind};
    // The intro is followed by the forced PIN in a normal start. The context has to be checked
    // again after each dialog, not just at the beginning.
    QTest::newRow("intro, gone while open: no forced PIN")
        << u"ensureMandatoryLock"_s << false << QStringList{introKind};
}

void TestLock::goneContextStops()
{
    QFETCH(QString, operation);
    QFETCH(bool, goneBefore);
    QFETCH(QStringList, kinds);
    LockFixture fx;
    fx.verifier.supported = Reply::No;
    // The two operations that are to open or prepare a first PIN start without one. In the other
    // rows a PIN exists and has to be unharmed at the end.
    const bool pinExists = operation != u"authenticateWithPinOnly" && operation != u"ensureMandatoryLock";
    if (pinExists)
        QVERIFY(fx.biometric.setAppPin(u"1357"_s));
    // Taken before the owner is reset. The pointer given to the flow is the one that turns null,
    // also when that happens while the flow is running.
    const QPointer<QObject> context = fx.context();
    if (goneBefore)
        fx.owner.reset();
    else
        fx.whileDialogOpen = [&fx] { fx.owner.reset(); };
    // A user who answers the PIN dialog with a valid PIN; a gone owner's form refuses it.
    const QStringList texts = operation == u"authenticateWithAppPin" ? QStringList{u"1357"_s}
        : operation == u"setupAppPinFromSettings"                    ? QStringList{u"1357"_s, u"2468"_s, u"2468"_s}
                                                                     : QStringList{u"2468"_s, u"2468"_s};
    // The form refuses the valid texts because its owner is gone, and the dialog then closes with
    // true all the same. The flow must not rely on that answer. The intro needs no script.
    if (!kinds.isEmpty() && !kinds.contains(introKind))
        fx.scripts.enqueue({{texts}, true});

    // Starts as true, so a branch that forgets to set it fails the check below.
    bool result = true;
    if (operation == u"authenticateWithAppPin")
        result = WAIT_FOR_FLOW(fx.biometric.authenticateWithAppPin(context));
    else if (operation == u"authenticateToUnlock")
        result = WAIT_FOR_FLOW(fx.lock.authenticateToUnlock(context));
    else if (operation == u"authenticateWithPinOnly")
        result = WAIT_FOR_FLOW(fx.lock.authenticateWithPinOnly(context));
    else if (operation == u"setupAppPinFromSettings")
        result = WAIT_FOR_FLOW(fx.lock.setupAppPinFromSettings(context));
    else if (operation == u"_showForceSetAppPinDialog")
        result = WAIT_FOR_FLOW(fx.lock._showForceSetAppPinDialog(context));
    else {
        WAIT_FOR_FLOW(fx.lock.ensureMandatoryLock(context));
        // This flow returns nothing. The value is set so that the common check holds, and its real
        // outcome is judged by the dialogs and the preferences.
        result = false;
    }

    QVERIFY(!result);
    QCOMPARE(fx.kinds(), kinds);
    // Nothing changed behind the gone owner's back.
    QCOMPARE(fx.biometric.hasAppPin(), pinExists);
    if (pinExists)
        QVERIFY(fx.biometric.verifyAppPin(u"1357"_s));
    // Also empty when the owner went away during the intro. The flag is not written in that case,
    // so the intro comes again at the next start.
    QVERIFY(!fx.prefs.contains(u"app_lock_intro_shown"_s));
}

void TestLock::recordAppActivityStoresTheClock()
{
    LockFixture fx;
    // Writes the current time in milliseconds under a key of its own. The second call replaces the
    // first value: 123 + 2500 gives the ending 2623.
    fx.lock.recordAppActivity();
    QCOMPARE(fx.prefs.getInt(u"last_active_time"_s), std::optional<qint64>(1'718'000'000'123));
    fx.clock.advance(2'500);
    fx.lock.recordAppActivity();
    QCOMPARE(fx.prefs.getInt(u"last_active_time"_s), std::optional<qint64>(1'718'000'002'623));
}

void TestLock::unreadablePinIsKept_data()
{
    QTest::addColumn<QString>("how");         // how the stored PIN became unreadable
    QTest::addColumn<QString>("operation");   // "start-up", "unlock", "PIN only" or "settings"
    QTest::addColumn<Reply>("supported");
    QTest::addColumn<Reply>("prompt");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("kinds");

    const QStringList notice{noticeKind};
    // Five ways to lose the PIN times seven operations. The outcome depends on the operation
    // alone: an unreadable PIN is handled the same way whatever made it so.
    for (const QString &how : {u"another user name"_s, u"another host name"_s, u"another home folder"_s,
                               u"damaged"_s, u"not text"_s}) {
        // Builds the row's name as bytes. The temporary lives until the end of the statement, and
        // newRow makes its own copy of the name.
        const auto row = [&how](const char *what) { return (how + u": "_s + QString::fromLatin1(what)).toUtf8(); };
        // An unreadable PIN is not the same as none. Without a system check a missing PIN would
        // lead to the dialog for creating one, and here that would overwrite what is stored.
        QTest::newRow(row("start-up without a system check: no create dialog").constData())
            << how << u"start-up"_s << Reply::No << Reply::No << false << QStringList{};
        // The system check does not need the stored PIN, so it remains the one way in.
        QTest::newRow(row("unlock, the system verifies: unlocked").constData())
            << how << u"unlock"_s << Reply::Yes << Reply::Yes << true << QStringList{};
        QTest::newRow(row("unlock, prompt refused: told, locked").constData())
            << how << u"unlock"_s << Reply::Yes << Reply::No << false << notice;
        // For a missing PIN this case allows a first one to be created. Here the user is told
        // instead, since a PIN exists that just cannot be read.
        QTest::newRow(row("unlock, no agent can ask: told, locked").constData())
            << how << u"unlock"_s << Reply::Yes << Reply::NoAgent << false << notice;
        QTest::newRow(row("unlock without a system check: told, locked").constData())
            << how << u"unlock"_s << Reply::No << Reply::No << false << notice;
        QTest::newRow(row("PIN only without a system check: told").constData())
            << how << u"PIN only"_s << Reply::No << Reply::No << false << notice;
        // Even a verified user gets no dialog for a new PIN, because saving it would destroy the
        // one that can still be recovered under the old names.
        QTest::newRow(row("settings, the system verifies: told, no new PIN").constData())
            << how << u"settings"_s << Reply::Yes << Reply::Yes << false << notice;
    }
}

void TestLock::unreadablePinIsKept()
{
    QFETCH(QString, how);
    QFETCH(QString, operation);
    QFETCH(Reply, supported);
    QFETCH(Reply, prompt);
    QFETCH(bool, result);
    QFETCH(QStringList, kinds);
    LockFixture fx;
    QVERIFY(fx.prefs.setBool(u"app_lock_intro_shown"_s, true));
    QVERIFY(fx.biometric.setAppPin(u"1357"_s));
    // A copy of the names the PIN was saved under, needed at the end to show that it opens again.
    const FakeHostInfo owner = fx.host;
    // The service looks at the host's names when it reads, so changing them after the PIN was
    // stored is enough to make the value unreadable.
    if (how == u"another user name")
        fx.host.env[u"USER"_s] = u"intruder"_s;
    else if (how == u"another host name")
        fx.host.host = u"elsewhere"_s;
    else if (how == u"another home folder")
        fx.host.env[u"HOME"_s] = u"/home/intruder"_s;
    else if (how == u"damaged")
        QVERIFY(fx.prefs.setString(u"app_pin_hash"_s, u"cvx1:AAAA"_s));
    else
        QVERIFY(fx.prefs.setInt(u"app_pin_hash"_s, 1357));
    // The raw text as it lies in the preferences, still protected. Comparing it later shows that
    // the entry was not written again, not even with the same content.
    const QVariant stored = fx.prefs.contains(u"app_pin_hash"_s)
        ? QVariant(fx.prefs.getString(u"app_pin_hash"_s).value_or(QString()))
        : QVariant();
    // Set in the "not text" case, where the entry is a number and reading it as text would not
    // tell whether it was replaced.
    const std::optional<qint64> storedNumber = fx.prefs.getInt(u"app_pin_hash"_s);
    // Both answers are needed together: there is no PIN that could be checked, but one is stored.
    // Code that looks at hasAppPin alone would take this for a first start.
    QVERIFY(!fx.biometric.hasAppPin());
    QVERIFY(fx.biometric.isAppPinUnreadable());
    QVERIFY(fx.lock.isPinUnreadable());
    fx.verifier.supported = supported;
    fx.verifier.verified = prompt;
    for (const QString &kind : kinds) {
        if (kind == noticeKind)
            fx.dialogs.answers.enqueue(true);
    }

    bool unlocked = false;
    // Has no result, so `unlocked` keeps its false, which is also what the rows for start-up
    // expect.
    if (operation == u"start-up")
        WAIT_FOR_FLOW(fx.lock.ensureMandatoryLock(fx.context()));
    else if (operation == u"unlock")
        unlocked = WAIT_FOR_FLOW(fx.lock.authenticateToUnlock(fx.context()));
    else if (operation == u"PIN only")
        unlocked = WAIT_FOR_FLOW(fx.lock.authenticateWithPinOnly(fx.context()));
    else
        unlocked = WAIT_FOR_FLOW(fx.lock.setupAppPinFromSettings(fx.context()));

    QCOMPARE(unlocked, result);
    QCOMPARE(fx.kinds(), kinds);
    if (kinds.contains(noticeKind)) {
        const QVariantMap args = fx.dialogs.requests.last().args;
        QCOMPARE(args.value(u"title"_s).toString(), u"Your Corvantix PIN cannot be read on this login"_s);
        const QString text = args.value(u"text"_s).toString();
        // The text has to name the possible reasons and, in the next check, the way back. Both
        // parts are searched for, so the sentences around them may change.
        QVERIFY2(text.contains(u"another user name, computer name or home folder"_s), qPrintable(text));
        QVERIFY2(text.contains(u"start Corvantix again under the user name, computer name and home folder"_s),
                 qPrintable(text));
        QCOMPARE(args.value(u"cancelLabel"_s).toString(), QString());
    }
    // Nothing replaced the owner's PIN, and nothing may.
    QVERIFY(!fx.biometric.setAppPin(u"2468"_s));
    if (storedNumber)
        QCOMPARE(fx.prefs.getInt(u"app_pin_hash"_s), storedNumber);
    else
        QCOMPARE(QVariant(fx.prefs.getString(u"app_pin_hash"_s).value_or(QString())), stored);
    QVERIFY(!fx.prefs.contains(PreferenceKeys::appPinEnabled.key()) || fx.prefs.getBool(u"app_pin_enabled"_s));
    // The way back: under the names it was saved with, the PIN opens again.
    if (how.startsWith(u"another")) {
        // Possible just for the three changed names. A damaged value or a number cannot be opened
        // again by any name.
        fx.host = owner;
        QVERIFY(!fx.biometric.isAppPinUnreadable());
        QVERIFY(fx.biometric.verifyAppPin(u"1357"_s));
    }
}

void TestLock::backoffHolds_data()
{
    QTest::addColumn<QString>("step");          // what happens 10 s into a 120 s wait
    QTest::addColumn<qint64>("remainingMs");    // the wait left after it

    // Seven wrong PINs give 120 s, and 10 s of them have passed.
    const qint64 left = 110'000;
    // Used where an entry is there but cannot be understood. The throttle then assumes the worst,
    // so damaging an entry makes the wait longer and never shorter.
    const qint64 longest = PinThrottle::longestWaitMs;
    // From here to "box copy gone" one source of the wait is missing, lower or misleading while
    // another still tells the truth. The remaining time must be exactly what it was.
    QTest::newRow("wall clock 2 h forward within the run") << u"forward"_s << left;
    QTest::newRow("restart within one boot, wall clock 2 h forward") << u"restart forward"_s << left;
    QTest::newRow("restart within one boot, wall clock a day back") << u"restart back"_s << left;
    QTest::newRow("computer restarted, then the wall clock 2 h forward") << u"reboot forward"_s << left;
    QTest::newRow("counters removed from the preference file") << u"removed"_s << left;
    QTest::newRow("count edited to 0 in the clear, times removed") << u"count plain 0"_s << left;
    QTest::newRow("count sealed as 0, times removed") << u"count sealed 0"_s << left;
    QTest::newRow("retry time edited to now") << u"retry now"_s << left;
    QTest::newRow("box copy gone, wall clock 2 h forward") << u"copy removed"_s << left;
    // In the rows from here on an entry exists but makes no sense, in the preferences or in the
    // box. Unlike a missing entry it is not made up for by the other copy.
    QTest::newRow("count damaged") << u"count damaged"_s << longest;
    QTest::newRow("count not a number") << u"count word"_s << longest;
    QTest::newRow("count negative") << u"count negative"_s << longest;
    QTest::newRow("count not text") << u"count number"_s << longest;
    QTest::newRow("retry time under another user name") << u"retry other user"_s << longest;
    QTest::newRow("boot time malformed") << u"boot malformed"_s << longest;
    QTest::newRow("box copy damaged") << u"copy damaged"_s << longest;
    QTest::newRow("box copy not text") << u"copy number"_s << longest;
}

void TestLock::backoffHolds()
{
    QFETCH(QString, step);
    QFETCH(qint64, remainingMs);
    BackoffFixture fx;
    QVERIFY(fx.dir.isValid());
    // Held in an optional so that a restart of the app can be played by replacing it with a new
    // one over the same stores.
    std::optional<PinThrottle> throttle(fx.start());
    // Failures are reported straight to the throttle. No PIN is set in this test, and the waits in
    // between need not be observed.
    for (int i = 0; i < 7; ++i)
        throttle->recordFailure();
    QCOMPARE(throttle->remainingMs(), 120'000LL);
    fx.clock.pass(10'000);
    // Before anything is tampered with, the wait has to run normally. Otherwise a wrong result
    // below could not be put down to the step.
    QCOMPARE(throttle->remainingMs(), 110'000LL);

    const qint64 twoHours = 7'200'000;
    // Writes a value the way the app does, properly protected, so that it can be read and has to
    // be judged by its content. The QVERIFY leaves the lambda alone, not the test function.
    const auto seal = [&fx](const char *key, const QString &value) {
        QVERIFY(fx.secure.write(QString::fromLatin1(key), value));
    };
    const auto removeTimes = [&fx] {
        fx.prefs.remove(QString::fromLatin1(PinThrottle::retryAtKey));
        fx.prefs.remove(QString::fromLatin1(PinThrottle::retryAtBootKey));
    };
    if (step == u"forward") {
        // The wait is measured on the clock that counts from the computer's start, which has not
        // moved, so two hours on the wall clock change nothing.
        fx.clock.wall += twoHours;
    } else if (step == u"restart forward") {
        fx.clock.wall += twoHours;
        throttle.emplace(fx.start());
    } else if (step == u"restart back") {
        fx.clock.wall -= 86'400'000;
        // The new throttle has no memory of its own. Within the same boot it still finds the retry
        // time on the boot clock and ignores the wall clock in both directions.
        throttle.emplace(fx.start());
    } else if (step == u"reboot forward") {
        // With another boot id the stored boot time says nothing any more. The wall clock is all
        // that is left, and it has not been touched yet, so 110 s remain.
        fx.clock.bootId = u"boot-2"_s;
        fx.clock.sinceStart = 20'000;
        throttle.emplace(fx.start());
        // The first look after the restart of the computer sets the wait on its clock.
        QCOMPARE(throttle->remainingMs(), 110'000LL);
        // By now the wait has been tied to the new boot. Setting the clock after that first look
        // gains nothing, while the wait would be over if it were still read from the wall clock.
        fx.clock.wall += twoHours;
        throttle.emplace(fx.start());
    } else if (step == u"removed") {
        fx.removeFromPreferences();
    } else if (step == u"count plain 0") {
        // A value without protection, as someone would type it into the file. It must not be taken
        // as a count of zero.
        QVERIFY(fx.prefs.setString(QString::fromLatin1(PinThrottle::failuresKey), u"0"_s));
        removeTimes();
    } else if (step == u"count sealed 0") {
        // This zero is readable and valid. What speaks against it is the copy in the box, which
        // still has the seven failures.
        seal(PinThrottle::failuresKey, u"0"_s);
        removeTimes();
    } else if (step == u"retry now") {
        // Alone among the stored times this one says that the wait is over. The boot time and the
        // box are unchanged, and the longer wait wins.
        seal(PinThrottle::retryAtKey, QString::number(fx.clock.wall));
    } else if (step == u"copy removed") {
        // Now the preferences have to carry the wait by themselves, and the forward wall clock
        // shows that they do so with the boot time.
        fx.settings.remove(QString::fromLatin1(BoxBackoffCopy::boxKey));
        fx.clock.wall += twoHours;
    } else if (step == u"count damaged") {
        QVERIFY(fx.prefs.setString(QString::fromLatin1(PinThrottle::failuresKey), u"cvx1:AAAA"_s));
    } else if (step == u"count word") {
        seal(PinThrottle::failuresKey, u"many"_s);
    } else if (step == u"count negative") {
        seal(PinThrottle::failuresKey, u"-3"_s);
    } else if (step == u"count number") {
        // Zero as a number would be harmless if it were read as a count. The entry has the wrong
        // type, though, so it counts as damaged.
        QVERIFY(fx.prefs.setInt(QString::fromLatin1(PinThrottle::failuresKey), 0));
    } else if (step == u"retry other user") {
        FakeHostInfo other;
        other.env[u"USER"_s] = u"intruder"_s;
        // A second service over the same preferences but for another user. It writes correctly for
        // itself, and the throttle's own service cannot read the result.
        SecureStorageService elsewhere(fx.prefs, other, fx.random);
        QVERIFY(elsewhere.write(QString::fromLatin1(PinThrottle::retryAtKey), QString::number(fx.clock.wall)));
    } else if (step == u"boot malformed") {
        // Protected and readable, but just the boot id without a time.
        seal(PinThrottle::retryAtBootKey, u"boot-1"_s);
    } else if (step == u"copy damaged") {
        // Text that breaks off after the first name, as a half-written entry would look.
        fx.settings.put(QString::fromLatin1(BoxBackoffCopy::boxKey), u"{\"failures\":"_s);
    } else if (step == u"copy number") {
        fx.settings.put(QString::fromLatin1(BoxBackoffCopy::boxKey), qint64(0));
    } else {
        // Keeps a mistyped step in the table from passing as "nothing happened", which would look
        // right in all rows that expect 110 s.
        QFAIL("unknown step");
    }

    QCOMPARE(throttle->remainingMs(), remainingMs);
    // The wait found is kept, also by the next start, and it runs out on time.
    throttle.emplace(fx.start());
    // One millisecond before the end, for the short and for the longest wait alike. It shows that
    // the new start continues the wait and does not begin it again.
    fx.clock.pass(remainingMs - 1);
    QCOMPARE(throttle->remainingMs(), 1LL);
    fx.clock.pass(1);
    QCOMPARE(throttle->remainingMs(), 0LL);
    // A right PIN clears both homes of the counters.
    throttle->reset();
    // If the copy stayed in the box, the next start would take the old failures from it and bring
    // the wait back.
    QVERIFY(!fx.settings.containsKey(QString::fromLatin1(BoxBackoffCopy::boxKey)));
    QVERIFY(!fx.prefs.contains(QString::fromLatin1(PinThrottle::failuresKey)));
    QCOMPARE(throttle->remainingMs(), 0LL);
}

void TestLock::polkitWithoutBus()
{
    // No system bus (CI, containers): not supported, and a prompt fails with a code.
    PolkitUserVerifier verifier(QDBusConnection::connectToBus(u"unix:path=/nonexistent/corvantix-bus"_s, u"none"_s));
    // The support query must answer false and not throw, since the flows ask it before they do
    // anything else.
    QVERIFY(!WAIT_FOR_FLOW(verifier.isSupported()));
    const auto [verified, thrown] = WAIT_FOR_FLOW(verifyCatching(verifier));
    QVERIFY(!verified);
    // The prompt, in contrast, must not just answer false. That would look like a user who
    // refused, and the policy treats the two differently.
    QVERIFY2(!thrown.isEmpty(), "verify did not throw");
    // Named connections are kept by Qt until they are closed by name.
    QDBusConnection::disconnectFromBus(u"none"_s);
}

void TestLock::polkitOnPrivateBus_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("authorized");
    QTest::addColumn<bool>("challenge");
    QTest::addColumn<QString>("errorName");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("thrown");   // the code verify throws; empty: none

    const QString unlock = QString::fromLatin1(PolkitUserVerifier::actionId);
    const QString failed = u"org.freedesktop.PolicyKit1.Error.Failed"_s;
    QTest::newRow("action installed, user verified")
        << QStringList{u"org.other.action"_s, unlock} << true << false << QString() << true << QString();
    // Not authorized and no challenge means that the user was asked and said no: a plain false and
    // no exception.
    QTest::newRow("action installed, user cancelled")
        << QStringList{unlock} << false << false << QString() << true << QString();
    // Not authorized but with a challenge means that asking could have helped and nobody was there
    // to do it. This has to arrive as the special code on which the first PIN depends.
    QTest::newRow("action installed, no agent to ask")
        << QStringList{unlock} << false << true << QString() << true
        << QString::fromLatin1(UserVerificationError::noAgentCode);
    // The prompt is called although the action is missing, and it passes the authority's answer
    // on. Whether to ask at all is decided by isSupported and by the caller.
    QTest::newRow("action not installed")
        << QStringList{u"org.other.action"_s} << true << false << QString() << false << QString();
    // The same error leads to two results: the support query swallows it and says no, while the
    // prompt throws it with the D-Bus error name as its code.
    QTest::newRow("authority fails") << QStringList{unlock} << true << false << failed << false << failed;
}

void TestLock::polkitOnPrivateBus()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, authorized);
    QFETCH(bool, challenge);
    QFETCH(QString, errorName);
    QFETCH(bool, supported);
    QFETCH(QString, thrown);

    // The first row starts the daemon, and later rows find the address set and use the same bus.
    if (m_busAddress.isEmpty()) {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // Kept in the foreground so that the process can be ended in cleanupTestCase. It prints
        // the address to its output, where the test picks it up.
        m_busDaemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
        QVERIFY(m_busDaemon.waitForStarted());
        // Waits for a complete line; reading as soon as some bytes are there could cut the address
        // off.
        QTRY_VERIFY(m_busDaemon.canReadLine());
        m_busAddress = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    }
    // Two connections to the same bus, so that the authority and the verifier are separate peers
    // with names of their own, as in the real system.
    QDBusConnection service = QDBusConnection::connectToBus(m_busAddress, u"authority"_s);
    QDBusConnection client = QDBusConnection::connectToBus(m_busAddress, u"client"_s);
    QVERIFY(service.isConnected() && client.isConnected());
    FakeAuthority authority;
    authority.actions = actions;
    authority.authorized = authorized;
    authority.challenge = challenge;
    authority.errorName = errorName;
    // The object is registered before the service name is taken, so nobody who finds the name can
    // meet a service without its object. Qt keeps just the pointer, so `authority` must stay alive
    // until it is unregistered.
    QVERIFY(service.registerVirtualObject(u"/org/freedesktop/PolicyKit1/Authority"_s, &authority));
    QVERIFY(service.registerService(u"org.freedesktop.PolicyKit1"_s));
    // Runs also when a check below leaves the function early. It is declared after `authority` and
    // therefore runs before that object is destroyed. Closing both connections gives the bus name
    // free for the next row, which opens them again under the same names.
    const auto teardown = qScopeGuard([&] {
        service.unregisterObject(u"/org/freedesktop/PolicyKit1/Authority"_s);
        QDBusConnection::disconnectFromBus(u"authority"_s);
        QDBusConnection::disconnectFromBus(u"client"_s);
    });

    PolkitUserVerifier verifier(client);
    QCOMPARE(WAIT_FOR_FLOW(verifier.isSupported()), supported);
    // The support query is a single call that lists the actions; it must not start a prompt.
    QCOMPARE(authority.calls.size(), 1);
    QCOMPARE(authority.calls[0].member(), u"EnumerateActions"_s);
    QCOMPARE(authority.calls[0].interface(), u"org.freedesktop.PolicyKit1.Authority"_s);

    const auto [verified, code] = WAIT_FOR_FLOW(verifyCatching(verifier));
    // An error leaves no answer to use, so the result is false even where the authority was set to
    // authorize.
    QCOMPARE(verified, errorName.isEmpty() && authorized);
    QCOMPARE(code, thrown);

    // CheckAuthorization(("system-bus-name", {"name": our unique name}), action, {}, 1, "")
    QCOMPARE(authority.calls.size(), 2);
    const QDBusMessage check = authority.calls[1];
    QCOMPARE(check.member(), u"CheckAuthorization"_s);
    // The signature covers the types of all five arguments, also of the third, whose content is
    // not checked further down.
    QCOMPARE(check.signature(), u"(sa{sv})sa{ss}us"_s);
    const QVariantList args = check.arguments();
    // Qt delivers a structure without a registered type as an argument that is still to be read,
    // so it is taken apart by hand in the order in which it was written.
    const auto subject = args[0].value<QDBusArgument>();
    QString kind;
    QVariantMap details;
    subject.beginStructure();
    subject >> kind >> details;
    subject.endStructure();
    QCOMPARE(kind, u"system-bus-name"_s);
    // The verifier names the connection it was given, by the unique name the bus assigned to it.
    // polkit finds the process to check from that name.
    QCOMPARE(details.value(u"name"_s).toString(), client.baseService());
    QCOMPARE(args[1].toString(), QString::fromLatin1(PolkitUserVerifier::actionId));
    // The flag that allows polkit to ask the user. Without it the authority would answer from what
    // it already knows and no prompt would appear.
    QCOMPARE(args[3].toUInt(), 1u);
    QCOMPARE(args[4].toString(), QString());
}

void TestLock::corruptHashIsLoggedOncePerProcess()
{
    // Declared last, after the table rows with bad Base64: together one warning.
    LockFixture fx;
    // The first field is right and the digest is valid, so the value is taken for a hash and the
    // salt alone cannot be decoded.
    const QString corrupt = u"pinv1:%%%%:"_s + goldenDigest;
    QVERIFY(fx.secure.write(u"app_pin_hash"_s, corrupt));
    // Two checks in a row, each refused. The second must not log again.
    QVERIFY(!fx.biometric.verifyAppPin(u"1234"_s));
    QVERIFY(!fx.biometric.verifyAppPin(u"1234"_s));
    // Each row of verifyHashedPin had a service of its own, so the mark that the warning was given
    // must outlive a single service. Run alone, the test also finds one warning, written by its
    // own first check.
    QCOMPARE(g_corruptHashWarnings.size(), 1);
    // The warning may say that the hash is damaged, but it must show neither the PIN that was
    // typed nor any part that could be used to guess it.
    QVERIFY(!g_corruptHashWarnings[0].contains(u"1234"));
    QVERIFY(!g_corruptHashWarnings[0].contains(goldenDigest));
}

void TestLock::cleanupTestCase()
{
    // Put back before the global lists are destroyed at the end of the process, since a late
    // message would otherwise still be added to them.
    qInstallMessageHandler(g_previousHandler);
    // The daemon runs just if a polkit row started it. It is waited for after the request to end,
    // so that it does not outlive the test.
    if (m_busDaemon.state() != QProcess::NotRunning) {
        m_busDaemon.terminate();
        m_busDaemon.waitForFinished();
    }
}

// A core application without a window system: the event loop is needed for D-Bus and for deferred
// deletion, but no display is, because the dialogs are scripted.
QTEST_GUILESS_MAIN(TestLock)
#include "tst_lock.moc"
