// The profile page's controller against the fake account service: the stored
// identity, the profile record, the photo upload and the bio editor.
#include "fakes/fakeaccountservice.h"
#include "screens/profile/profilecontroller.h"
#include "services/securestorageservice.h"
#include "support/accountclients.h"
#include "support/cloudsession.h"
#include "support/flowwait.h"
#include "support/uifixture.h"
#include "support/viewprobe.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The same name is used to create the user, to look its record up later and as the user name the
// page is expected to show, so all three change together.
const QString alice = u"alice"_s;
const QString aliceMail = u"alice@example.org"_s;

// A signed-in user on the fake service and the profile page over it.
struct ProfileFixture : UiFixture
{
    // Members go in reverse order: the page is destroyed before the client set whose API it was
    // given, and both go before the service. The context and secure storage come from the base
    // class and outlive them all.
    FakeAccountService service;
    std::unique_ptr<AccountClientSet> cloud;
    std::unique_ptr<ProfileController> page;
    QTemporaryDir pictures;

    // With storeEmail false only the stored session lacks the address; the user on the service
    // still has it. The page is not created here, so a test can change the record or queue a fault
    // before open().
    explicit ProfileFixture(bool storeEmail = true)
    {
        cloud = std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
        service.addUser(alice, aliceMail, u"Correct-Horse-9"_s);
        service.updateUser(alice, [](FakeAccountService::User &u) { u.bio = u"Hello there"_s; });
        storeSignedInSession(service, *cloud, fx.core->secureStorage(), alice,
                             storeEmail ? std::optional(aliceMail) : std::nullopt);
    }

    // The page once its first load is over.
    ProfileController &open()
    {
        // Nothing here asks for a load: creating the controller is expected to start it, so
        // whatever the first load should meet must be set up earlier. A second call would destroy
        // the previous page and leave references to it dangling.
        page = std::make_unique<ProfileController>(ctx, cloud->api, fx.core->secureStorage());
        // The wait runs the event loop. A timeout only warns and still returns the page, so the
        // failure shows up in the test's own checks.
        if (!QTest::qWaitFor([this] { return !page->loading(); }, 5000))
            qWarning("profile still loading");
        return *page;
    }

    // The name given here is also the file name the upload is expected to carry. The local QFile
    // closes on return, so the content is on disk before the page reads it.
    [[nodiscard]] QString picture(const QString &name)
    {
        const QString path = pictures.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArrayLiteral("\xFF\xD8\xFF\xE0 not really a jpeg"));
        return path;
    }

    // Photo and bio changes are posted to the same path, so this count also shows that no photo
    // was sent.
    [[nodiscard]] int bioPosts() const
    {
        return service.count(u"POST"_s, u"/api/profile/update_profile/"_s);
    }
    // Keeps scheme, host and port but drops the path and its slash, so a suffix starting with
    // "/media/" can be appended directly.
    [[nodiscard]] QString origin() const { return QUrl(service.apiBase()).adjusted(QUrl::RemovePath).toString(); }
};

} // namespace

// Each test builds its own ProfileFixture, so no request count, queued answer or fault carries
// over from one test to the next.
class TestProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identityAndRecord_data();
    void identityAndRecord();
    void missingRecordShowsThePageAnyway();

    void photoShownAtOnceThenUploaded();
    void photoUploadFails();
    void pickingNothingDoesNothing();

    void bioUnchangedClosesWithoutRequest();
    void bioSaved();
    void bioSaveFailsKeepsEditor();

    void backLeaves();
    void viewDrawsAndForwards();
};

void TestProfile::identityAndRecord_data()
{
    QTest::addColumn<bool>("storeEmail");
    QTest::addColumn<QString>("photoPath");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("photoSuffix");

    // A path that already starts with "/media/" must not get the prefix twice.
    QTest::newRow("e-mail stored, photo under /media/")
        << true << u"/media/profile_photos/me.png"_s << aliceMail << u"/media/profile_photos/me.png"_s;
    // Covers two fallbacks at once: a placeholder for the missing address, and an empty photo
    // source rather than the bare origin.
    QTest::newRow("no e-mail stored")
        << false << QString() << u"No email"_s << QString();
    QTest::newRow("photo path without /media/ is appended unchanged")
        << true << u"avatars/me.png"_s << aliceMail << u"/media/avatars/me.png"_s;
}

void TestProfile::identityAndRecord()
{
    QFETCH(bool, storeEmail);
    QFETCH(QString, photoPath);
    QFETCH(QString, email);
    QFETCH(QString, photoSuffix);

    ProfileFixture f(storeEmail);
    // Must come before open(), because the page takes the photo path from the record it loads
    // there.
    f.service.updateUser(alice, [&photoPath](FakeAccountService::User &u) { u.profilePhotoPath = photoPath; });
    ProfileController &page = f.open();

    QCOMPARE(page.email(), email);
    QCOMPARE(page.userName(), alice);
    QCOMPARE(page.bio(), u"Hello there"_s);
    QCOMPARE(page.bioText(), u"Hello there"_s);
    QCOMPARE(page.bioInput(), u"Hello there"_s);
    QCOMPARE(page.photoSource(), photoSuffix.isEmpty() ? QString() : f.origin() + photoSuffix);
}

void TestProfile::missingRecordShowsThePageAnyway()
{
    ProfileFixture f;
    f.service.fail("GET", "profile/my_profile/", FakeAccountService::Fault::status_(500));
    // The fixture's constructor has already stored the identity, so it is taken out again before
    // the page opens; the name then falls back to "User".
    f.fx.core->secureStorage().remove(u"current_user"_s);
    ProfileController &page = f.open();

    QVERIFY(!page.loading());
    QCOMPARE(page.userName(), u"User"_s);
    QCOMPARE(page.bio(), QString());
    // Only the display text carries the hint. bio() stays empty, so the hint is never mistaken for
    // a saved bio.
    QCOMPARE(page.bioText(), u"No bio yet. Tap edit to add one."_s);
    QCOMPARE(page.photoSource(), QString());
}

void TestProfile::photoShownAtOnceThenUploaded()
{
    ProfileFixture f;
    ProfileController &page = f.open();
    const QString picked = f.picture(u"me.jpg"_s);
    f.files.answers.enqueue(picked);
    // The delayed answer keeps the upload pending while the checks right after pickImage() look at
    // the page.
    f.service.fail("POST", "profile/update_profile/", FakeAccountService::Fault::delay(300), 1);

    // Started without waiting for its end, unlike pickImageFlow() in the next tests, because the
    // state halfway is what matters here. The picker's answer is queued beforehand, so the picked
    // file is already on display when the call returns.
    page.pickImage();
    // Before the upload answers: the picked file is on display and the page is busy.
    QCOMPARE(page.photoSource(), QUrl::fromLocalFile(picked).toString());
    QVERIFY(page.busy());
    QCOMPARE(f.files.requests.size(), 1);
    QVERIFY(f.files.requests.first().nameFilters.join(u' ').contains(u"*.png"_s));

    // The message marks the end of the flow: by then the page is no longer busy and the second
    // profile request has been counted, so those checks don't wait.
    QTRY_VERIFY_WITH_TIMEOUT(!f.messenger.shown.isEmpty(), 5000);
    QCOMPARE(f.messenger.lastText(), u"Profile photo updated!"_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
    QCOMPARE(f.messenger.shown.last().durationMs, 4000);
    QVERIFY(!page.busy());
    QCOMPARE(f.service.user(alice)->profilePhotoFileName, u"me.jpg"_s);
    // The profile was loaded again after the upload; the picked file still shows.
    QCOMPARE(f.service.count(u"GET"_s, u"/api/profile/my_profile/"_s), 2);
    QCOMPARE(page.photoSource(), QUrl::fromLocalFile(picked).toString());
}

void TestProfile::photoUploadFails()
{
    ProfileFixture f;
    ProfileController &page = f.open();
    const QString picked = f.picture(u"me.jpg"_s);
    f.files.answers.enqueue(picked);
    f.service.fail("POST", "profile/update_profile/", FakeAccountService::Fault::status_(500));

    // Returns once the flow has ended, so the checks below need no waiting of their own.
    WAIT_FOR_FLOW(page.pickImageFlow());

    QCOMPARE(f.messenger.lastText(), u"Failed to update photo"_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Error);
    QVERIFY(!page.busy());
    // A failed upload does not bring the old photo back; the picked file stays on display.
    QCOMPARE(page.photoSource(), QUrl::fromLocalFile(picked).toString());
    QCOMPARE(f.service.count(u"GET"_s, u"/api/profile/my_profile/"_s), 1);   // no reload
}

void TestProfile::pickingNothingDoesNothing()
{
    ProfileFixture f;
    ProfileController &page = f.open();
    // Attached after the first load. Counting changes also catches a page that turned busy and
    // back, which a final look at busy() would miss.
    QSignalSpy busy(&page, &ProfileController::busyChanged);

    WAIT_FOR_FLOW(page.pickImageFlow());   // the picker answers nothing

    QCOMPARE(f.files.requests.size(), 1);
    QCOMPARE(f.bioPosts(), 0);
    QVERIFY(f.messenger.shown.isEmpty());
    QCOMPARE(busy.count(), 0);
    QCOMPARE(page.photoSource(), QString());
}

void TestProfile::bioUnchangedClosesWithoutRequest()
{
    ProfileFixture f;
    ProfileController &page = f.open();
    f.dialogs.answers.enqueue(QVariant());
    page.editBio();
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests.first().kind, Ui::DialogKind::EditBio);
    // The dialog gets the controller itself as its form, so it edits bioInput directly and the
    // save flow reads it from there.
    QCOMPARE(f.dialogs.requests.first().args.value(u"form"_s).value<QObject *>(), &page);

    QSignalSpy closed(&page, &ProfileController::bioEditorCloseRequested);
    // The input still equals the loaded bio, so the flow asks the editor to close without posting
    // or showing a message.
    WAIT_FOR_FLOW(page.updateBioFlow());

    QCOMPARE(closed.count(), 1);
    QCOMPARE(f.bioPosts(), 0);
    QVERIFY(f.messenger.shown.isEmpty());
}

void TestProfile::bioSaved()
{
    ProfileFixture f;
    ProfileController &page = f.open();
    QSignalSpy closed(&page, &ProfileController::bioEditorCloseRequested);

    page.setBioInput(u"Security nerd"_s);
    WAIT_FOR_FLOW(page.updateBioFlow());

    QCOMPARE(closed.count(), 1);
    QCOMPARE(f.service.user(alice)->bio, u"Security nerd"_s);
    QCOMPARE(page.bio(), u"Security nerd"_s);
    QCOMPARE(f.messenger.lastText(), u"Bio updated!"_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
}

void TestProfile::bioSaveFailsKeepsEditor()
{
    ProfileFixture f;
    ProfileController &page = f.open();
    QSignalSpy closed(&page, &ProfileController::bioEditorCloseRequested);
    f.service.fail("POST", "profile/update_profile/", FakeAccountService::Fault::status_(500));

    page.setBioInput(u"Security nerd"_s);
    WAIT_FOR_FLOW(page.updateBioFlow());

    // The editor stays open with the typed text for another try, while bio() keeps the last saved
    // value.
    QCOMPARE(closed.count(), 0);
    QCOMPARE(page.bioInput(), u"Security nerd"_s);
    QCOMPARE(page.bio(), u"Hello there"_s);
    QVERIFY(!page.busy());
    QCOMPARE(f.messenger.lastText(), u"Failed to update bio"_s);
    QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Error);
}

void TestProfile::backLeaves()
{
    ProfileFixture f;
    f.open().close();
    QCOMPARE(f.navigator.pops, 1);
}

void TestProfile::viewDrawsAndForwards()
{
    ProfileFixture f(false);
    ProfileController &page = f.open();
    // Declared after the fixture, so the view goes before the controller and theme it uses.
    ViewProbe v(f.theme);
    QQuickItem *root = v.showPage(u"screens/profile/ProfilePage.qml"_s, &page);
    QVERIFY(root);
    const auto item = [root](const char *name) { return ViewProbe::item(root, name); };

    QCOMPARE(item("profileEmail")->property("text").toString(), u"No email"_s);
    QCOMPARE(item("profileUserName")->property("text").toString(), alice);
    QCOMPARE(item("bioText")->property("text").toString(), u"Hello there"_s);
    QVERIFY(QMetaObject::invokeMethod(item("backButton"), "activate"));
    // The fixture's navigator records the pop but the page stays up, so the Escape press below
    // brings the count to 2.
    QCOMPARE(f.navigator.pops, 1);
    v.view.show();
    // The key press goes through the window, so it must be exposed and the page must have focus
    // first; the checks above worked without showing it.
    QVERIFY(QTest::qWaitForWindowExposed(&v.view));
    root->forceActiveFocus();
    QTest::keyClick(&v.view, Qt::Key_Escape);
    QCOMPARE(f.navigator.pops, 2);

    // The bio editor: Save closes it once the bio is saved.
    const std::unique_ptr<QQuickItem> dialog = v.openFormDialog(u"screens/profile/EditBioDialog.qml"_s, &page);
    QVERIFY(dialog);
    // The signal is named as a string because QQuickItem has no C++ member for it.
    QSignalSpy finished(dialog.get(), SIGNAL(finished(QVariant)));
    QQuickItem *input = ViewProbe::item(dialog.get(), "bioInput");
    QCOMPARE(input->property("text").toString(), u"Hello there"_s);
    input->setProperty("text", u"Security nerd"_s);
    QCOMPARE(page.bioInput(), u"Security nerd"_s);
    QVERIFY(QMetaObject::invokeMethod(ViewProbe::item(dialog.get(), "saveBioButton"), "activate"));
    // The save runs asynchronously. Once the dialog has finished, the service holds the new bio
    // and the page behind it already shows it.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(f.service.user(alice)->bio, u"Security nerd"_s);
    QCOMPARE(item("bioText")->property("text").toString(), u"Security nerd"_s);
}

// The view test opens a window, so this needs the main function that creates a GUI application.
QTEST_MAIN(TestProfile)
#include "tst_profile.moc"
