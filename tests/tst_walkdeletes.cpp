// Walks through the real window of what a deletion promises and of what the
// header shows after a change elsewhere: Clear All Data offline and with a cloud
// copy, the photo uploaded from the profile page, the bell after an entry was read.
#include "main/qmlfilepicker.h"
#include "support/appwalk.h"

#include <QImage>

namespace {

const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQ");

} // namespace

class TestWalkDeletes final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void clearAllDataPromisesOnlyARealRestore_data();
    void clearAllDataPromisesOnlyARealRestore();
    void headerShowsThePhotoUploadedFromSettings();
    void bellDropsOnceTheEntryIsRead();

private:
    // From the home screen to the settings page.
    QQuickItem *openSettings();
};

void TestWalkDeletes::init()
{
    startServices();
}

void TestWalkDeletes::cleanup()
{
    stopApp();
}

QQuickItem *TestWalkDeletes::openSettings()
{
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    if (!QTest::qWaitFor([&] { return (settings = visibleItem("settingsPage")) != nullptr; }, 5000))
        qWarning("no settings page");
    return settings;
}

void TestWalkDeletes::clearAllDataPromisesOnlyARealRestore_data()
{
    QTest::addColumn<bool>("uploaded");   // signed in and synced before the clear
    QTest::addColumn<QString>("localLine");
    QTest::newRow("offline: no copy anywhere")
        << false
        << "There is no cloud copy to restore them from, so this cannot be undone. Export first to keep a backup.";
    QTest::newRow("signed in and synced")
        << true << "Other devices keep their copies. You can re-sync from cloud later.";
}

void TestWalkDeletes::clearAllDataPromisesOnlyARealRestore()
{
    QFETCH(bool, uploaded);
    QFETCH(QString, localLine);
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("Mail"), secret));
    QQuickItem *settings = nullptr;
    if (uploaded) {
        SETUP_STEP(signInFromSettings());
        QTRY_VERIFY((settings = visibleItem("settingsPage")));
        press(visibleItem("syncNowRow", settings));
        QTRY_VERIFY_WITH_TIMEOUT(m_service->user(QStringLiteral("alice"))->hasVault, 10'000);
    } else {
        QVERIFY((settings = openSettings()));
    }

    press(visibleItem("clearAllDataRow", settings));
    QQuickItem *choice = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((choice = visibleItem("deleteChoiceDialog")), 10'000);
    QCOMPARE(visibleItem("deleteLocalTile", choice)->property("line").toString(), localLine);
    QQuickItem *exportFirst = visibleItem("exportFirstButton", choice);
    QCOMPARE(exportFirst != nullptr, !uploaded);
    if (uploaded) {
        pressEscape();
        QTRY_VERIFY(!visibleItem("deleteChoiceDialog"));
        return;
    }

    // Export first: the app PIN, the export dialog, then the same choice again.
    QCOMPARE(exportFirst->property("text").toString(), QStringLiteral("Export first"));
    press(exportFirst);
    QQuickItem *pin = nullptr;
    QTRY_VERIFY((pin = visibleItem("enterPinDialog")));
    visibleItem("pinField", pin)->setProperty("text", QStringLiteral("2468"));
    click(visibleItem("unlockButton", pin));
    QTRY_VERIFY(visibleItem("exportAccountsDialog"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("exportAccountsDialog"));
    QTRY_VERIFY((choice = visibleItem("deleteChoiceDialog")));
    QCOMPARE(visibleItem("deleteLocalTile", choice)->property("line").toString(), localLine);
    pressEscape();
    QTRY_VERIFY(!visibleItem("deleteChoiceDialog"));
    QVERIFY(visibleItem("settingsPage"));
}

void TestWalkDeletes::headerShowsThePhotoUploadedFromSettings()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(signInFromSettings());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString photo = folder.filePath(QStringLiteral("me.png"));
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(0x2e, 0x7d, 0x32));
    QVERIFY(picture.save(photo, "PNG"));

    // Settings, its Profile row, the camera, the window's file picker.
    QQuickItem *settings = visibleItem("settingsPage");
    QVERIFY(settings);
    press(visibleItem("accountRow", settings));
    QQuickItem *profile = nullptr;
    QTRY_VERIFY((profile = visibleItem("profilePage")));
    auto *picker = m_view->rootObject()->property("filePicker").value<QmlFilePicker *>();
    QVERIFY(picker);
    QSignalSpy requested(picker, &QmlFilePicker::requested);
    QQuickItem *camera = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((camera = visibleItem("cameraButton", profile)), 10'000);
    press(camera);
    QTRY_COMPARE(requested.size(), 1);
    picker->settle(requested.last().at(0).toInt(), QUrl::fromLocalFile(photo));
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->user(QStringLiteral("alice"))->profilePhotoPath.isEmpty(), 10'000);
    QTRY_VERIFY(!profile->property("controller").value<QObject *>()->property("busy").toBool());

    // Back on the home screen the header shows the new photo, loaded.
    press(visibleItem("backButton", profile));
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QQuickItem *avatar = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((avatar = visibleItem("avatarPhoto")), 10'000);
    QTRY_COMPARE(avatar->property("status").toInt(), 1);   // Image.Ready
    QCOMPARE(avatar->property("sourceSize").toSize(), QSize(64, 64));
}

void TestWalkDeletes::bellDropsOnceTheEntryIsRead()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(signInFromSettings());
    m_service->addNotification({"", "alice", "sign_in", "Signed in", "From Desk", "", "", false, 1000, {}});
    pressEscape();   // home on top again counts the unread entries again
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QQuickItem *bell = nullptr;
    QTRY_VERIFY((bell = visibleItem("notificationsButton")));
    QTRY_COMPARE(bell->property("badge").toString(), QStringLiteral("1"));

    // The feed, the entry, back to the feed and home.
    press(bell);
    QQuickItem *feed = nullptr;
    QTRY_VERIFY((feed = visibleItem("notificationsPage")));
    QQuickItem *card = nullptr;
    QTRY_VERIFY((card = visibleItem("notificationCard", feed)));
    click(card);
    QTRY_VERIFY(visibleItem("notificationDetailPage"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("notificationDetailPage"));
    // The feed loaded again knows the entry as read.
    QTRY_VERIFY((feed = visibleItem("notificationsPage")));
    QTRY_VERIFY(!visibleItem("markAllReadButton", feed));
    pressEscape();
    QTRY_VERIFY(!visibleItem("notificationsPage"));
    QTRY_COMPARE(visibleItem("notificationsButton")->property("badge").toString(), QString());
}

QTEST_MAIN(TestWalkDeletes)
#include "tst_walkdeletes.moc"
