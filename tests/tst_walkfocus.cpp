// Where the keyboard goes when a dialog, a menu or the file picker closes, through
// the real app and its real window: back to the page or dialog on top, so its keys
// work on without a click.
#include "support/appwalk.h"

#include <QFile>

class TestWalkFocus final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void homeKeysWorkAfterAnAccountDialog_data();
    void homeKeysWorkAfterAnAccountDialog();
    void menuKeyRightAfterUnlock();
    void profileLeavesWithEscapeAfterThePhotoPicker();
    void importPreviewKeepsTheKeyboard();

private:
    // Adds one more account through the add page, pressing its button by its own
    // action (a message bar may cover it).
    void addAnother(const QString &service, const QString &secret);
    // The account menu of the home page, opened with the menu key on the selected entry.
    QObject *openAccountMenu();
    // Presses the entry `name` of the open account menu.
    void chooseInMenu(QObject *menu, const char *name);
    // Cancels the file dialog the picker shows, as its own Cancel does.
    void cancelPicker();
    QObject *fileDialog() const;
};

void TestWalkFocus::init()
{
    startServices();
}

void TestWalkFocus::cleanup()
{
    stopApp();
}

void TestWalkFocus::addAnother(const QString &service, const QString &secret)
{
    press(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);
    controller->setProperty("service", service);
    controller->setProperty("secret", secret);
    press(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
}

QObject *TestWalkFocus::openAccountMenu()
{
    auto *menu = visibleItem("homePage")->findChild<QObject *>(QStringLiteral("accountMenu"));
    if (!menu)
        return nullptr;
    pressKey(Qt::Key_Menu);
    if (!QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }))
        return nullptr;
    return menu;
}

void TestWalkFocus::chooseInMenu(QObject *menu, const char *name)
{
    QVERIFY(menu);
    auto *entry = menu->findChild<QQuickItem *>(QLatin1String(name));
    QVERIFY2(entry, name);
    click(entry);
    QTRY_VERIFY(!menu->property("visible").toBool());
}

QObject *TestWalkFocus::fileDialog() const
{
    QObject *layer = m_view->rootObject()->findChild<QObject *>(QStringLiteral("filePickerLayer"));
    return layer ? layer->property("dialog").value<QObject *>() : nullptr;
}

void TestWalkFocus::cancelPicker()
{
    QObject *dialog = fileDialog();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void TestWalkFocus::homeKeysWorkAfterAnAccountDialog_data()
{
    // How the dialog opens (a card's button or the account menu), which dialog it
    // is, and how it ends; the accounts that are left on the home screen after it.
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("accountsLeft");

    QTest::newRow("edit button, renamed") << false << "editButton" << "textInputDialog" << "confirmButton" << 2;
    QTest::newRow("edit button, cancelled") << false << "editButton" << "textInputDialog" << "cancelButton" << 2;
    QTest::newRow("menu edit, renamed") << true << "menuEdit" << "textInputDialog" << "confirmButton" << 2;
    QTest::newRow("menu edit, Escape") << true << "menuEdit" << "textInputDialog" << "" << 2;
    QTest::newRow("delete button, this device") << false << "deleteButton" << "deleteChoiceDialog"
                                                << "deleteLocalTile" << 1;
    QTest::newRow("delete button, cancelled") << false << "deleteButton" << "deleteChoiceDialog" << "cancelButton"
                                              << 2;
    QTest::newRow("menu delete, this device") << true << "menuDelete" << "deleteChoiceDialog" << "deleteLocalTile"
                                              << 1;
    QTest::newRow("menu delete, Escape") << true << "menuDelete" << "deleteChoiceDialog" << "" << 2;
}

void TestWalkFocus::homeKeysWorkAfterAnAccountDialog()
{
    QFETCH(bool, fromMenu);
    QFETCH(QString, opener);
    QFETCH(QString, dialog);
    QFETCH(QString, answer);
    QFETCH(int, accountsLeft);

    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    SETUP_STEP(addAnother(QStringLiteral("Mail"), QStringLiteral("GEZDGNBVGY3TQOJQ")));
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));

    if (fromMenu) {
        pressKey(Qt::Key_Down);
        QTRY_COMPARE(selectedEntries(), QList<int>{0});
        QObject *menu = openAccountMenu();
        QVERIFY(menu);
        SETUP_STEP(chooseInMenu(menu, qPrintable(opener)));
    } else {
        click(visibleItem(qPrintable(opener)));
    }
    QQuickItem *shown = nullptr;
    QTRY_VERIFY((shown = visibleItem(qPrintable(dialog))));
    QTRY_VERIFY(holdsFocus(shown));
    if (answer.isEmpty())
        pressEscape();
    else
        press(visibleItem(qPrintable(answer), shown));
    QTRY_VERIFY(!visibleItem(qPrintable(dialog)));
    QTRY_COMPARE(visibleItem("homePage")->property("controller").value<QObject *>()->property("accountCount").toInt(),
                 accountsLeft);

    // The list has the keyboard again: the arrows select, Ctrl+F goes to the search,
    // Escape comes back from it and Ctrl+N opens the add page.
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));
    pressKey(Qt::Key_Down);
    QTRY_VERIFY(!selectedEntries().isEmpty());
    pressKey(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(holdsFocus(visibleItem("searchField")));
    pressKey(Qt::Key_Tab);
    QVERIFY(holdsFocus(visibleItem("homePage")));
    pressKey(Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(visibleItem("addAccountPage"));
}

void TestWalkFocus::menuKeyRightAfterUnlock()
{
    // The menu opened by the first key after an unlock has the keyboard: the arrows
    // move in it and Escape closes it, back to the list.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    pressKey(Qt::Key_L, Qt::ControlModifier);
    SETUP_STEP(unlockWithPin());
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));
    QObject *menu = openAccountMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("activeFocus").toBool());
    QTest::qWait(400);   // the menu's own opening ends; it keeps the keyboard after it
    QVERIFY(menu->property("activeFocus").toBool());
    pressKey(Qt::Key_Down);
    QTRY_VERIFY(menu->property("currentIndex").toInt() >= 0);
    pressEscape();
    QTRY_VERIFY(!menu->property("visible").toBool());
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));
}

void TestWalkFocus::profileLeavesWithEscapeAfterThePhotoPicker()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(signInFromSettings());
    QQuickItem *settings = visibleItem("settingsPage");
    press(visibleItem("accountRow", settings));
    QQuickItem *profile = nullptr;
    QTRY_VERIFY((profile = visibleItem("profilePage")));
    QTRY_VERIFY(holdsFocus(profile));
    QTRY_VERIFY(visibleItem("cameraButton", profile));
    click(visibleItem("cameraButton", profile));
    SETUP_STEP(cancelPicker());
    QTRY_VERIFY(holdsFocus(profile));
    pressEscape();
    QTRY_VERIFY(!visibleItem("profilePage"));
    QTRY_VERIFY(holdsFocus(visibleItem("settingsPage")));
}

void TestWalkFocus::importPreviewKeepsTheKeyboard()
{
    // After the picker the preview keeps the keyboard: Tab goes round the dialog,
    // Escape closes only the dialog, and Enter imports the new entries.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("JBSWY3DPEHPK3PXP")));
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString path = files.filePath(QStringLiteral("links.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("otpauth://totp/Chat:bob?secret=JBSWY3DPEHPK3PXS&issuer=Chat\n"
                   "otpauth://totp/Shop:bob?secret=not-base32!&issuer=Shop\n");
    }

    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    for (const bool escape : {true, false}) {
        press(visibleItem("importFromAppRow", settings));
        QQuickItem *dialog = nullptr;
        QTRY_VERIFY((dialog = visibleItem("importFromAppDialog")));
        SETUP_STEP(chooseInPicker(dialog, path, QStringLiteral("Import File")));
        QTRY_VERIFY(visibleItem("importPreviewList", dialog));
        QTRY_VERIFY(holdsFocus(dialog));
        if (escape) {
            for (int i = 0; i < 6; ++i) {
                pressKey(Qt::Key_Tab);
                QVERIFY2(holdsFocus(dialog), qPrintable(QString::number(i)));
            }
            pressEscape();
            QTRY_VERIFY(!visibleItem("importFromAppDialog"));
            QTRY_VERIFY(holdsFocus(settings));
            continue;
        }
        pressKey(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("importFromAppDialog"), 10'000);
    }
    QTRY_VERIFY(holdsFocus(settings));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QTRY_COMPARE(visibleItem("homePage")->property("controller").value<QObject *>()->property("accountCount").toInt(),
                 2);
}

QTEST_MAIN(TestWalkFocus)
#include "tst_walkfocus.moc"
