// The add page through the real app and window, as a keyboard user fills it.
#include "main/qmlmessenger.h"
#include "support/appwalk.h"

// Fills the add page with key events in the running window, then checks the page's controller, the
// account title and the message bar. Each test unlocks the app first and calls openAddPage(),
// which hands back a page whose first field already has the focus, so typing can start at once.
// Values a test sets or reads go through the controller object the page exposes as a property.
// init() and cleanup() run around every test and every data row, so each one starts the services
// and stops the app again.
class TestWalkAddPage final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void enterAddsFromAnyField_data();
    void enterAddsFromAnyField();
    void codeSettingsSitAboveAddAndTakeTheKeyboard();
    void refusedKeyBarGoesOnceTheKeyIsFixed();

private:
    // Opens the add page from the home screen; null when it did not open.
    QQuickItem *openAddPage();
    QObject *controllerOf(QQuickItem *page) const { return page->property("controller").value<QObject *>(); }
    QObject *messenger() const { return m_view->rootObject()->property("messenger").value<QObject *>(); }
};

void TestWalkAddPage::init()
{
    startServices();
}

void TestWalkAddPage::cleanup()
{
    stopApp();
}

QQuickItem *TestWalkAddPage::openAddPage()
{
    click(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    // The lambda assigns page on each try, so the pointer is set as soon as the wait succeeds.
    if (!QTest::qWaitFor([&] { return (page = visibleItem("addAccountPage")) != nullptr; }))
        return nullptr;
    // The page has the keyboard once its first field does.
    if (!QTest::qWaitFor([&] { return holdsFocus(visibleItem("serviceField", page)); }))
        return nullptr;
    return page;
}

void TestWalkAddPage::enterAddsFromAnyField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("inCodeSettings");
    QTest::addColumn<int>("key");

    QTest::newRow("service name") << QByteArray("serviceField") << false << int(Qt::Key_Return);
    QTest::newRow("account label") << QByteArray("accountLabelField") << false << int(Qt::Key_Return);
    QTest::newRow("issuer") << QByteArray("issuerField") << false << int(Qt::Key_Return);
    // Qt reports the keypad's Enter as a key of its own, Key_Enter, so a handler for Key_Return
    // alone would miss it.
    QTest::newRow("issuer, keypad Enter") << QByteArray("issuerField") << false << int(Qt::Key_Enter);
    QTest::newRow("secret key") << QByteArray("secretField") << false << int(Qt::Key_Return);
    QTest::newRow("digits") << QByteArray("digitsBox") << true << int(Qt::Key_Return);
    QTest::newRow("period") << QByteArray("periodBox") << true << int(Qt::Key_Return);
}

void TestWalkAddPage::enterAddsFromAnyField()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, inCodeSettings);
    QFETCH(int, key);

    SETUP_STEP(startUnlocked());
    QQuickItem *page = openAddPage();
    QVERIFY(page);
    QObject *controller = controllerOf(page);
    QVERIFY(controller);
    // Both values are set on the controller, so the form is complete whichever field the row puts
    // the focus in.
    controller->setProperty("service", QStringLiteral("GitHub"));
    controller->setProperty("secret", QStringLiteral("jbsw y3dp ehpk 3pxp"));
    // The digits and period boxes sit in the folded section, which must be open before they can be
    // found and focused.
    if (inCodeSettings) {
        press(visibleItem("advancedToggle", page));
        QTRY_VERIFY(visibleItem("advancedSection", page));
    }
    QQuickItem *target = nullptr;
    QTRY_VERIFY((target = visibleItem(field.constData(), page)));
    target->forceActiveFocus();
    QTRY_VERIFY(holdsFocus(target));

    pressKey(Qt::Key(key));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_COMPARE(textOf("accountTitle", nullptr), QStringLiteral("GitHub"));
}

void TestWalkAddPage::codeSettingsSitAboveAddAndTakeTheKeyboard()
{
    SETUP_STEP(startUnlocked());
    QQuickItem *page = openAddPage();
    QVERIFY(page);
    QObject *controller = controllerOf(page);
    typeText("Bank");
    visibleItem("secretField", page)->forceActiveFocus();
    typeText("GEZDGNBVGY3TQOJQ");
    QTRY_COMPARE(controller->property("secret").toString(), QStringLiteral("GEZDGNBVGY3TQOJQ"));

    // Tab from the key reaches the folded settings before the Add button.
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY(holdsFocus(visibleItem("advancedToggle", page)));
    pressKey(Qt::Key_Space);
    QQuickItem *section = nullptr;
    QTRY_VERIFY((section = visibleItem("advancedSection", page)));
    // The home screen has an "addButton" too; searching inside page picks this one.
    QQuickItem *add = visibleItem("addButton", page);
    QVERIFY(add);
    // Both positions are mapped to the page, since y values relative to different parents cannot
    // be compared. A section at 300 with a height of 200 needs Add at 500 or lower.
    const auto top = [page](QQuickItem *item) { return item->mapToItem(page, QPointF(0, 0)).y(); };
    QVERIFY2(top(section) + section->height() <= top(add),
             qPrintable(QStringLiteral("settings end at %1, Add starts at %2")
                            .arg(top(section) + section->height())
                            .arg(top(add))));

    // The app's own controls, not the toolkit's unstyled ones.
    for (const char *name : {"typeBox", "algorithmBox", "digitsBox", "periodBox", "counterBox"}) {
        QQuickItem *control = visibleItem(name, section);
        QVERIFY2(control, name);
        // inherits() looks through the base classes as well, so a control merely derived from the
        // toolkit's box fails too.
        QVERIFY2(!control->inherits("QQuickComboBox") && !control->inherits("QQuickSpinBox"), name);
    }

    // The type is chosen with the arrows; a counter-based code skips the period.
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY(holdsFocus(visibleItem("typeBox", section)));
    pressKey(Qt::Key_Right);
    QTRY_COMPARE(controller->property("typeIndex").toInt(), 1);
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY(holdsFocus(visibleItem("algorithmBox", section)));
    pressKey(Qt::Key_Right);
    QTRY_COMPARE(controller->property("algorithmIndex").toInt(), 1);
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY(holdsFocus(visibleItem("digitsBox", section)));
    pressKey(Qt::Key_Up);
    QTRY_COMPARE(controller->property("digits").toInt(), 7);
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY(holdsFocus(visibleItem("counterBox", section)));
    // Selecting the old value first lets 42 replace it instead of being added to its digits.
    pressKey(Qt::Key_A, Qt::ControlModifier);
    typeText("42");
    QTRY_COMPARE(controller->property("counter").toInt(), 42);

    // Then the Add button, last on the page.
    pressKey(Qt::Key_Tab);
    // Return in a field adds the account as well, so the focus must be on the button for the next
    // key to test it.
    QTRY_VERIFY(holdsFocus(add));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_COMPARE(textOf("accountTitle", nullptr), QStringLiteral("Bank"));
}

void TestWalkAddPage::refusedKeyBarGoesOnceTheKeyIsFixed()
{
    SETUP_STEP(startUnlocked());
    QQuickItem *page = openAddPage();
    QVERIFY(page);
    auto *bar = qobject_cast<QmlMessenger *>(messenger());
    QVERIFY(bar);
    typeText("GitHub");
    visibleItem("secretField", page)->forceActiveFocus();
    // Base32 uses A to Z and 2 to 7, so a key of zeros is refused and the page stays open.
    typeText("0000");
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("Invalid secret key"));

    // The bar's own time is 3 s; typing the key again takes it away at once.
    pressKey(Qt::Key_A, Qt::ControlModifier);
    typeText("j");
    // Checked once, without QTRY: a retry could wait past the bar's 3 s and pass although typing
    // had not removed it.
    QVERIFY(!bar->isVisible());
    typeText("bswy3dpehpk3pxp");

    // Every bar from here on: the added account's message (after the backup
    // reminder, when that is due), and the refusal never again.
    QStringList shown;
    // Declared after shown and so destroyed before it, which ends the connection while the list
    // still exists.
    QObject watch;
    QObject::connect(bar, &QmlMessenger::currentChanged, &watch, [bar, &shown] {
        // A text repeated in a row is kept once: A, A, B is stored as A, B.
        if (bar->isVisible() && (shown.isEmpty() || shown.last() != bar->text()))
            shown.append(bar->text());
    });
    pressKey(Qt::Key_Return);
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("Success. Account added.")), 10'000);
    QVERIFY2(!shown.contains(QStringLiteral("Invalid secret key")), qPrintable(shown.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TestWalkAddPage)
#include "tst_walkaddpage.moc"
