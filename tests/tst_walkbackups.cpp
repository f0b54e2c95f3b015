// Walks the automatic backups through the real window: Settings -> Backups, the
// folder chosen with the window's folder picker, the password typed twice with its
// strength shown, the first backup reported as "Last backup: <time>", and the home
// screen's warning with the system's reason once the folder is gone.
#include "main/qmlfilepicker.h"
#include "support/appwalk.h"
#include "transfer/backupfolder.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQ");

} // namespace

class TestWalkBackups final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void setUpInSettingsThenHomeWarnsWhenTheFolderIsGone();

private:
    QQuickItem *openSettings();
};

void TestWalkBackups::init()
{
    startServices();
}

void TestWalkBackups::cleanup()
{
    stopApp();
}

QQuickItem *TestWalkBackups::openSettings()
{
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    if (!QTest::qWaitFor([&] { return (settings = visibleItem("settingsPage")) != nullptr; }, 5000))
        qWarning("no settings page");
    return settings;
}

void TestWalkBackups::setUpInSettingsThenHomeWarnsWhenTheFolderIsGone()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("Mail"), secret));
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("synced"));
    QVERIFY(QDir().mkpath(folder));
    QQuickItem *settings = openSettings();
    QVERIFY(settings);
    QQuickItem *status = visibleItem("backupStatusRow", settings);
    QVERIFY(status);
    QCOMPARE(status->property("title").toString(), QStringLiteral("Backups are off"));

    // The folder, through the window's folder dialog.
    auto *picker = m_view->rootObject()->property("filePicker").value<QmlFilePicker *>();
    QVERIFY(picker);
    QObject *layer = m_view->rootObject()->findChild<QObject *>(QStringLiteral("filePickerLayer"));
    QVERIFY(layer);
    auto *folderDialog = layer->property("folderDialog").value<QObject *>();
    QVERIFY(folderDialog);
    QSignalSpy requested(picker, &QmlFilePicker::requested);
    press(visibleItem("backupFolderRow", settings));
    QTRY_COMPARE(requested.size(), 1);
    QVERIFY(requested.last().at(6).toBool());
    QTRY_VERIFY(folderDialog->property("visible").toBool());
    picker->settle(requested.last().at(0).toInt(), QUrl::fromLocalFile(folder));
    QTRY_VERIFY(!folderDialog->property("visible").toBool());
    QTRY_COMPARE(visibleItem("backupFolderRow", settings)->property("subtitle").toString(), folder);

    // The password, twice; the first field has the focus and the meter follows it.
    press(visibleItem("backupPasswordRow", settings));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("backupPasswordDialog")));
    QQuickItem *first = visibleItem("backupPasswordField", dialog);
    QTRY_VERIFY(holdsFocus(first));
    QVERIFY(!visibleItem("backupStrengthMeter", dialog));
    typeText("Tulip-Ferry-42!");
    QQuickItem *meter = nullptr;
    QTRY_VERIFY((meter = visibleItem("backupStrengthMeter", dialog)));
    QCOMPARE(meter->property("label").toString(), QStringLiteral("Strong"));
    pressKey(Qt::Key_Return);   // on to the second field
    QTRY_VERIFY(holdsFocus(visibleItem("backupConfirmField", dialog)));
    typeText("Tulip-Ferry-4");
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(textOf("backupPasswordError", dialog), QStringLiteral("The passwords do not match."));
    typeText("2!");
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("backupPasswordDialog"), 30'000);
    QTRY_VERIFY(holdsFocus(settings));

    // The first backup is written at once and reported under the rows.
    QTRY_COMPARE_WITH_TIMEOUT(BackupFolder::backups(folder).size(), 1, 30'000);
    QTRY_VERIFY(status->property("title").toString().startsWith(QStringLiteral("Last backup: ")));
    QCOMPARE(visibleItem("backupPasswordRow", settings)->property("subtitle").toString(),
             QStringLiteral("Set. Backups open with it here and in Aegis."));

    // The folder goes; the next change warns on the home screen with the reason,
    // and the account is still added.
    QVERIFY(QDir(folder).removeRecursively());
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(!visibleItem("backupWarning"));
    SETUP_STEP(addAccount(QStringLiteral("Bank"), secret));
    QQuickItem *warning = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((warning = visibleItem("backupWarning")), 30'000);
    QCOMPARE(textOf("backupWarningText", warning),
             QStringLiteral("The last backup could not be written: No such file or directory. Your accounts are "
                            "safe on this device; check the backup folder in Settings."));

    // Settings says so too.
    QVERIFY((settings = openSettings()));
    QTRY_VERIFY((status = visibleItem("backupStatusRow", settings)));
    QCOMPARE(status->property("title").toString(), QStringLiteral("The last backup failed"));
    QVERIFY(status->property("subtitle").toString().startsWith(
        QStringLiteral("Reason: No such file or directory. Last backup: ")));

    // Turned off after a question, nothing warns any more.
    press(visibleItem("backupTurnOffRow", settings));
    QQuickItem *confirm = nullptr;
    QTRY_VERIFY((confirm = visibleItem("confirmDialog")));
    click(visibleItem("confirmButton", confirm));
    QTRY_VERIFY(!visibleItem("confirmDialog"));
    QTRY_COMPARE(status->property("title").toString(), QStringLiteral("Backups are off"));
    QVERIFY(!visibleItem("backupTurnOffRow", settings));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(!visibleItem("backupWarning"));
}

QTEST_MAIN(TestWalkBackups)
#include "tst_walkbackups.moc"
