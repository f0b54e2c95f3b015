// The device sessions page against the fake account service: which buttons each
// session card offers, the summary texts, signing out one or all other devices,
// the password dialog of a primary change, and the page drawn by its view.

#include "screens/devices/accountpasswordform.h"
#include "screens/devices/devicesessionscontroller.h"
#include "support/cloudsession.h"
#include "support/flowwait.h"
#include "support/viewprobe.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// addDevice creates its sessions under this name, so it has to be the account that signIn() uses.
// With another user the added sessions would not turn up on the page.
const QString alice = QString::fromLatin1(CloudAccount::user);
const QString alicePassword = QString::fromLatin1(CloudAccount::password);
// TextInput.echoMode values.
constexpr int textInputNormal = 0;
// The test reads echoMode from a QML item as a plain int through property(), so both values are
// written out here.
constexpr int textInputPassword = 2;

// A signed-in user's devices on the fake service, this device's session first.
struct DevicesFixture : CloudUiFixture
{
    // The data tables write "this" in place of this label, and the tests put the real one in when
    // they compare.
    [[nodiscard]] QString thisDevice() { return cloud->api.getCurrentDeviceLabel(); }

    // Another device of the user; returns its session id.
    QString addDevice(const QString &label, const QString &deviceId = u"1718000000999"_s)
    {
        (void)service.createSession(alice, deviceId, label);
        // The id is read from the end of the list, so this relies on the service appending each
        // new session. The tests lean on the same order when they take index 1 for the first added
        // device.
        return service.sessions().last().id;
    }

    // Only the session with this label is primary.
    void makePrimaryOnService(const QString &label)
    {
        // The sessions are changed in place, so the guard is held until the loop has gone through
        // the whole list.
        const auto guard = service.lock();
        // Each session gets a value, not just the match, so an earlier primary loses its flag. A
        // label that no session carries clears the flag everywhere, which is how the "no primary
        // at all" row gets its state.
        for (FakeAccountService::Session &s : service.state().sessions)
            s.primary = s.deviceLabel == label;
    }

    // The page once its first load has ended.
    std::unique_ptr<DeviceSessionsController> open()
    {
        // Nothing here asks for a load, so creating the controller has to start it. Tests prepare
        // the service before they call open(), so that this first load already sees their
        // sessions.
        auto page = std::make_unique<DeviceSessionsController>(ctx, cloud->devices);
        // The wait runs the event loop for up to 5000 ms so the reply can arrive. A timeout only
        // warns and hands out the page as it is, leaving the failure to the caller's comparisons.
        // QVERIFY would not fit here, as it leaves the function with a bare return.
        if (!QTest::qWaitFor([&page] { return !page->loading(); }, 5000))
            qWarning("device sessions still loading");
        return page;
    }

    // The path is given without a leading slash but with its trailing one:
    // "device-sessions/revoke-others/" is counted as "/api/device-sessions/revoke-others/".
    [[nodiscard]] int posts(const QString &apiPath) const
    {
        return service.count(u"POST"_s, u"/api/"_s + apiPath);
    }
};

// One card per session as "label:flags": P primary pill, C this-one pill,
// M "Make Primary", S "Sign Out".
QStringList cardSummary(const DeviceSessionsController &page, const QString &thisLabel)
{
    QStringList out;
    for (const QVariant &v : page.sessions()) {
        // A key missing from the card reads as false, so a renamed key shows up as a missing
        // letter in the comparison and not as an error of its own.
        const QVariantMap card = v.toMap();
        QString flags;
        // The letters are added in the fixed order P, C, M, S, because the summaries are compared
        // as text: a current primary card is "PC", never "CP".
        if (card.value("primary").toBool())
            flags += u'P';
        if (card.value("current").toBool())
            flags += u'C';
        if (card.value("canMakePrimary").toBool())
            flags += u'M';
        if (card.value("canSignOut").toBool())
            flags += u'S';
        const QString label = card.value("label").toString();
        // The swap goes by label alone, so a test must not add a device that has this device's own
        // label. A card without flags ends in the bare colon.
        out.append((label == thisLabel ? u"this"_s : label) + u':' + flags);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in order, and a slot with a _data twin once per row. Each test
// builds its own fixture, so no sessions, messages or dialog answers carry over from one to the
// next.
class TestDevices final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonsPerSession_data();
    void buttonsPerSession();
    void cardTextsAndDeviceReference_data();
    void cardTextsAndDeviceReference();
    void signedOutLoadShowsTheServiceText();
    void noRemovableDeviceAnswersWithoutAsking();
    void signOutOthersCountsInItsMessage_data();
    void signOutOthersCountsInItsMessage();
    void signOutOneDevice_data();
    void signOutOneDevice();
    void primaryChangeAsksForThePassword_data();
    void primaryChangeAsksForThePassword();
    void pageDrawsTheSessionsAndGoesBack();
    void passwordDialogKeepsAnEmptyFieldOpen();
};

void TestDevices::buttonsPerSession_data()
{
    // Row values are matched to the columns by position and must have the column's type, so a new
    // column needs a value at the same place in each row below. String literals are stored as
    // QString.
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("primary");   // label of the primary session ("this": this device)
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("primaryLine");
    QTest::addColumn<bool>("canChange");
    QTest::addColumn<QString>("signOutAll");

    // A primary current device gets neither M nor S: it already is the primary, and its own card
    // offers no sign-out.
    QTest::newRow("only this device, primary")
        << QStringList{} << "this" << QStringList{"this:PC"} << "this" << true << "No Other Devices Active";
    // M depends on this device being the primary. Since it is, both other cards offer M as well as
    // S.
    QTest::newRow("three sessions, this one primary")
        << QStringList{"Desk", "Phone"} << "this" << QStringList{"this:PC", "Desk:MS", "Phone:MS"} << "this" << true
        << "Sign Out All Other Devices";
    // Desk shows only P: the primary cannot be signed out from here, and M is gone because this
    // device is not the primary. Phone can still be signed out, so the button for all others keeps
    // its normal text.
    QTest::newRow("another device primary")
        << QStringList{"Desk", "Phone"} << "Desk" << QStringList{"this:C", "Desk:P", "Phone:S"} << "Desk" << false
        << "Sign Out All Other Devices";
    // Without a primary no card offers M, not even this device's own, while Desk can still be
    // signed out.
    QTest::newRow("no primary at all")
        << QStringList{"Desk"} << "" << QStringList{"this:C", "Desk:S"} << "" << false << "Sign Out All Other Devices";
}

void TestDevices::buttonsPerSession()
{
    QFETCH(QStringList, others);
    QFETCH(QString, primary);
    QFETCH(QStringList, cards);
    QFETCH(QString, primaryLine);
    QFETCH(bool, canChange);
    QFETCH(QString, signOutAll);

    DevicesFixture f;
    f.signIn();
    // The others are added after signIn(), which keeps this device's card first in the expected
    // lists.
    for (const QString &label : others)
        f.addDevice(label);
    // This matches labels among existing sessions, so it has to come after the devices are added,
    // and before open() so that the first load sees the flag.
    f.makePrimaryOnService(primary == u"this" ? f.thisDevice() : primary);
    auto page = f.open();

    QCOMPARE(cardSummary(*page, f.thisDevice()), cards);
    QCOMPARE(page->hasPrimary(), !primaryLine.isEmpty());
    QCOMPARE(page->primaryDeviceLabel(), primaryLine == u"this" ? f.thisDevice() : primaryLine);
    QCOMPARE(page->canChangePrimaryDevice(), canChange);
    // The text follows canChange alone, so the row without any primary expects the locked wording
    // too.
    QCOMPARE(page->primaryPolicyText(),
             canChange ? u"Only this current primary device can move primary protection to another device."_s
                       : u"Primary-device changes are locked on this device. Open Corvantix on the current primary "
                         "device to change it."_s);
    QCOMPARE(page->signOutAllText(), signOutAll);
    // These two texts are compared in each row, with or without a primary, so the page must not
    // make them depend on its state.
    QCOMPARE(page->primaryPrefix(), u"Primary device: "_s);
    QCOMPARE(page->noPrimaryText(), u"Choose one primary device below. It will stay signed in when you use Sign Out "
                                    "All Other Devices."_s);
}

void TestDevices::cardTextsAndDeviceReference_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("reference");
    // The first five of the 13 digits, 17180, are dropped and 00012345 is left with its leading
    // zeros, so the reference is cut as text and not as a number.
    QTest::newRow("13 digits give the last 8") << "1718000012345" << "00012345";
    QTest::newRow("empty is unavailable") << "" << "Unavailable";
    QTest::newRow("8 characters stay whole, upper case") << "abcdef12" << "ABCDEF12";
    // The text has 16 characters. Dropping "device-9" leaves "f3ab2c4d", which is then put in
    // upper case.
    QTest::newRow("longer text: last 8, upper case") << "device-9f3ab2c4d" << "F3AB2C4D";
}

void TestDevices::cardTextsAndDeviceReference()
{
    QFETCH(QString, deviceId);
    QFETCH(QString, reference);

    DevicesFixture f;
    f.signIn();
    {
        // Signed in at 2024-06-10 06:13 UTC, last seen three hours and five minutes later.
        const auto guard = f.service.lock();
        // The time is set before addDevice because the new session takes its sign-in time from it.
        f.service.state().nowMs = 1'718'000'000'000;
    }
    // The guard above ended with its block, so the lock is free again when the service creates the
    // session.
    const QString id = f.addDevice(u"Desk"_s, deviceId);
    {
        const auto guard = f.service.lock();
        // This adds 185 minutes, or 11,100,000 ms. The exact sign-in time is 06:13:20, so last
        // seen becomes 09:18:20, and the page shows both without their seconds. The sum only works
        // out because a new session starts with last seen equal to its sign-in time.
        f.service.state().sessions.last().lastSeenAtMs += (3 * 60 + 5) * 60 * 1000;
    }
    auto page = f.open();

    const QVariantMap card = page->sessions().at(1).toMap();
    QCOMPARE(card.value("id").toString(), id);
    QCOMPARE(card.value("statusText").toString(), u"Other device"_s);
    QCOMPARE(card.value("signedInText").toString(), u"Signed in: 2024-06-10 06:13"_s);
    QCOMPARE(card.value("lastSeenText").toString(), u"Last seen: 2024-06-10 09:18"_s);
    QCOMPARE(card.value("deviceRefText").toString(), u"Device ref: "_s + reference);
    QCOMPARE(page->sessions().at(0).toMap().value("statusText").toString(), u"Current device"_s);
}

void TestDevices::signedOutLoadShowsTheServiceText()
{
    DevicesFixture f;   // no session stored
    // A load without a session still has to end, or open() would run into its timeout. The reason
    // then stands in emptyText, in place of the cards.
    auto page = f.open();
    QVERIFY(!page->hasSessions());
    QCOMPARE(page->emptyText(), u"You need to be signed in to view active devices."_s);

    f.signIn();
    // The same page object has to recover once a session exists. The check below polls, because
    // reload() is not a flow the test can wait for, and errorText must hold nothing from the
    // failed load.
    page->reload();
    QTRY_VERIFY(page->hasSessions());
    QCOMPARE(page->errorText(), QString());
}

void TestDevices::noRemovableDeviceAnswersWithoutAsking()
{
    DevicesFixture f;
    f.signIn();
    auto page = f.open();
    // This device's own session is not counted, so a user with a single session has nothing to
    // remove.
    QCOMPARE(page->removableCount(), 0);

    // No dialog answer is queued, because the flow has to stop before it asks. The checks below
    // hold it to one message, with no question and no request.
    WAIT_FOR_FLOW(page->_revokeAllOthers());
    QVERIFY(f.dialogs.requests.isEmpty());
    QCOMPARE(f.posts(u"device-sessions/revoke-others/"_s), 0);
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.messenger.lastText(), u"There are no removable other devices right now."_s);
    QCOMPARE(f.messenger.shown.last().durationMs, 4000);
}

void TestDevices::signOutOthersCountsInItsMessage_data()
{
    QTest::addColumn<int>("others");
    QTest::addColumn<QString>("message");
    // One and two cover the singular and the plural wording. The number counts the devices signed
    // out, without this one.
    QTest::newRow("one") << 1 << "Signed out 1 other device.";
    QTest::newRow("two") << 2 << "Signed out 2 other devices.";
}

void TestDevices::signOutOthersCountsInItsMessage()
{
    QFETCH(int, others);
    QFETCH(QString, message);

    DevicesFixture f;
    f.signIn();
    for (int i = 0; i < others; ++i)
        f.addDevice(u"Other %1"_s.arg(i));
    auto page = f.open();

    // The answer has to be queued before the flow starts, since the scripted dialog host takes it
    // when the question comes up.
    f.dialogs.answers.enqueue(true);
    WAIT_FOR_FLOW(page->_revokeAllOthers());

    // There is a single question for all devices together, also in the row with two of them.
    QCOMPARE(f.dialogs.requests.size(), 1);
    const QVariantMap question = f.dialogs.requests.first().args;
    QCOMPARE(question.value("title").toString(), u"Sign Out Other Devices"_s);
    QCOMPARE(question.value("text").toString(), u"This will sign out other devices but keep your current device and "
                                                "the primary device active."_s);
    QCOMPARE(question.value("confirmLabel").toString(), u"Sign Out Others"_s);
    QCOMPARE(question.value("confirmTone").toString(), u"danger"_s);

    QCOMPARE(f.messenger.lastText(), message);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
    QCOMPARE(f.messenger.shown.last().durationMs, 4000);
    // The busy flag must be down again when the flow ends, or the page would still count as
    // signing out.
    QVERIFY(!page->signingOutOthers());
    // There is no wait before this line: the flow may only end once the cards are up to date. The
    // P also shows that signing in makes this device primary, as this test never sets one.
    QCOMPARE(cardSummary(*page, f.thisDevice()), QStringList{u"this:PC"_s});   // reloaded
}

void TestDevices::signOutOneDevice_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QByteArray>("failure");   // the service's error body, empty: it signs out
    QTest::addColumn<int>("posts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("cardsAfter");

    QTest::newRow("confirmed") << true << QByteArray() << 1 << "Desk PC was signed out." << 1;
    // Cancel still asks the question but leaves no trace: no request, no message, and both cards
    // stay.
    QTest::newRow("cancelled sends nothing") << false << QByteArray() << 0 << "" << 2;
    // The text of the body's "error" entry has to reach the user unchanged.
    QTest::newRow("service refuses with its text")
        << true << QByteArray(R"({"error": "This session cannot be revoked."})") << 1
        << "This session cannot be revoked." << 2;
}

void TestDevices::signOutOneDevice()
{
    QFETCH(bool, confirm);
    QFETCH(QByteArray, failure);
    QFETCH(int, posts);
    QFETCH(QString, message);
    QFETCH(int, cardsAfter);

    DevicesFixture f;
    f.signIn();
    const QString id = f.addDevice(u"Desk PC"_s);
    auto page = f.open();
    const QString path = u"device-sessions/"_s + id + u"/revoke/"_s;
    // The fault is set for this one path and after the page has loaded, so the load itself is
    // untouched.
    if (!failure.isEmpty())
        f.service.fail("POST", path.toStdString(), FakeAccountService::Fault::status_(400, failure));

    f.dialogs.answers.enqueue(confirm);
    // The flow takes an entry of sessionList(), not a card map. Index 1 is Desk PC, as this device
    // comes first.
    WAIT_FOR_FLOW(page->_revokeSession(page->sessionList().at(1)));

    const QVariantMap question = f.dialogs.requests.first().args;
    QCOMPARE(question.value("title").toString(), u"Sign Out Device"_s);
    QCOMPARE(question.value("text").toString(), u"Sign out Desk PC from your Corvantix account?"_s);
    QCOMPARE(question.value("confirmLabel").toString(), u"Sign Out"_s);
    // A refused request counts as well, so the row with the failure expects 1 here.
    QCOMPARE(f.posts(path), posts);
    QCOMPARE(f.messenger.lastText(), message);
    // After Cancel no message was shown, and last() must not be called on an empty list.
    if (!message.isEmpty()) {
        QCOMPARE(f.messenger.shown.last().kind, failure.isEmpty() ? Message::Kind::Success : Message::Kind::Error);
        QCOMPARE(f.messenger.shown.last().durationMs, 4000);
    }
    QCOMPARE(page->sessions().size(), cardsAfter);
}

void TestDevices::primaryChangeAsksForThePassword_data()
{
    QTest::addColumn<QStringList>("typed");   // each try in turn, then Cancel unless one was taken
    QTest::addColumn<int>("posts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("primaryAfter");

    // The first try is refused by the form itself, so two tries lead to one request.
    QTest::newRow("empty first, kept open, then the password")
        << QStringList{"", alicePassword} << 1 << "Desk is now your primary device." << "Desk";
    QTest::newRow("cancel sends nothing") << QStringList{} << 0 << "" << "this";
    QTest::newRow("empty then cancel sends nothing") << QStringList{""} << 0 << "" << "this";
    // The form accepts whatever is not empty; only the service can tell that the password is
    // wrong. By then the dialog has closed, so the answer arrives as a message and the primary
    // stays.
    QTest::newRow("wrong password: the service's text")
        << QStringList{"wrong"} << 1 << "Incorrect password." << "this";
}

void TestDevices::primaryChangeAsksForThePassword()
{
    QFETCH(QStringList, typed);
    QFETCH(int, posts);
    QFETCH(QString, message);
    QFETCH(QString, primaryAfter);

    DevicesFixture f;
    f.signIn();
    const QString id = f.addDevice(u"Desk"_s);
    auto page = f.open();

    // Plays the dialog: each typed text goes to the form as Confirm would send it.
    QStringList texts;
    QStringList errors;
    // The responder captures local variables by reference, so it is valid only while this function
    // runs.
    f.dialogs.responder = [&](const ScriptedDialogHost::Request &request) -> QVariant {
        // The form travels in the arguments as a QObject pointer. If it is missing or of another
        // class, the cast gives null and the dialog counts as cancelled, which then fails the
        // comparison of the texts.
        auto *form = qobject_cast<AccountPasswordForm *>(request.args.value(u"form"_s).value<QObject *>());
        if (!form)
            return {};
        // The texts are taken before the first try, so the rows that only cancel check them too.
        texts = QStringList{form->title(), form->text(), form->fieldLabel(), form->acceptText()};
        for (const QString &text : typed) {
            // The error is read right after each try, so errors and typed share their indexes.
            const bool accepted = form->submit(text);
            errors.append(form->passwordError());
            if (accepted)
                return text;
        }
        return {};   // Cancel
    };
    WAIT_FOR_FLOW(page->_setPrimaryDevice(page->sessionList().at(1)));

    // A second try stays within the same dialog, so there is one request however many texts were
    // typed.
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::AccountPassword);
    QCOMPARE(texts, (QStringList{u"Confirm Primary Device"_s,
                                 u"Enter your account password to make Desk your primary device."_s,
                                 u"Account password"_s, u"Confirm"_s}));
    // value(i) gives an empty string past the end, so a try that never ran cannot crash the loop.
    // The wrong password expects no form error, as the service refuses it and not the form.
    for (int i = 0; i < typed.size(); ++i)
        QCOMPARE(errors.value(i), typed.at(i).isEmpty() ? u"Password is required."_s : QString());
    const QString path = u"/api/device-sessions/"_s + id + u"/set-primary/"_s;
    QCOMPARE(f.service.count(u"POST"_s, path), posts);
    // With no request sent, the search below would find nothing and its result could not be read.
    if (posts > 0) {
        // A copy is kept so that both ends of the search belong to the same list. It runs from the
        // back to find the latest request to this path.
        const auto received = f.service.received();
        const auto sent = std::find_if(received.rbegin(), received.rend(),
                                       [&path](const FakeHttpServer::Received &r) { return r.path == path; });
        // A body without the entry gives an empty text, which then fails the comparison with the
        // last typed password.
        const std::string password = nlohmann::json::parse(sent->body.toStdString()).value("password", "");
        QCOMPARE(QString::fromStdString(password), typed.last());
    }
    QCOMPARE(f.messenger.lastText(), message);
    if (!message.isEmpty())
        QCOMPARE(f.messenger.shown.last().durationMs, 4000);
    // The id marks a change in progress and must be cleared however the flow ended: done,
    // cancelled or refused.
    QCOMPARE(page->primaryChangeId(), QString());
    QCOMPARE(page->primaryDeviceLabel(), primaryAfter == u"this" ? f.thisDevice() : primaryAfter);
}

void TestDevices::pageDrawsTheSessionsAndGoesBack()
{
    DevicesFixture f;
    f.signIn();
    f.addDevice(u"Desk"_s);
    auto page = f.open();

    ViewProbe probe(f.theme);
    // The view gets a bare pointer to the controller. The probe is declared after the page and so
    // is destroyed first, which keeps the QML from outliving its controller.
    QQuickItem *root = probe.load(u"screens/devices/DeviceSessionsPage.qml"_s,
                                  {{u"controller"_s, QVariant::fromValue(page.get())}});
    QVERIFY(root);
    QCOMPARE(root->objectName(), u"deviceSessionsPage"_s);

    QTRY_COMPARE(ViewProbe::itemsNamed(root, u"sessionCard"_s).size(), 2);
    const QList<QQuickItem *> signOut = ViewProbe::itemsNamed(root, u"signOutButton"_s);
    // Both cards contain the button item, so the count says nothing about what is offered; only
    // visibility tells them apart.
    QCOMPARE(signOut.size(), 2);
    QVERIFY(!signOut.at(0)->isVisible());   // this device
    QVERIFY(signOut.at(1)->isVisible());
    QCOMPARE(ViewProbe::itemNamed(root, u"primaryLine"_s)->property("text").toString(),
             u"Primary device: "_s + f.thisDevice());

    // Opening the page has already loaded the list, so the checks count from the number before
    // each action and not from zero.
    const auto loads = [&f] { return f.service.count(u"GET"_s, u"/api/device-sessions/"_s); };
    const int before = loads();
    // The method is called by name, and invokeMethod returns false if the item has no such method,
    // so a rename fails here.
    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(root, u"reloadButton"_s), "activate"));
    QTRY_COMPARE(loads(), before + 1);
    // The service counts a request before the page has handled the reply. Waiting here makes F5
    // reach a page that is idle again.
    QTRY_VERIFY(!page->loading());
    QTest::keyClick(&probe.view, Qt::Key_F5);
    QTRY_COMPARE(loads(), before + 2);

    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(root, u"backButton"_s), "activate"));
    QCOMPARE(f.navigator.pops, 1);
    // The test's navigator only counts, so the page is still there after the back button and
    // Escape can be tried on it.
    QTest::keyClick(&probe.view, Qt::Key_Escape);
    QCOMPARE(f.navigator.pops, 2);
}

void TestDevices::passwordDialogKeepsAnEmptyFieldOpen()
{
    UiFixture f;
    // The form is declared before the probe, so it outlives the dialog that points to it. It needs
    // no account service, which is why the plain UiFixture is enough.
    AccountPasswordForm form(u"Desk"_s);
    const QVariantMap args{{u"form"_s, QVariant::fromValue<QObject *>(&form)}};
    ViewProbe probe(f.theme);
    QQuickItem *dialog = probe.load(u"screens/devices/AccountPasswordDialog.qml"_s, {{u"args"_s, args}});
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), u"accountPasswordDialog"_s);
    QCOMPARE(dialog->property("dismissible").toBool(), false);   // a tap outside does not close it
    // The signal is declared in QML and has no C++ member to point to, so the spy uses the string
    // form.
    QSignalSpy answers(dialog, SIGNAL(finished(QVariant)));
    QQuickItem *field = ViewProbe::itemNamed(dialog, u"passwordField"_s);
    QCOMPARE(field->property("echoMode").toInt(), textInputPassword);

    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(dialog, u"confirmButton"_s), "activate"));
    QCOMPARE(answers.size(), 0);
    QCOMPARE(field->property("errorText").toString(), u"Password is required."_s);

    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(dialog, u"passwordFieldEye"_s), "activate"));
    QCOMPARE(field->property("echoMode").toInt(), textInputNormal);
    field->setProperty("text", alicePassword);
    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(dialog, u"confirmButton"_s), "activate"));
    // The spy has been watching since before the first confirm, so a total of one means only the
    // filled field was answered.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().first().toString(), alicePassword);
    QCOMPARE(field->property("errorText").toString(), QString());

    // Cancel answers nothing.
    dialog = probe.load(u"screens/devices/AccountPasswordDialog.qml"_s, {{u"args"_s, args}});
    // A spy is bound to one object, so the newly loaded dialog needs its own. The field pointer
    // still belongs to the earlier dialog and is not used from here on.
    QSignalSpy cancelled(dialog, SIGNAL(finished(QVariant)));
    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(dialog, u"cancelButton"_s), "activate"));
    QCOMPARE(cancelled.size(), 1);
    // Cancel still emits the signal once; the null value is what sets it apart from a typed
    // password.
    QVERIFY(cancelled.first().first().isNull());
}

QTEST_MAIN(TestDevices)
#include "tst_devices.moc"
