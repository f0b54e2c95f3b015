// Vault encryption through the real window: the one-time offer after the first
// unlock, turning it on with the keyring (a keyring in memory stands in for the
// desktop's) and with a password, the screen of a keyring that does not answer at
// start, and the password asked at every unlock.
#include "main/keyringseam.h"
#include "support/appwalk.h"
#include "support/memorykeyring.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The password tests turn encryption on and unlock with this one value. The wrong attempts are
// built as "wrong-1" to "wrong-5", so none of them can match it.
const QString vaultPassword = QStringLiteral("Plum-Orbit-Lantern-42");

} // namespace

// Drives the app through its vault encryption states by working the controls on screen, with the
// keyring's answer chosen through m_keyring->status. A test starts the app unlocked, changes or
// declines encryption from the offer or from settings, then starts the app again on the same
// folder and checks what that start asks for. The folder behind m_dir and the keyring object
// outlive the window, so a later start finds both the files and a stored key. Qt Test runs init
// and cleanup around each test function and data row, which gives each a new keyring.
class TestWalkEncryption final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void offeredOnceAfterTheFirstUnlock_data();
    void offeredOnceAfterTheFirstUnlock();
    void keyringFromTheOfferOpensAtTheNextStart();
    void silentKeyringKeepsItsScreenAndTheVault();
    void passwordIsAskedAtUnlockAndWaitsAfterWrongOnes();
    void signedInSessionIsBackAfterThePasswordUnlock();

private:
    void restart();
    // The app ended, the offer's preference gone: the next start offers again.
    void forgetTheOffer();
    QQuickItem *openSettings();
    // From the settings page: the Security row `action`, through its dialog.
    void changeFromSettings(const char *action, const QString &newPassword = {});
    void unlockWithVaultPassword(const QString &password);
    QString preferencesFile() const;
    // Every file of the data folder with its bytes' digest; the boxes' lock files
    // (the process that holds them) aside.
    QMap<QString, QByteArray> folderDigest() const;

    std::unique_ptr<MemoryKeyring> m_keyring;
};

void TestWalkEncryption::init()
{
    // The keyring is installed before the services and the app start, so the first lookup already
    // reaches it. A test that needs another status sets it after this and before the start that
    // should see it.
    m_keyring = std::make_unique<MemoryKeyring>();
    corvantix_use_keyring(m_keyring.get());
    startServices();
}

void TestWalkEncryption::cleanup()
{
    // The order matters: the app ends first, then the installed pointer is cleared, and the
    // keyring object goes last. Freed earlier, it would leave the app with a dangling pointer.
    stopApp();
    corvantix_use_keyring(nullptr);
    m_keyring.reset();
}

void TestWalkEncryption::restart()
{
    // The old window goes before the new one starts, so two apps do not hold the folder at once.
    // m_keyring is left as it is, so its items, status and lookup count carry over.
    m_view.reset();
    startOn(m_dir->path());
}

QString TestWalkEncryption::preferencesFile() const
{
    // Searching the subfolders keeps the tests independent of where the app puts the file. The
    // first match is taken; with no match the name is empty and the caller's check on open()
    // fails.
    QDirIterator files(m_dir->path(), {QStringLiteral("preferences.json")}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

void TestWalkEncryption::forgetTheOffer()
{
    // The app has to end before the edit, or it could write its own preferences back over it. No
    // app runs when this returns, so the caller starts one with startOn.
    m_view.reset();
    QFile file(preferencesFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject prefs = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    // Fails here if the first start did not record the offer. Otherwise the removal would do
    // nothing and the trouble would show only later, as a dialog behaving unexpectedly.
    QVERIFY(prefs.contains(QStringLiteral("vault_encryption_offered")));
    prefs.remove(QStringLiteral("vault_encryption_offered"));
    // QFile refuses to open twice, hence the close above. Truncating drops the old bytes, which
    // would otherwise trail after a shorter text and break the JSON.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(prefs).toJson());
}

QMap<QString, QByteArray> TestWalkEncryption::folderDigest() const
{
    QMap<QString, QByteArray> digests;
    // Hidden files count too. The map is keyed by path, so comparing two digests shows added and
    // removed files as well as changed ones.
    QDirIterator files(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().endsWith(QLatin1String(".lock")))
            continue;
        // A file that cannot be read gets no entry, so against an earlier digest it shows up as
        // missing.
        if (file.open(QIODevice::ReadOnly))
            digests.insert(file.fileName(), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return digests;
}

QQuickItem *TestWalkEncryption::openSettings()
{
    press(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    // QTRY_VERIFY returns without a value when it fails, which does not compile in a function
    // returning a pointer, so it sits in a void lambda. On a timeout the failure is recorded and
    // the caller gets null.
    [&] { QTRY_VERIFY((settings = visibleItem("settingsPage"))); }();
    return settings;
}

void TestWalkEncryption::changeFromSettings(const char *action, const QString &newPassword)
{
    // This lookup does not wait: the caller must already have the settings page open.
    QQuickItem *settings = visibleItem("settingsPage");
    QVERIFY(settings);
    QQuickItem *row = nullptr;
    // "turnOnWithKeyring" becomes "vaultEncryption_turnOnWithKeyring". The array is kept in a
    // variable because constData() points into it through the retries below.
    const QByteArray rowName = QByteArray("vaultEncryption_") + action;
    QTRY_VERIFY2((row = visibleItem(rowName.constData(), settings)), rowName.constData());
    press(row);
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("vaultChangeDialog")));
    // Changes that need no new password, such as turning on with the keyring, leave it empty and
    // go straight to the button.
    if (!newPassword.isEmpty()) {
        QQuickItem *field = visibleItem("newVaultPasswordField", dialog);
        QVERIFY(field);
        QTRY_VERIFY(holdsFocus(field));   // the first field takes the keyboard
        field->setProperty("text", newPassword);
        // The strength is shown as the password is typed.
        QTRY_VERIFY(visibleItem("vaultStrengthMeter", dialog));
        visibleItem("confirmVaultPasswordField", dialog)->setProperty("text", newPassword);
    }
    press(visibleItem("vaultChangeButton", dialog));
    // The dialog closing marks the end of the change, so the caller may then end the app or read
    // its files.
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("vaultChangeDialog"), 60'000);
}

void TestWalkEncryption::unlockWithVaultPassword(const QString &password)
{
    QQuickItem *lock = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((lock = visibleItem("lockScreen")), 10'000);
    // The lock screen and the password dialog both have an "unlockButton", so each is looked up
    // inside its own parent.
    click(visibleItem("unlockButton", lock));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("vaultPasswordDialog")));
    visibleItem("vaultPasswordField", dialog)->setProperty("text", password);
    click(visibleItem("unlockButton", dialog));
    // The lock screen going away shows that the password was accepted; the home page gets its own
    // wait after that.
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("lockScreen"), 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("homePage"), 10'000);
}

void TestWalkEncryption::offeredOnceAfterTheFirstUnlock_data()
{
    QTest::addColumn<Keyring::Status>("keyring");
    QTest::addColumn<QString>("offer");
    // The status decides which way of encrypting the offer names: Ok gives the keyring, NoService
    // the password.
    QTest::newRow("a keyring answers") << Keyring::Status::Ok << QStringLiteral("Encrypt with the keyring");
    QTest::newRow("no keyring") << Keyring::Status::NoService << QStringLiteral("Encrypt with a password");
}

void TestWalkEncryption::offeredOnceAfterTheFirstUnlock()
{
    QFETCH(Keyring::Status, keyring);
    QFETCH(QString, offer);
    m_keyring->status = keyring;
    SETUP_STEP(startUnlocked());
    SETUP_STEP(forgetTheOffer());
    SETUP_STEP(startOn(m_dir->path()));
    QVERIFY(!visibleItem("confirmDialog"));   // nothing over the lock screen
    SETUP_STEP(unlockWithPin());
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("confirmDialog")));
    QCOMPARE(textOf("confirmButton", dialog), offer);
    QCOMPARE(textOf("cancelButton", dialog), QStringLiteral("Not now"));
    QVERIFY(textOf("confirmText", dialog).contains(QLatin1String("copy of your data folder")));
    // The keyboard is the dialog's, not the home page's under it: Escape is "Not now".
    QTRY_VERIFY(holdsFocus(dialog));
    pressEscape();
    QTRY_VERIFY(!visibleItem("confirmDialog"));
    QTRY_VERIFY(holdsFocus(visibleItem("homePage")));

    // "Not now" is kept: the next unlock goes straight to the codes.
    SETUP_STEP(restart());
    SETUP_STEP(unlockWithPin());
    QTRY_VERIFY(visibleItem("homePage"));
    QQuickItem *settings = openSettings();
    QVERIFY(settings);
    QTRY_COMPARE(textOf("vaultEncryptionState", settings), QStringLiteral("Off"));
    // Checked once the settings page shows its state, so an offer that came up late after the
    // unlock would be caught too.
    QVERIFY(!visibleItem("confirmDialog"));
    // Declining must leave no key file behind, in line with the "Off" state above.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("vault-key.json"))));
}

void TestWalkEncryption::keyringFromTheOfferOpensAtTheNextStart()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("Example"), QStringLiteral("JBSWY3DPEHPK3PXP")));
    SETUP_STEP(forgetTheOffer());
    SETUP_STEP(startOn(m_dir->path()));
    SETUP_STEP(unlockWithPin());
    QQuickItem *offer = nullptr;
    QTRY_VERIFY((offer = visibleItem("confirmDialog")));
    click(visibleItem("confirmButton", offer));
    // The conversion runs at once and its dialog goes when it is done.
    QTRY_VERIFY(!visibleItem("confirmDialog"));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("vaultChangeDialog"), 30'000);
    QTRY_COMPARE(m_keyring->items.size(), 1);
    QVERIFY(!m_keyring->items.first().label.isEmpty());
    QQuickItem *settings = openSettings();
    QTRY_COMPARE(textOf("vaultEncryptionState", settings), QStringLiteral("On, key in the keyring"));

    // The next start takes the key from the keyring before the lock screen, and the
    // codes open after the PIN as before.
    m_keyring->lookups = 0;
    SETUP_STEP(restart());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("lockScreen"), 10'000);
    // The count was set to zero before the restart, so this is exactly one lookup for the whole
    // start, made by the time the lock screen shows.
    QCOMPARE(m_keyring->lookups, 1);
    SETUP_STEP(unlockWithPin());
    QTRY_VERIFY(visibleItem("homePage"));
    QTRY_COMPARE(textOf("accountTitle", visibleItem("homePage")), QStringLiteral("Example"));
    // A six-digit code shows that the account's secret was read back from the encrypted vault,
    // beyond its title.
    QTRY_COMPARE(codeAt(0).size(), 6);
}

void TestWalkEncryption::silentKeyringKeepsItsScreenAndTheVault()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("Example"), QStringLiteral("JBSWY3DPEHPK3PXP")));
    SETUP_STEP(openSettings());
    SETUP_STEP(changeFromSettings("turnOnWithKeyring"));
    m_view.reset();
    // Taken with the app ended, so its own last writes are already in the digest and cannot pass
    // for changes made by the next start.
    const QMap<QString, QByteArray> before = folderDigest();

    m_keyring->status = Keyring::Status::Locked;
    SETUP_STEP(startOn(m_dir->path()));
    QQuickItem *screen = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((screen = visibleItem("keyringUnavailableScreen")), 10'000);
    QCOMPARE(textOf("keyringText", screen),
             QStringLiteral("Your vault's key is in the keyring, which did not answer. Unlock your keyring and try "
                            "again."));
    // Plain text keeps the message from being interpreted as markup.
    QCOMPARE(visibleItem("keyringText", screen)->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(!visibleItem("lockScreen"));
    QTRY_VERIFY(holdsFocus(visibleItem("tryAgainButton", screen)));
    // Still locked: Try again from the keyboard keeps the screen and says why.
    const int asked = m_keyring->lookups;
    pressKey(Qt::Key_Return);
    // One key press must cause exactly one more lookup.
    QTRY_COMPARE(m_keyring->lookups, asked + 1);
    QTRY_VERIFY(visibleItem("keyringDetail", screen));
    QVERIFY(visibleItem("keyringUnavailableScreen"));
    // Nothing in the vault was rewritten or removed meanwhile.
    QCOMPARE(folderDigest(), before);

    // The same running app is used from here: the next try alone must get it to the lock screen,
    // without a restart.
    m_keyring->status = Keyring::Status::Ok;
    press(visibleItem("tryAgainButton", screen));
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("lockScreen"), 10'000);
    SETUP_STEP(unlockWithPin());
    QTRY_COMPARE(textOf("accountTitle", visibleItem("homePage")), QStringLiteral("Example"));
    QTRY_COMPARE(codeAt(0).size(), 6);
}

void TestWalkEncryption::passwordIsAskedAtUnlockAndWaitsAfterWrongOnes()
{
    m_keyring->status = Keyring::Status::NoService;
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("Example"), QStringLiteral("JBSWY3DPEHPK3PXP")));
    SETUP_STEP(openSettings());
    SETUP_STEP(changeFromSettings("turnOnWithPassword", vaultPassword));
    QTRY_COMPARE(textOf("vaultEncryptionState", visibleItem("settingsPage")), QStringLiteral("On, with a password"));

    SETUP_STEP(restart());
    QQuickItem *lock = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((lock = visibleItem("lockScreen")), 10'000);
    // The password alone unlocks: no PIN to choose instead.
    QVERIFY(!visibleItem("usePinButton", lock));
    click(visibleItem("unlockButton", lock));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("vaultPasswordDialog")));
    QQuickItem *field = visibleItem("vaultPasswordField", dialog);
    QTRY_VERIFY(holdsFocus(field));
    QVERIFY(visibleItem("vaultPasswordFieldEye", dialog));
    QObject *form = dialog->property("form").value<QObject *>();
    QVERIFY(form);
    // Attempts 1 to 4 must each end with "Wrong password." and leave the button enabled for the
    // next one. The fifth starts the wait, so its text is checked after the loop.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        field->setProperty("text", QStringLiteral("wrong-%1").arg(attempt));
        QQuickItem *unlock = visibleItem("unlockButton", dialog);
        QVERIFY(unlock->isEnabled());
        click(unlock);
        // Not retried: the form has to be busy as soon as the click returns. This also keeps the
        // wait below from passing before the attempt has begun.
        QVERIFY(form->property("busy").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!form->property("busy").toBool(), 60'000);
        if (attempt < 5)
            QCOMPARE(field->property("errorText").toString(), QStringLiteral("Wrong password."));
    }
    // The rest of the text is the time left, which changes, so only the fixed start is compared.
    QVERIFY2(field->property("errorText").toString().startsWith(QLatin1String("Too many wrong passwords. Try again in 0:")),
             qPrintable(field->property("errorText").toString()));
    QVERIFY(!visibleItem("unlockButton", dialog)->isEnabled());
    QVERIFY(visibleItem("lockScreen"));
    // A restart does not end the wait: the dialog shows it at once.
    SETUP_STEP(restart());
    QTRY_VERIFY_WITH_TIMEOUT((lock = visibleItem("lockScreen")), 10'000);
    click(visibleItem("unlockButton", lock));
    QTRY_VERIFY((dialog = visibleItem("vaultPasswordDialog")));
    QVERIFY(visibleItem("vaultPasswordField", dialog)->property("errorText").toString().startsWith(
        QLatin1String("Too many wrong passwords.")));
    QVERIFY(!visibleItem("unlockButton", dialog)->isEnabled());
    QVERIFY(visibleItem("lockScreen"));
}

void TestWalkEncryption::signedInSessionIsBackAfterThePasswordUnlock()
{
    m_keyring->status = Keyring::Status::NoService;
    SETUP_STEP(startUnlocked());
    SETUP_STEP(signInFromSettings());
    // Relies on signInFromSettings leaving the settings page open, since changeFromSettings does
    // not open it.
    SETUP_STEP(changeFromSettings("turnOnWithPassword", vaultPassword));
    // The token is sealed with the vault key now: unreadable without the password.
    QFile prefs(preferencesFile());
    QVERIFY(prefs.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(prefs.readAll()).object();
    // The prefix tells a sealed token from a plain one in the stored preferences.
    QVERIFY(stored.value(QStringLiteral("access_token")).toString().startsWith(QLatin1String("cvk1:")));

    SETUP_STEP(restart());
    SETUP_STEP(unlockWithVaultPassword(vaultPassword));
    QQuickItem *settings = openSettings();
    QVERIFY(settings);
    // No sign-in step follows the restart, so "Synced" can come only from the stored session,
    // opened again by the password unlock.
    QTRY_COMPARE_WITH_TIMEOUT(textOf("profilePill", settings), QStringLiteral("Synced"), 10'000);
}

QTEST_MAIN(TestWalkEncryption)
#include "tst_walkencryption.moc"
