// The login screen and the other password and PIN forms, walked through the real
// window with the keyboard as a user walks them.
#include "support/appwalk.h"

#include <QMimeData>

using namespace Qt::StringLiterals;

class TestWalkLogin final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keysTypedOnTheEyeStayOutOfTheField_data();
    void keysTypedOnTheEyeStayOutOfTheField();
    void loginAndRegisterStartOnUsername();
    void loginCardStandsStillUnderAMessage();
    void suggestedPasswordIsCopiedAsSecret();
    void newPinTakesDigitsAndErrorsGoWhenFixed_data();
    void newPinTakesDigitsAndErrorsGoWhenFixed();

private:
    // The login page from the home header's sign-in button.
    void openLogin();
    // The place a row of the eye table starts from, with the form on screen.
    void reach(const QString &place);
    // The PIN dialog of a row of the PIN table: the first start's create-a-PIN, or
    // the settings' change-PIN with 2468 set.
    QQuickItem *openPinDialog(const QString &dialogName);
    // Every text drawn under `item`, joined by "|"; empty without an item.
    [[nodiscard]] QString textsUnder(QQuickItem *item) const;
};

void TestWalkLogin::init()
{
    startServices();
}

void TestWalkLogin::cleanup()
{
    stopApp();
}

void TestWalkLogin::openLogin()
{
    click(visibleItem("signInToSyncButton"));
    QTRY_VERIFY(visibleItem("loginPage"));
}

void TestWalkLogin::reach(const QString &place)
{
    if (place == QLatin1String("login")) {
        openLogin();
    } else if (place == QLatin1String("register")) {
        SETUP_STEP(openLogin());
        press(visibleItem("modeButton"));
        QTRY_VERIFY(visibleItem("confirmPasswordField"));
    } else if (place == QLatin1String("reset")) {
        SETUP_STEP(openLogin());
        press(visibleItem("forgotPasswordButton"));
        QQuickItem *email = nullptr;
        QTRY_VERIFY((email = visibleItem("resetEmailField")));
        email->setProperty("text", QStringLiteral("alice@example.org"));
        press(visibleItem("sendResetCodeButton"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleItem("newPasswordField"), 10'000);
    } else if (place == QLatin1String("change password")) {
        SETUP_STEP(signInFromSettings());
        press(visibleItem("changePasswordRow"));
        QTRY_VERIFY(visibleItem("changePasswordDialog"));
    } else if (place == QLatin1String("primary device")) {
        SETUP_STEP(signInFromSettings());
        // This device signed in first, so it may hand the primary role to a later one.
        m_service->createSession(QStringLiteral("alice"), QStringLiteral("1718000000999"), QStringLiteral("Laptop"));
        press(visibleItem("activeDevicesRow"));
        QTRY_VERIFY(visibleItem("makePrimaryButton"));
        press(visibleItem("makePrimaryButton"));
        QTRY_VERIFY(visibleItem("accountPasswordDialog"));
    } else {
        QFAIL(qPrintable(place));
    }
}

QString TestWalkLogin::textsUnder(QQuickItem *item) const
{
    if (!item)
        return {};
    QStringList texts;
    QList<QQuickItem *> pending{item};
    while (!pending.isEmpty()) {
        QQuickItem *at = pending.takeFirst();
        if (at->isVisible() && at->metaObject()->indexOfProperty("text") >= 0)
            texts.append(at->property("text").toString());
        pending.append(at->childItems());
    }
    return texts.join(QLatin1Char('|'));
}

void TestWalkLogin::keysTypedOnTheEyeStayOutOfTheField_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("after");   // what Tab reaches from the eye

    QTest::newRow("login") << u"login"_s << u"passwordField"_s << u"mainButton"_s;
    QTest::newRow("register: password") << u"register"_s << u"passwordField"_s << u"passwordLength"_s;
    QTest::newRow("register: confirm") << u"register"_s << u"confirmPasswordField"_s << u"mainButton"_s;
    QTest::newRow("reset: new") << u"reset"_s << u"newPasswordField"_s << u"resetPasswordLength"_s;
    QTest::newRow("reset: confirm") << u"reset"_s << u"confirmNewPasswordField"_s << u"resetButton"_s;
    QTest::newRow("change password: current")
        << u"change password"_s << u"currentPasswordField"_s << u"newPasswordField"_s;
    QTest::newRow("change password: new") << u"change password"_s << u"newPasswordField"_s << u"passwordLength"_s;
    QTest::newRow("change password: confirm")
        << u"change password"_s << u"confirmPasswordField"_s << u"cancelButton"_s;
    QTest::newRow("primary device") << u"primary device"_s << u"passwordField"_s << u"cancelButton"_s;
}

void TestWalkLogin::keysTypedOnTheEyeStayOutOfTheField()
{
    QFETCH(QString, place);
    QFETCH(QString, field);
    QFETCH(QString, after);
    SETUP_STEP(startUnlocked());
    SETUP_STEP(reach(place));

    QQuickItem *input = visibleItem(qPrintable(field));
    QQuickItem *eye = visibleItem(qPrintable(field + u"Eye"_s));
    QVERIFY(input);
    QVERIFY(eye);
    click(input);
    QTRY_VERIFY(holdsFocus(input));
    typeText("Old-pass-1");
    QCOMPARE(input->property("text").toString(), u"Old-pass-1"_s);

    // Tab lands on the eye; what is typed there is not the password.
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY(holdsFocus(eye));
    typeText("New-pass-2");
    QCOMPARE(input->property("text").toString(), u"Old-pass-1"_s);
    // The eye is a button: Space shows the password, and Tab goes on past it.
    QCOMPARE(input->property("echoMode").toInt(), 2);   // TextInput.Password
    pressKey(Qt::Key_Space);
    QTRY_COMPARE(input->property("echoMode").toInt(), 0);   // TextInput.Normal
    pressKey(Qt::Key_Tab);
    QTRY_VERIFY2(holdsFocus(visibleItem(qPrintable(after))), qPrintable(after));
    QCOMPARE(input->property("text").toString(), u"Old-pass-1"_s);

    // Back to the field by keyboard: its text takes the keys again.
    pressKey(Qt::Key_Backtab);
    QTRY_VERIFY(holdsFocus(eye));
    pressKey(Qt::Key_Backtab);
    QTRY_VERIFY(holdsFocus(input));
    QVERIFY(!holdsFocus(eye));
    pressKey(Qt::Key_End);
    typeText("x");
    QCOMPARE(input->property("text").toString(), u"Old-pass-1x"_s);
}

void TestWalkLogin::loginAndRegisterStartOnUsername()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(openLogin());
    QQuickItem *username = visibleItem("usernameField");
    QVERIFY(username);
    QTRY_VERIFY(holdsFocus(username));
    typeText("bob");
    QCOMPARE(username->property("text").toString(), u"bob"_s);

    // Register by the mouse from the password field, and back by the keyboard: each
    // form starts on Username.
    click(visibleItem("passwordField"));
    QTRY_VERIFY(holdsFocus(visibleItem("passwordField")));
    click(visibleItem("modeButton"));
    QTRY_VERIFY(visibleItem("confirmPasswordField"));
    QTRY_VERIFY(holdsFocus(username));
    QQuickItem *modeButton = visibleItem("modeButton");
    modeButton->forceActiveFocus();
    pressKey(Qt::Key_Space);
    QTRY_VERIFY(!visibleItem("confirmPasswordField"));
    QTRY_VERIFY(holdsFocus(username));
    typeText("by");
    QCOMPARE(username->property("text").toString(), u"bobby"_s);

    // Escape: from registration back to the login form, and from there back to the
    // page that opened it, still offline.
    click(visibleItem("modeButton"));
    QTRY_VERIFY(visibleItem("confirmPasswordField"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("confirmPasswordField"));
    QVERIFY(visibleItem("loginPage"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("loginPage"));
    QTRY_VERIFY(visibleItem("homePage"));
    QVERIFY(visibleItem("signInToSyncButton"));
}

void TestWalkLogin::loginCardStandsStillUnderAMessage()
{
    // A message bar comes (Login with the fields empty) and goes: the card and its
    // fields stay where the pointer aims at them.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(openLogin());
    QQuickItem *card = visibleItem("loginCard");
    QVERIFY(card);
    const auto top = [card] { return card->mapToScene(QPointF(0, 0)).y(); };
    // The page's slide in ends with the card centred across the window.
    QTRY_COMPARE(card->mapToScene(QPointF(0, 0)).x(), (m_view->width() - card->width()) / 2);
    const qreal before = top();
    press(visibleItem("mainButton"));
    QQuickItem *bar = nullptr;
    QTRY_VERIFY((bar = visibleItem("messageBar")));
    QTRY_COMPARE(bar->property("y").toReal(), bar->property("shownY").toReal());
    QVERIFY(m_view->rootObject()->property("messageInset").toReal() > 0);
    QCOMPARE(top(), before);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->rootObject()->property("messageInset").toReal(), 0.0, 10'000);
    QCOMPARE(top(), before);
}

void TestWalkLogin::suggestedPasswordIsCopiedAsSecret()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(reach(u"register"_s));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QQuickItem *password = visibleItem("passwordField");
    press(visibleItem("passwordLengthSuggest"));
    QTRY_COMPARE(password->property("text").toString().size(), 16);
    const QString suggested = password->property("text").toString();
    QTRY_COMPARE(clipboard->text(), suggested);
    QCOMPARE(clipboard->mimeData()->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
    // Still hidden on screen; the message says where it went.
    QCOMPARE(password->property("echoMode").toInt(), 2);   // TextInput.Password
    QTRY_VERIFY(textsUnder(visibleItem("messageBar"))
                    .contains(u"Strong password generated! (16 characters) Copied to clipboard."_s));

    // Taken off again like a code: the lock clears it.
    pressKey(Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(visibleItem("lockScreen"));
    QTRY_COMPARE(clipboard->text(), QString());
}

QQuickItem *TestWalkLogin::openPinDialog(const QString &dialogName)
{
    QQuickItem *dialog = nullptr;
    if (dialogName == QLatin1String("createPinDialog")) {
        // A first start up to the PIN it forces (no system verification here).
        startFresh();
        QQuickItem *consent = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((consent = visibleItem("legalConsentScreen")), 10'000); }();
        if (!consent)
            return nullptr;
        click(visibleItem("agreeCheckBox", consent));
        [&] { QTRY_VERIFY(visibleItem("acceptButton", consent)->isEnabled()); }();
        click(visibleItem("acceptButton", consent));
        QQuickItem *onboarding = nullptr;
        [&] { QTRY_VERIFY((onboarding = visibleItem("onboardingScreen"))); }();
        if (!onboarding)
            return nullptr;
        click(visibleItem("onboardingSkip", onboarding));
        [&] { QTRY_VERIFY(visibleItem("onboardingPrimary", onboarding)); }();
        click(visibleItem("onboardingPrimary", onboarding));
        QQuickItem *intro = nullptr;
        [&] { QTRY_VERIFY((intro = visibleItem("lockIntroDialog"))); }();
        if (!intro)
            return nullptr;
        click(visibleItem("continueButton", intro));
    } else {
        startUnlocked();
        if (QTest::currentTestFailed())
            return nullptr;
        click(visibleItem("settingsButton"));
        QQuickItem *settings = nullptr;
        [&] { QTRY_VERIFY((settings = visibleItem("settingsPage"))); }();
        if (!settings)
            return nullptr;
        press(visibleItem("changeAppPinRow", settings));
    }
    [&] { QTRY_VERIFY((dialog = visibleItem(qPrintable(dialogName)))); }();
    return dialog;
}

void TestWalkLogin::newPinTakesDigitsAndErrorsGoWhenFixed_data()
{
    QTest::addColumn<QString>("dialogName");
    QTest::addColumn<QString>("hint");   // the new PIN field's

    QTest::newRow("first start: create") << u"createPinDialog"_s << u"Enter 4-6 digit PIN"_s;
    QTest::newRow("settings: change") << u"changePinDialog"_s << u"New PIN"_s;
}

void TestWalkLogin::newPinTakesDigitsAndErrorsGoWhenFixed()
{
    QFETCH(QString, dialogName);
    QFETCH(QString, hint);
    QQuickItem *dialog = openPinDialog(dialogName);
    QVERIFY(dialog);
    QQuickItem *pin = visibleItem("pinField", dialog);
    QQuickItem *confirm = visibleItem("confirmField", dialog);
    QVERIFY(pin);
    QVERIFY(confirm);
    QCOMPARE(pin->property("placeholderText").toString(), hint);
    const auto errorOf = [](QQuickItem *field) { return field->property("errorText").toString(); };
    if (QQuickItem *current = visibleItem("currentPinField", dialog)) {
        click(current);
        typeText("2468");
    }

    // Letters are refused as they are typed: the dialog asks for digits.
    click(pin);
    typeText("1a2b");
    QCOMPARE(pin->property("text").toString(), u"12"_s);
    click(confirm);
    typeText("13");
    click(visibleItem("savePinButton", dialog));
    QTRY_COMPARE(errorOf(pin), u"PIN must be at least 4 digits."_s);
    QCOMPARE(errorOf(confirm), u"PINs do not match."_s);

    // Each line goes as soon as its field is right, before Save; typing sets none.
    click(pin);
    pressKey(Qt::Key_End);
    typeText("3");
    QCOMPARE(errorOf(pin), u"PIN must be at least 4 digits."_s);
    typeText("4");
    QTRY_COMPARE(errorOf(pin), QString());
    QCOMPARE(errorOf(confirm), u"PINs do not match."_s);
    click(confirm);
    pressKey(Qt::Key_End);
    typeText("3");
    QCOMPARE(errorOf(confirm), u"PINs do not match."_s);
    pressKey(Qt::Key_Backspace);
    pressKey(Qt::Key_Backspace);
    typeText("234");
    QTRY_COMPARE(errorOf(confirm), QString());
    QCOMPARE(errorOf(pin), QString());

    click(visibleItem("savePinButton", dialog));
    QTRY_VERIFY(!visibleItem(qPrintable(dialogName)));
}

QTEST_MAIN(TestWalkLogin)
#include "tst_walklogin.moc"
