// Smoke test of the real app entry: every view loads through the composition root
// and its main action reaches its controller.
#include "support/appwalk.h"

class TestQml final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartWalksTheGates();
    void launchThenEmptyHome();
    void addAccountThroughItsPage();
    void editDialogRenamesTheAccount();
    void showQrPageOpensAndCloses();
    void keyboardOnTheHomeScreen();
    void compactListCopiesOnClick();
    void ctrlLLocks();
    void settingsAndAccentSheetLeaveWithEscape();
    void signInFromSettingsThenEveryAccountPage();
    void headerOpensProfileAndNotifications();
    void settingsImportDialogs();
    void settingsToolsUpdatesAndRating();
    void everyRouteAndDialogKindOpens();
    void unknownRouteAndDialogKindEndTheirAwait();
    void filePickerSettlesWithLocalPathsOnly();
    void filePickerDialogCancelGivesNothing();
};

void TestQml::init()
{
    startServices();
}

void TestQml::cleanup()
{
    stopApp();
}

void TestQml::firstStartWalksTheGates()
{
    SETUP_STEP(startFresh());
    walkTheGates();
}

void TestQml::launchThenEmptyHome()
{
    SETUP_STEP(startUnlocked());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("homePage"), 10'000);
    QTRY_VERIFY(visibleItem("emptyState"));
    QTRY_COMPARE(visibleItem("launchScreen"), nullptr);
}

void TestQml::addAccountThroughItsPage()
{
    SETUP_STEP(startUnlocked());
    // The code settings fold out, and Escape still leaves the page.
    click(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    QVERIFY(!visibleItem("advancedSection", page));
    press(visibleItem("advancedToggle", page));
    QTRY_VERIFY(visibleItem("advancedSection", page));
    pressEscape();
    QTRY_VERIFY(!visibleItem("addAccountPage"));

    click(visibleItem("addButton"));
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);

    // Pressing Add on an empty form shows the Required lines and stays.
    click(visibleItem("addButton", page));
    QTRY_COMPARE(controller->property("serviceError").toString(), QStringLiteral("Required"));

    controller->setProperty("service", QStringLiteral("GitHub"));
    controller->setProperty("secret", QStringLiteral("jbsw y3dp ehpk 3pxp"));
    click(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY(visibleItem("accountTitle"));
    QCOMPARE(visibleItem("accountTitle")->property("text").toString(), QStringLiteral("GitHub"));
    QTRY_VERIFY(visibleItem("accountCode")->property("text").toString().contains(QRegularExpression("^\\d{3} \\d{3}$")));
}

void TestQml::editDialogRenamesTheAccount()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    click(visibleItem("editButton"));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("textInputDialog")));
    QQuickItem *input = visibleItem("textInput", dialog);
    QVERIFY(input);
    input->setProperty("text", QStringLiteral("GitHub Work"));
    click(visibleItem("confirmButton", dialog));
    QTRY_VERIFY(!visibleItem("textInputDialog"));
    QTRY_COMPARE(visibleItem("accountTitle")->property("text").toString(), QStringLiteral("GitHub Work"));
}

void TestQml::showQrPageOpensAndCloses()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    click(visibleItem("qrButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("showQrPage")));
    QVERIFY(visibleItem("qrTile", page));
    click(visibleItem("backButton", page));
    QTRY_VERIFY(!visibleItem("showQrPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::keyboardOnTheHomeScreen()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    // Back on the home screen the list has the keyboard (no caret blinking there).
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));

    // Ctrl+N: the add page, its first field focused and typed into; the Required
    // line goes as the field fills.
    pressKey(Qt::Key_N, Qt::ControlModifier);
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    QTRY_VERIFY(holdsFocus(visibleItem("serviceField", page)));
    auto *add = page->property("controller").value<QObject *>();
    QMetaObject::invokeMethod(add, "save");
    QTRY_COMPARE(visibleItem("serviceField", page)->property("errorText").toString(), QStringLiteral("Required"));
    typeText("Mail");
    QTRY_COMPARE(add->property("service").toString(), QStringLiteral("Mail"));
    QCOMPARE(visibleItem("serviceField", page)->property("errorText").toString(), QString());
    add->setProperty("secret", QStringLiteral("GEZDGNBVGY3TQOJQ"));
    press(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));

    // Typing searches; a search without hits says so; Escape clears it.
    typeText("zzz");
    QTRY_VERIFY(holdsFocus(visibleItem("searchField")));
    QTRY_COMPARE(visibleItem("emptyTitle")->property("text").toString(), QStringLiteral("No accounts match your search"));
    QVERIFY(visibleItem("clearSearchButton"));
    pressEscape();
    QTRY_VERIFY(visibleItem("accountList"));
    QCOMPARE(visibleItem("searchField")->property("text").toString(), QString());

    // Enter with nothing selected copies the top match; the arrows select, stopping
    // at the ends; Enter and Ctrl+C copy the selected one.
    QClipboard *clipboard = QGuiApplication::clipboard();
    QTRY_VERIFY(!codeAt(1).isEmpty());
    pressKey(Qt::Key_Return);
    QTRY_COMPARE(clipboard->text(), codeAt(0));
    QCOMPARE(selectedEntries(), QList<int>());
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    QTRY_COMPARE(selectedEntries(), QList<int>{1});
    clipboard->clear();
    pressKey(Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE(clipboard->text(), codeAt(1));
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Up);
    QTRY_COMPARE(selectedEntries(), QList<int>{0});
    clipboard->clear();
    pressKey(Qt::Key_Enter);
    QTRY_COMPARE(clipboard->text(), codeAt(0));

    // The menu key opens the selected account's actions; Escape closes them.
    auto *menu = visibleItem("homePage")->findChild<QObject *>(QStringLiteral("accountMenu"));
    QVERIFY(menu);
    pressKey(Qt::Key_Menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    pressEscape();
    QTRY_VERIFY(!menu->property("opened").toBool());
    QTRY_VERIFY(holdsFocus(visibleItem("homePage")));   // the keys work on after it

    // Escape leaves a page without a handler of its own, and a dialog opened with
    // the mouse; Tab goes round the dialog's controls and never leaves it.
    opensAndLeavesWithEscape(visibleItem("qrButton"), "showQrPage");
    click(visibleItem("editButton"));
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("textInputDialog")));
    QTRY_VERIFY(holdsFocus(dialog));
    for (int i = 0; i < 6; ++i) {
        pressKey(Qt::Key_Tab);
        QVERIFY2(holdsFocus(dialog), qPrintable(QString::number(i)));
    }
    pressKey(Qt::Key_Backtab);
    QVERIFY(holdsFocus(dialog));
    pressEscape();
    QTRY_VERIFY(!visibleItem("textInputDialog"));
    QTRY_VERIFY(holdsFocus(visibleItem("homePage")));
}

void TestQml::compactListCopiesOnClick()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    press(visibleItem("compactListRow", settings));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));

    // One line per account; a click on the code copies it.
    QTRY_VERIFY(visibleItem("accountRing"));
    QVERIFY(!visibleItem("copyButton"));
    QGuiApplication::clipboard()->clear();
    click(visibleItem("codeCopyArea"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), codeAt(0));

    click(visibleItem("settingsButton"));
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    press(visibleItem("compactListRow", settings));
    pressEscape();
    QTRY_VERIFY(visibleItem("copyButton"));
}

void TestQml::ctrlLLocks()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    pressKey(Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(visibleItem("lockScreen"));
    unlockWithPin();
    QTRY_VERIFY(visibleItem("homePage"));
    // The unlocked list has the keyboard again, not the gone lock screen.
    QTRY_VERIFY(holdsFocus(visibleItem("accountList")));
}

void TestQml::settingsAndAccentSheetLeaveWithEscape()
{
    SETUP_STEP(startUnlocked());
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    QCOMPARE(visibleItem("profileTitle", settings)->property("text").toString(), QStringLiteral("Offline vault"));
    opensAndLeavesWithEscape(visibleItem("accentColorRow", settings), "accentPickerSheet");
    QVERIFY(visibleItem("settingsPage"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::signInFromSettingsThenEveryAccountPage()
{
    SETUP_STEP(startUnlocked());
    m_service->addNotification({"", "alice", "sign_in", "New sign-in", "From a laptop", "", "", false,
                                QDateTime::currentMSecsSinceEpoch(), {}});
    SETUP_STEP(signInFromSettings());
    QQuickItem *settings = visibleItem("settingsPage");

    // Devices, with the primary-device password dialog: this device signed in first,
    // so it is the primary one and may hand the role to a later one.
    m_service->createSession(QStringLiteral("alice"), QStringLiteral("1718000000999"), QStringLiteral("Laptop"));
    press(visibleItem("activeDevicesRow", settings));
    QQuickItem *devices = nullptr;
    QTRY_VERIFY((devices = visibleItem("deviceSessionsPage")));
    QTRY_VERIFY(visibleItem("makePrimaryButton", devices));
    opensAndLeavesWithEscape(visibleItem("makePrimaryButton", devices), "accountPasswordDialog");
    pressEscape();
    QTRY_VERIFY(!visibleItem("deviceSessionsPage"));

    // Notifications, an entry's detail and the clear dialog.
    press(visibleItem("notificationsRow", settings));
    QQuickItem *feed = nullptr;
    QTRY_VERIFY((feed = visibleItem("notificationsPage")));
    QTRY_VERIFY(visibleItem("notificationCard", feed));
    opensAndLeavesWithEscape(visibleItem("notificationCard", feed), "notificationDetailPage");
    QTRY_VERIFY((feed = visibleItem("notificationsPage")));
    opensAndLeavesWithEscape(visibleItem("clearButton", feed), "clearNotificationsDialog");
    pressEscape();
    QTRY_VERIFY(!visibleItem("notificationsPage"));

    // The profile and its bio editor.
    press(visibleItem("accountRow", settings));
    QQuickItem *profile = nullptr;
    QTRY_VERIFY((profile = visibleItem("profilePage")));
    QTRY_VERIFY(visibleItem("editBioButton", profile));
    // The editor takes the keys at once.
    press(visibleItem("editBioButton", profile));
    QQuickItem *bio = nullptr;
    QTRY_VERIFY((bio = visibleItem("bioInput")));
    QTRY_VERIFY(bio->hasActiveFocus());
    pressEscape();
    QTRY_VERIFY(!visibleItem("editBioDialog"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("profilePage"));

    opensAndLeavesWithEscape(visibleItem("changePasswordRow", settings), "changePasswordDialog");
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::headerOpensProfileAndNotifications()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(signInFromSettings());
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));

    // Signed in: the avatar opens the profile and the bell the feed.
    QTRY_VERIFY(visibleItem("avatarButton"));
    opensAndLeavesWithEscape(visibleItem("avatarButton"), "profilePage");
    opensAndLeavesWithEscape(visibleItem("notificationsButton"), "notificationsPage");
    QVERIFY(visibleItem("homePage"));
}

void TestQml::settingsImportDialogs()
{
    // The "Import Accounts" dialog and its settings row, through the real
    // settings page, dialog layer, file picker and message bar; the import of other
    // apps' files is its own row and dialog beside it.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("Mail"), QStringLiteral("GEZDGNBVGY3TQOJQ")));
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const auto write = [&files](const char *name, const QByteArray &text) {
        QFile file(files.filePath(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the test file");
        return file.fileName();
    };

    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    QQuickItem *importRow = visibleItem("importAccountsRow", settings);
    QVERIFY(importRow);
    QCOMPARE(importRow->property("title").toString(), QStringLiteral("Import Accounts"));
    QCOMPARE(textOf("rowSubtitle", importRow),
             QStringLiteral("Import CSV, otpauth links, or Google Authenticator QR exports"));
    QQuickItem *fromAppRow = visibleItem("importFromAppRow", settings);
    QVERIFY(fromAppRow);
    QCOMPARE(textOf("rowTitle", fromAppRow), QStringLiteral("Import from another app"));
    QVERIFY(!textOf("rowSubtitle", fromAppRow).isEmpty());

    // Both dialogs keep the keyboard: the first control has it, Tab goes round the
    // dialog, Escape closes it and the settings page has the keyboard again.
    const std::pair<QQuickItem *, const char *> dialogs[] = {{importRow, "importAccountsDialog"},
                                                              {fromAppRow, "importFromAppDialog"}};
    for (const auto &[row, name] : dialogs) {
        press(row);
        QQuickItem *dialog = nullptr;
        QTRY_VERIFY2((dialog = visibleItem(name)), name);
        QTRY_VERIFY2(visibleItem("chooseFileButton", dialog)->hasActiveFocus(), name);
        for (int i = 0; i < 6; ++i) {
            pressKey(Qt::Key_Tab);
            QVERIFY2(holdsFocus(dialog), name);
        }
        pressKey(Qt::Key_Backtab);
        QVERIFY2(holdsFocus(dialog), name);
        pressEscape();
        QTRY_VERIFY2(!visibleItem(name), name);
        QTRY_VERIFY2(holdsFocus(settings), name);
    }

    // The dialog, its texts and its width.
    press(importRow);
    QQuickItem *dialog = nullptr;
    QTRY_VERIFY((dialog = visibleItem("importAccountsDialog")));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Import Accounts"));
    QCOMPARE(dialog->property("preferredWidth").toReal(), 420.0);
    const QList<QQuickItem *> parts = dialog->childItems();
    QVERIFY(std::any_of(parts.cbegin(), parts.cend(), [](const QQuickItem *part) { return part->width() == 420; }));
    QCOMPARE(textOf("importText", dialog),
             QStringLiteral("Scan Google Authenticator transfer QR codes, or choose a CSV export with columns such "
                            "as Service, Account, Secret."));
    QCOMPARE(textOf("chooseFileButton", dialog), QStringLiteral("Choose CSV File"));
    QCOMPARE(textOf("cancelButton", dialog), QStringLiteral("Cancel"));
    QCOMPARE(textOf("importButton", dialog), QStringLiteral("Import"));
    QVERIFY(!visibleItem("importButton", dialog)->isEnabled());

    // A name without .csv is refused in red; a file of accounts the vault holds
    // (Mail, in other letter case) keeps Import on, imports nothing and says so in orange.
    chooseInPicker(dialog, write("accounts.txt", "Service,Account,Secret\nChat,,JBSWY3DPEHPK3PXS\n"),
                   QStringLiteral("Import CSV"));
    QTRY_COMPARE(textOf("importError", dialog), QStringLiteral("Choose a .csv file."));
    QVERIFY(!visibleItem("chosenFileBox", dialog));
    QTRY_VERIFY(holdsFocus(dialog));   // the keyboard stays in the dialog after the picker
    chooseInPicker(dialog, write("known.CSV", "Service,Account,Secret\nMAIL,,GEZDGNBVGY3TQOJQ\n"),
                   QStringLiteral("Import CSV"));
    QTRY_COMPARE(textOf("chosenFileName", dialog), QStringLiteral("known.CSV"));
    QCOMPARE(textOf("readyText", dialog), QStringLiteral("1 account ready to import"));
    QCOMPARE(textOf("chooseFileButton", dialog), QStringLiteral("Change CSV File"));
    QVERIFY(!visibleItem("importError", dialog));
    QTRY_VERIFY(visibleItem("importButton", dialog)->isEnabled());
    press(visibleItem("importButton", dialog));
    QTRY_VERIFY(!visibleItem("importAccountsDialog"));
    QQuickItem *bar = nullptr;
    QTRY_VERIFY((bar = visibleItem("messageBar")));
    auto *messenger = bar->parentItem()->property("messenger").value<QObject *>();
    QVERIFY(messenger);
    QTRY_COMPARE(messenger->property("text").toString(), QStringLiteral("No new accounts imported."));
    QCOMPARE(bar->parentItem()->property("kind").toString(), QStringLiteral("warning"));
    const auto hue = [bar] { return bar->property("color").value<QColor>().hslHueF() * 360; };
    QTRY_VERIFY2(hue() > 15 && hue() < 45, qPrintable(QString::number(hue())));   // orange
    QTRY_VERIFY(holdsFocus(settings));

    // New accounts: green. The same service and account twice is one new, one skipped.
    press(importRow);
    QTRY_VERIFY((dialog = visibleItem("importAccountsDialog")));
    chooseInPicker(dialog,
                   write("new.csv", "Service,Account,Secret\nChat,bob,JBSWY3DPEHPK3PXS\nchat,BOB,JBSWY3DPEHPK3PXT\n"),
                   QStringLiteral("Import CSV"));
    QTRY_COMPARE(textOf("readyText", dialog), QStringLiteral("2 accounts ready to import"));
    press(visibleItem("importButton", dialog));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("importAccountsDialog"), 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(messenger->property("text").toString(),
                              QStringLiteral("Imported 1 account, skipped 1 duplicate."), 10'000);
    QCOMPARE(bar->parentItem()->property("kind").toString(), QStringLiteral("success"));
    QTRY_VERIFY2(hue() > 120 && hue() < 175, qPrintable(QString::number(hue())));   // green
    QTRY_VERIFY(holdsFocus(settings));

    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::settingsToolsUpdatesAndRating()
{
    // The export takes an account (the sign-in keeps it); rating, a signed-in user.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), QStringLiteral("jbsw y3dp ehpk 3pxp")));
    SETUP_STEP(signInFromSettings());
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    // This build has no update signing key, so the walk stops at the offer; the
    // download dialogs are driven in the update screen's own test.
    const QString installer = m_site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(2000, 'c'));
    m_site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(FakeWebsite::Update::Optional, installer));
    m_site->setDownloadsPage({{QStringLiteral("1.0.0"), QStringLiteral("1"), 7}});
    m_site->setReleaseNotes(7, R"({"notes": "First release."})");

    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    opensAndLeavesWithEscape(visibleItem("importAccountsRow", settings), "importAccountsDialog");
    opensAndLeavesWithEscape(visibleItem("importFromAppRow", settings), "importFromAppDialog");
    // The export asks for the app PIN before its dialog.
    press(visibleItem("exportAccountsRow", settings));
    QQuickItem *pin = nullptr;
    QTRY_VERIFY((pin = visibleItem("enterPinDialog")));
    visibleItem("pinField", pin)->setProperty("text", QStringLiteral("2468"));
    click(visibleItem("unlockButton", pin));
    QTRY_VERIFY(visibleItem("exportAccountsDialog"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("exportAccountsDialog"));
    opensAndLeavesWithEscape(visibleItem("clearAllDataRow", settings), "deleteChoiceDialog");
    opensAndLeavesWithEscape(visibleItem("releaseNotesRow", settings), "releaseNotesDialog");

    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("updatePill", settings), 10'000);
    press(visibleItem("appUpdatesRow", settings));
    QQuickItem *offer = nullptr;
    QTRY_VERIFY((offer = visibleItem("updateOfferDialog")));
    QCOMPARE(visibleItem("dialogTitleIcon", offer)->property("name").toString(), QStringLiteral("update"));
    QCOMPARE(visibleItem("downloadButton", offer)->property("icon").toString(), QStringLiteral("update"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("updateOfferDialog"));
    // The accent dot casts a shadow of its own colour at 24 %.
    const QColor accent = visibleItem("accentDot", settings)->property("color").value<QColor>();
    const QColor shadow = visibleItem("accentDotShadow", settings)->property("color").value<QColor>();
    QCOMPARE(shadow.rgb(), accent.rgb());
    QCOMPARE(qRound(shadow.alphaF() * 100), 24);
    // The legal page's "Open Web Version", loaded or not, opens in a new window.
    press(visibleItem("privacyPolicyRow", settings));
    QQuickItem *legal = nullptr;
    QTRY_VERIFY((legal = visibleItem("legalDocumentPage")));
    QQuickItem *web = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((web = visibleItem("openWebVersionButton", legal)) || (web = visibleItem("openWebButton", legal)),
                             10'000);
    QCOMPARE(web->property("icon").toString(), QStringLiteral("open-in-new"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("legalDocumentPage"));

    // A first rating: four stars and a comment; the second opening shows it read-only.
    press(visibleItem("rateAppRow", settings));
    QQuickItem *rating = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((rating = visibleItem("rateAppDialog")), 10'000);
    QTRY_VERIFY(visibleItem("ratingNameField", rating)->hasActiveFocus());
    click(visibleItem("starButton4", rating));
    visibleItem("ratingCommentField", rating)->setProperty("text", QStringLiteral("Calm and quick"));
    click(visibleItem("primaryRatingButton", rating));
    QTRY_VERIFY(!visibleItem("rateAppDialog"));
    press(visibleItem("rateAppRow", settings));
    QTRY_VERIFY_WITH_TIMEOUT((rating = visibleItem("rateAppDialog")), 10'000);
    QVERIFY(visibleItem("ratingPreview", rating));
    QTRY_VERIFY(visibleItem("ratingSummaryLine", rating)->property("text").toString().endsWith(
        QStringLiteral("average: 4.0 / 5 from 1 review")));
    pressEscape();
    QTRY_VERIFY(!visibleItem("rateAppDialog"));

    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QVERIFY(visibleItem("homePage"));
}

void TestQml::everyRouteAndDialogKindOpens()
{
    SETUP_STEP(startFresh());
    // The one route table of the views has a component for every value, and each
    // compiles: a renamed or missing file fails here rather than at run time.
    QQmlComponent tableComponent(m_view->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/main/RouteTable.qml")));
    std::unique_ptr<QObject> table(tableComponent.create());
    QVERIFY2(table, qPrintable(tableComponent.errorString()));
    const auto check = [&](const QMetaEnum &values, const char *lookup) {
        for (int i = 0; i < values.keyCount(); ++i) {
            QVariant url;
            QVERIFY(QMetaObject::invokeMethod(table.get(), lookup, Q_RETURN_ARG(QVariant, url),
                                              Q_ARG(QVariant, values.value(i))));
            const QString name = QString::fromLatin1(values.key(i));
            QVERIFY2(!url.toString().isEmpty(), qPrintable(name + QStringLiteral(" has no component")));
            QQmlComponent component(m_view->engine(), QUrl(url.toString()));
            QVERIFY2(component.isReady(), qPrintable(name + QStringLiteral(": ") + component.errorString()));
        }
    };
    check(QMetaEnum::fromType<Ui::Route>(), "pageUrl");
    check(QMetaEnum::fromType<Ui::DialogKind>(), "dialogUrl");
}

void TestQml::unknownRouteAndDialogKindEndTheirAwait()
{
    SETUP_STEP(startUnlocked());
    // A value the table lacks is an error the flow sees: its await ends without an
    // answer, and nothing stays open.
    auto *navigator = m_view->rootObject()->property("navigator").value<QmlNavigator *>();
    auto *dialogs = m_view->rootObject()->property("dialogs").value<QmlDialogHost *>();
    QVERIFY(navigator && dialogs);
    const int depth = navigator->depth();
    const auto unknownRoute = static_cast<Ui::Route>(999);
    const auto unknownKind = static_cast<Ui::DialogKind>(999);
    QPointer<QObject> controller = new QObject;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No page for route")));
    QCOMPARE(WAIT_FOR_FLOW(navigator->push(unknownRoute, controller)), QVariant());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No dialog for kind")));
    QCOMPARE(WAIT_FOR_FLOW(dialogs->open(unknownKind, {})), QVariant());

    QCOMPARE(navigator->depth(), depth);
    QCOMPARE(dialogs->pendingCount(), 0);
    QTRY_VERIFY(!controller);
    QVERIFY(visibleItem("homePage"));
}

void TestQml::filePickerSettlesWithLocalPathsOnly()
{
    // Without views: the answers the file dialog may report, and a picker that goes
    // while a pick waits.
    auto picker = std::make_unique<QmlFilePicker>();
    QSignalSpy requested(picker.get(), &QmlFilePicker::requested);

    auto local = picker->pickFile({QStringLiteral("Choose"), {QStringLiteral("Images (*.png)")}, {}, false, {}});
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.last().at(1).toString(), QStringLiteral("Choose"));
    QCOMPARE(requested.last().at(2).toStringList(), QStringList{QStringLiteral("Images (*.png)")});
    picker->settle(requested.last().at(0).toInt(), QUrl::fromLocalFile(QStringLiteral("/home/bob/me.png")));
    QCOMPARE(WAIT_FOR_FLOW(std::move(local)).value_or(QString()), QStringLiteral("/home/bob/me.png"));

    auto remote = picker->pickFile({});
    picker->settle(requested.last().at(0).toInt(), QUrl(QStringLiteral("https://example.org/me.png")));
    QVERIFY(!WAIT_FOR_FLOW(std::move(remote)));

    auto cancelled = picker->pickFile({});
    picker->settle(requested.last().at(0).toInt(), QUrl());
    QVERIFY(!WAIT_FOR_FLOW(std::move(cancelled)));

    auto orphaned = picker->pickFile({});
    QCOMPARE(picker->pendingCount(), 1);
    picker.reset();
    QVERIFY(!WAIT_FOR_FLOW(std::move(orphaned)));
}

void TestQml::filePickerDialogCancelGivesNothing()
{
    SETUP_STEP(startFresh());
    // The main window's picker item opens a file dialog for the request and
    // settles it with nothing when the dialog is cancelled.
    auto *picker = m_view->rootObject()->property("filePicker").value<QmlFilePicker *>();
    QVERIFY(picker);
    QObject *layer = m_view->rootObject()->findChild<QObject *>(QStringLiteral("filePickerLayer"));
    QVERIFY(layer);
    auto *dialog = layer->property("dialog").value<QObject *>();
    QVERIFY(dialog);

    auto pick = picker->pickFile({QStringLiteral("Choose a profile photo"), {QStringLiteral("Images (*.png *.jpg)")},
                                  QStringLiteral("Use Photo"), false, {}});
    QTRY_VERIFY(dialog->property("visible").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Choose a profile photo"));
    QCOMPARE(dialog->property("acceptLabel").toString(), QStringLiteral("Use Photo"));
    QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));
    QCOMPARE(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("Images (*.png *.jpg)")});
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    QVERIFY(!WAIT_FOR_FLOW(std::move(pick)));
    QCOMPARE(picker->pendingCount(), 0);
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // Settled from the C++ side (the picker gives up on its picks): the dialog closes.
    auto dropped = picker->pickFile({QStringLiteral("Choose"), {}, {}, false, {}});
    QTRY_VERIFY(dialog->property("visible").toBool());
    picker->cancelAll();
    QVERIFY(!WAIT_FOR_FLOW(std::move(dropped)));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(layer->property("currentId").toInt(), -1);
}

QTEST_MAIN(TestQml)
#include "tst_qml.moc"
