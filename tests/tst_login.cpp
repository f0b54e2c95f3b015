/*
 * Drives a LoginController through sign-in, registration, password reset and offline use, and
 * checks the page, messages, navigation and requests that follow. LoginFixture wires the
 * controller to recording fakes and a local account service; tests fill the forms, wait for a flow
 * with WAIT_FOR_FLOW, then read what the fakes recorded. State passes between steps through that
 * one controller, so call order matters: toggling the mode or the code kind clears input and comes
 * before filling. Slots ending in _data feed rows to the slot of the same name. Password rating
 * and generation are also tested directly, and the QML view is driven last.
 */
#include "fakes/fakeaccountservice.h"
#include "main/appcore.h"
#include "main/themebridge.h"
#include "platform/uicontext.h"
#include "platform/navigator.h"
#include "providers/authprovider.h"
#include "screens/login/logincontroller.h"
#include "screens/login/passwordgenerator.h"
#include "screens/login/passwordstrength.h"
#include "services/securestorageservice.h"
#include "support/flowwait.h"
#include "support/uifixture.h"
#include "support/accountclients.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest/QTest>
#include <memory>

namespace {

// A navigator that knows how deep its stack is, so going back to the opener and
// leaving only the home screen can be told apart.
class StackNavigator final : public Navigator
{
public:
    // Set by the test and left alone by pop(), so a flow sees one fixed depth. signIn() sets it to
    // 0 for a login page that has nothing to go back to.
    int stackDepth = 1;   // the login page above the home screen
    // One entry per pop(), so the size counts the returns. An invalid QVariant in it marks a
    // return without a result, which continueOffline() checks for.
    QList<QVariant> popResults;
    int popsToRoot = 0;

    // No page is opened to take over the controller, so it is deleted here. QCoro tasks start
    // running when called, so the deletion happens even before the caller awaits, and the awaited
    // result is an invalid QVariant.
    QCoro::Task<QVariant> push(Ui::Route, QObject *controller) override
    {
        delete controller;
        co_return QVariant();
    }
    void pop(QVariant result) override { popResults.append(result); }
    void popToRoot() override { ++popsToRoot; }
    [[nodiscard]] int depth() const override { return stackDepth; }
};

// The login page over a real core, with the fake account service on loopback.
struct LoginFixture : UiFixture
{
    // Members are built in declaration order, after the UiFixture base. The navigator therefore
    // has to stand above loginCtx, which is initialised with it.
    StackNavigator stack;
    UiContext loginCtx{fx.clock, dialogs, stack, messenger, clipboard, theme, auth, urls, files, lock};
    FakeAccountService service;
    std::unique_ptr<AccountClientSet> sync;
    // Declared last so that it is destroyed first, while the clients, context and navigator it was
    // built from still exist. closedPageDropsLateResult() empties it early; after that nothing
    // that goes through page, such as requestCode(), may be used.
    std::unique_ptr<LoginController> page;

    // The flag goes straight to the controller and decides how a finished flow leaves the page:
    // back to the opener or to the home screen. signIn_data() lists the combinations.
    explicit LoginFixture(bool returnToCaller = false)
    {
        AppCore &core = *fx.core;
        // The clients must exist before the controller, which is handed sync->auth. The service is
        // a member, so it is already constructed when its address is read here.
        sync = std::make_unique<AccountClientSet>(fx, QUrl(service.apiBase()), std::chrono::milliseconds(2000));
        page = std::make_unique<LoginController>(loginCtx, sync->auth, core.secureStorage(), fx.random, returnToCaller);
    }

    // Callers give the path without its common prefix: "auth/login/" is counted as
    // "/api/auth/login/".
    [[nodiscard]] int posts(const char *apiPath) const
    {
        return service.count(QStringLiteral("POST"), QStringLiteral("/api/") + QLatin1String(apiPath));
    }
    [[nodiscard]] int allRequests() const { return int(service.received().size()); }
    [[nodiscard]] QString lastMessage() const { return messenger.lastText(); }
    // QList::last() needs a non-empty list, so a message must have been shown before this is
    // called.
    [[nodiscard]] Message::Kind lastKind() const { return messenger.shown.last().kind; }

    // Login form filled and sent: the code page shows.
    void requestCode(const QString &username, const QString &password)
    {
        page->signIn()->setUsername(username);
        page->signIn()->password()->setValue(password);
        // The outcome is not asserted here, because serviceFailures() also calls this with a wrong
        // password and expects to stay on the login page. Tests that need the code page check for
        // it themselves.
        WAIT_FOR_FLOW(page->_submitLogin());
    }
};

const QString alice = QStringLiteral("alice");
const QString aliceMail = QStringLiteral("alice@example.com");
const QString alicePassword = QStringLiteral("Correct-Horse-9");
// 16 characters with a capital, a digit and a symbol, which rates 100. A form refused with this
// password is therefore refused for some other reason than its strength.
const QString strongNew = QStringLiteral("Brand-New-Pass-7");

using Page = LoginController::Page;

// An empty text gives false, so an empty suggestion would fail each of the checks built on this.
bool hasAny(const QString &text, const QString &set)
{
    return std::any_of(text.cbegin(), text.cend(), [&set](QChar c) { return set.contains(c); });
}

// Bytes that are always the same: the worst case for a generator that relies on
// luck to include every kind.
class ConstantRandom final : public RandomSource
{
public:
    // A generator that rejected a byte and drew again would not finish with this source, and one
    // that picked each character from a single pool would repeat one character. Passing requires
    // that each kind is placed on purpose.
    explicit ConstantRandom(char value) : m_value(value) {}
    [[nodiscard]] QByteArray bytes(int count) override { return QByteArray(count, m_value); }

private:
    char m_value;
};

} // namespace

// Qt Test runs the private slots in declaration order, and a slot with a _data partner once per
// row. There is no shared setup: a test that needs a page builds its own LoginFixture, so
// requests, messages and countdowns cannot leak from one row into the next.
class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strength_data();
    void strength();
    void suggestionHoldsEveryKind_data();
    void suggestionHoldsEveryKind();
    void suggestionFillsBothFields();

    void formChecks_data();
    void formChecks();
    void codeChecks_data();
    void codeChecks();
    void resetChecks_data();
    void resetChecks();
    void codeFieldRefusesCharacters_data();
    void codeFieldRefusesCharacters();

    void pagesAndHeadings();
    void modeLinkClearsPasswords();
    void registration();
    void registrationThenSignInIsOneDevice();
    void codeEntryBackToLogin();
    void resendCountdown();
    void resetResendCountdown();

    void signIn_data();
    void signIn();
    void resetByEmailedCode();
    void resetByRecoveryCode();
    void continueOffline_data();
    void continueOffline();
    void serviceFailures_data();
    void serviceFailures();
    void closedPageDropsLateResult();

    void viewFollowsPages();
};

// ---- Ratings and suggestions ----

void TestLogin::strength_data()
{
    // The scores below add up from parts: 0 for fewer than 8 characters, 15 for 8 to 11, 25 from
    // 12 on, and 25 each for a digit, a capital and a symbol. "Abcdefg1#" has 9 characters and all
    // three kinds, so 15 + 75 = 90. A tip is listed for each missing kind and for a length below
    // 8.
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("tips");

    const QString tipLength = QStringLiteral("Use at least 8 characters (12+ recommended)");
    const QString tipNumber = QStringLiteral("Add a number");
    const QString tipCapital = QStringLiteral("Add an uppercase letter");
    const QString tipSymbol = QStringLiteral("Add a special character (!@#$%^&*)");

    // An empty password and "abc" both score 0, but only the second has the label "Weak". The
    // missing label separates no input from poor input.
    QTest::newRow("empty: nothing, no label") << QString() << 0 << QString() << QStringList();
    QTest::newRow("8 small letters: 15, weak, three tips")
        << QStringLiteral("abcdefgh") << 15 << QStringLiteral("Weak") << QStringList{tipNumber, tipCapital, tipSymbol};
    QTest::newRow("short small letters: every tip")
        << QStringLiteral("abc") << 0 << QStringLiteral("Weak")
        << QStringList{tipLength, tipNumber, tipCapital, tipSymbol};
    QTest::newRow("12 with digit and capital: 75, strong")
        << QStringLiteral("Abcdefghijk1") << 75 << QStringLiteral("Strong") << QStringList{tipSymbol};
    QTest::newRow("12 with all three: 100") << QStringLiteral("Abcdefghij1!") << 100 << QStringLiteral("Strong")
                                            << QStringList();
    QTest::newRow("8 to 11 with all three: 90") << QStringLiteral("Abcdefg1#") << 90 << QStringLiteral("Strong")
                                                << QStringList();
    QTest::newRow("11 characters count as 8 to 11") << QStringLiteral("Abcdefghi1#") << 90
                                                    << QStringLiteral("Strong") << QStringList();
    // Length is not required for a high rating: 0 + 25 + 25 + 25 = 75 is already "Strong" at 7
    // characters, though the length tip is still given. The registration and reset tests build on
    // this case.
    QTest::newRow("7 with all three: 75, strong") << QStringLiteral("Abcde1-") << 75 << QStringLiteral("Strong")
                                                  << QStringList{tipLength};
    QTest::newRow("8 with digit: 40, weak") << QStringLiteral("abcdefg1") << 40 << QStringLiteral("Weak")
                                            << QStringList{tipCapital, tipSymbol};
    // The label rows fix the borders from both sides: 40 is still weak and 50 is medium, 65 is
    // still medium and 75 is strong. A border moved past one of these values breaks a row.
    QTest::newRow("50 is medium") << QStringLiteral("Abcdef1") << 50 << QStringLiteral("Medium")
                                  << QStringList{tipLength, tipSymbol};
    QTest::newRow("65 is medium") << QStringLiteral("Abcdefg1") << 65 << QStringLiteral("Medium")
                                  << QStringList{tipSymbol};
    QTest::newRow("backslash is a symbol") << QStringLiteral("Abcdefg1\\") << 90 << QStringLiteral("Strong")
                                           << QStringList();
    QTest::newRow("double quote is a symbol") << QStringLiteral("Abcdefg1\"") << 90 << QStringLiteral("Strong")
                                              << QStringList();
    // Symbols come from a fixed set, not from whatever is neither a letter nor a digit. The tilde
    // adds length only, so the sum is 15 + 25 + 25 = 65 where a listed symbol would give 90.
    QTest::newRow("tilde is not a symbol") << QStringLiteral("Abcdefg1~") << 65 << QStringLiteral("Medium")
                                           << QStringList{tipSymbol};
    // The two escapes are an Arabic-Indic digit and an accented capital. They count towards the
    // length, 10 characters, and nothing else, so the score stays 15. Unicode-aware tests such as
    // QChar::isDigit() and isUpper() would accept them and give 65.
    QTest::newRow("non-ASCII digit and capital do not count")
        << QStringLiteral("abcdefgh\u0663\u00C9") << 15 << QStringLiteral("Weak")
        << QStringList{tipNumber, tipCapital, tipSymbol};
}

void TestLogin::strength()
{
    QFETCH(QString, password);
    QFETCH(int, score);
    QFETCH(QString, label);
    QFETCH(QStringList, tips);

    const PasswordStrength rating = PasswordStrength::rate(password);
    QCOMPARE(rating.score(), score);
    QCOMPARE(rating.label(), label);
    QCOMPARE(rating.tips(), tips);

    // The registration form shows the same rating, tips included; the reset form
    // rates the same way.
    LoginFixture f;
    // Toggling clears the password fields, as modeLinkClearsPasswords() shows, so registration
    // mode has to be chosen before the password is set.
    f.page->toggleMode();
    f.page->signIn()->password()->setValue(password);
    f.page->reset()->password()->setValue(password);
    // The forms expose the score as a fraction for a meter: 75 becomes 0.75.
    QCOMPARE(f.page->signIn()->password()->strength(), score / 100.0);
    QCOMPARE(f.page->signIn()->password()->strengthLabel(), label);
    QCOMPARE(f.page->signIn()->password()->tips(), tips);
    // In registration mode the meter depends on there being any input at all, so a score of 0 for
    // "abc" still shows it.
    QCOMPARE(f.page->signIn()->showStrength(), !password.isEmpty());
    QCOMPARE(f.page->reset()->password()->strength(), score / 100.0);
    QCOMPARE(f.page->reset()->password()->strengthLabel(), label);
}

void TestLogin::suggestionHoldsEveryKind_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<char>("byte");
    // Lengths 8, 12, 16 and 20 with three byte values each give 12 rows. Both ends of the
    // permitted range are included.
    for (int length = 8; length <= 20; length += 4) {
        for (const char byte : {'\0', '\x7f', '\xe0'}) {
            // Where char is signed, '\xe0' is negative and would be widened with leading ones.
            // Going through unsigned char first keeps the row name at 0xe0.
            QTest::addRow("length %d, bytes all 0x%02x", length, unsigned(static_cast<unsigned char>(byte)))
                << length << byte;
        }
    }
    // Out-of-range lengths are corrected, not refused: 3 yields 8 characters and 40 yields 20.
    QTest::newRow("below the slider clamps to 8") << 3 << '\x10';
    QTest::newRow("above the slider clamps to 20") << 40 << '\x10';
}

void TestLogin::suggestionHoldsEveryKind()
{
    QFETCH(int, length);
    QFETCH(char, byte);

    ConstantRandom random(byte);
    const QString password = PasswordGenerator(random).generate(length);
    QCOMPARE(password.size(), std::clamp(length, 8, 20));
    QVERIFY2(hasAny(password, PasswordGenerator::capitals()), qPrintable(password));
    QVERIFY2(hasAny(password, PasswordGenerator::smallLetters()), qPrintable(password));
    QVERIFY2(hasAny(password, PasswordGenerator::digits()), qPrintable(password));
    QVERIFY2(hasAny(password, PasswordGenerator::symbols()), qPrintable(password));
    // The four sets together are the whole permitted alphabet. The loop below catches a character
    // from outside it, which the four checks above would let through.
    const QString all = PasswordGenerator::capitals() + PasswordGenerator::smallLetters() +
        PasswordGenerator::digits() + PasswordGenerator::symbols();
    for (const QChar c : password)
        QVERIFY2(all.contains(c), qPrintable(password));
    // This follows from the checks above if the rating knows the generator's symbols: at least 8
    // characters with a digit, a capital and a symbol make 90 or 100. It fails if the two classes
    // stop agreeing on what a symbol is.
    QCOMPARE(PasswordStrength::rate(password).label(), QStringLiteral("Strong"));
}

void TestLogin::suggestionFillsBothFields()
{
    LoginFixture f;
    f.page->toggleMode();
    // The length has to be set before suggest(), which generates at once and reports the length it
    // used in its message.
    f.page->signIn()->password()->setLength(8);
    f.page->signIn()->password()->suggest();
    QCOMPARE(f.page->signIn()->password()->value().size(), 8);
    // The confirmation is filled with the same value, so a suggested password passes the
    // "Passwords do not match" check without retyping.
    QCOMPARE(f.page->signIn()->confirm()->value(), f.page->signIn()->password()->value());
    QCOMPARE(f.page->signIn()->password()->strengthLabel(), QStringLiteral("Strong"));
    QCOMPARE(f.lastMessage(), QStringLiteral("Strong password generated! (8 characters) Copied to clipboard."));
    QCOMPARE(f.lastKind(), Message::Kind::Success);
    // Hidden in both fields, so the user keeps it from the clipboard.
    QCOMPARE(f.clipboard.texts, QStringList{f.page->signIn()->password()->value()});

    // The reset page has its own length.
    f.page->reset()->password()->setLength(20);
    // Both forms share one messenger and one clipboard, so the second suggestion adds a second
    // clipboard entry.
    f.page->reset()->password()->suggest();
    QCOMPARE(f.page->reset()->password()->value().size(), 20);
    QCOMPARE(f.page->reset()->confirm()->value(), f.page->reset()->password()->value());
    QCOMPARE(f.page->reset()->password()->strengthLabel(), QStringLiteral("Strong"));
    QCOMPARE(f.lastMessage(), QStringLiteral("Strong password generated! (20 characters) Copied to clipboard."));
    QCOMPARE(f.clipboard.texts.size(), 2);
    QCOMPARE(f.clipboard.texts.last(), f.page->reset()->password()->value());
    // The sign-in password still has 8 characters after the reset form made one of 20, so neither
    // the value nor the length is shared between the forms.
    QCOMPARE(f.page->signIn()->password()->value().size(), 8);
    QCOMPARE(f.page->reset()->password()->lengthText(), QStringLiteral("Length: 20"));
}

// ---- Form checks: each refused form shows one red message and sends nothing ----

void TestLogin::formChecks_data()
{
    QTest::addColumn<bool>("registering");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("error");

    // Rates 90, so rows using it are refused for the field named in the row. Fields that a login
    // row does not need are left empty.
    const QString good = QStringLiteral("Abcdefg1#");
    QTest::newRow("login: no user name") << false << QString() << QString() << good << QString()
                                         << QStringLiteral("Please enter username");
    // Three spaces give the same message as no user name at all, so the name is trimmed before it
    // is checked.
    QTest::newRow("login: blank user name") << false << QStringLiteral("   ") << QString() << good << QString()
                                            << QStringLiteral("Please enter username");
    QTest::newRow("login: no password") << false << alice << QString() << QString() << QString()
                                        << QStringLiteral("Please enter password");
    QTest::newRow("register: no user name") << true << QString() << aliceMail << good << good
                                            << QStringLiteral("Please enter username");
    // An empty password is also a weak one. The expected text shows that the empty check comes
    // before the strength check.
    QTest::newRow("register: no password") << true << alice << aliceMail << QString() << QString()
                                           << QStringLiteral("Please enter password");
    QTest::newRow("register: no e-mail") << true << alice << QString() << good << good
                                         << QStringLiteral("Please enter email");
    QTest::newRow("register: e-mail without @") << true << alice << QStringLiteral("alice.example.com") << good
                                                << good << QStringLiteral("Please enter a valid email address");
    QTest::newRow("register: e-mail without dot") << true << alice << QStringLiteral("alice@example") << good
                                                  << good << QStringLiteral("Please enter a valid email address");
    // Both values would rate as strong and differ by one trailing character, which leaves the
    // comparison as the sole reason to refuse.
    QTest::newRow("register: confirmation differs") << true << alice << aliceMail << good << good + u'x'
                                                    << QStringLiteral("Passwords do not match");
    QTest::newRow("register: medium is not enough") << true << alice << aliceMail << QStringLiteral("abcdefgh12")
                                                    << QStringLiteral("abcdefgh12")
                                                    << QStringLiteral("Please use a stronger password");
}

void TestLogin::formChecks()
{
    QFETCH(bool, registering);
    QFETCH(QString, username);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, error);

    LoginFixture f;
    if (registering)
        f.page->toggleMode();
    f.page->signIn()->setUsername(username);
    f.page->signIn()->setEmail(email);
    f.page->signIn()->password()->setValue(password);
    f.page->signIn()->confirm()->setValue(confirm);
    WAIT_FOR_FLOW(f.page->_submitLogin());

    // Checking runs up to the first broken rule: exactly one message is shown even when a form has
    // several problems.
    QCOMPARE(f.messenger.shown.size(), 1);
    QCOMPARE(f.lastMessage(), error);
    QCOMPARE(f.lastKind(), Message::Kind::Error);
    // The total covers every endpoint, so this proves that the form was refused before anything
    // was sent, not just that no login request went out.
    QCOMPARE(f.allRequests(), 0);
    QCOMPARE(f.page->page(), registering ? Page::Registration : Page::Login);
    QCOMPARE(f.page->signIn()->password()->value(), password);   // kept for a retry
    QVERIFY(!f.page->loading());
}

void TestLogin::codeChecks_data()
{
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");

    QTest::newRow("e-mailed: empty") << false << QString() << QStringLiteral("Please enter verification code");
    QTest::newRow("e-mailed: 5 digits") << false << QStringLiteral("12345")
                                        << QStringLiteral("Please enter a valid 6-digit code");
    QTest::newRow("recovery: empty") << true << QString() << QStringLiteral("Please enter recovery code");
    QTest::newRow("recovery: 9 characters") << true << QStringLiteral("ABCDE1234")
                                             << QStringLiteral("Please enter a valid 10-character recovery code");
}

void TestLogin::codeChecks()
{
    QFETCH(bool, recovery);
    QFETCH(QString, code);
    QFETCH(QString, error);

    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    // Verification works on a pending sign-in, so a correct login comes first to bring up the code
    // page.
    f.requestCode(alice, alicePassword);
    QCOMPARE(f.page->page(), Page::CodeEntry);
    // The kind is switched before the code is entered. In e-mail mode "ABCDE1234" would be reduced
    // to "1234", and a later toggle would clear it altogether.
    if (recovery)
        f.page->codeEntry()->toggleRecoveryCode();
    f.page->codeEntry()->setCode(code);
    // Getting to this page has already caused requests, so the count is compared with this
    // starting value and not with zero.
    const int before = f.allRequests();
    WAIT_FOR_FLOW(f.page->_verify2FA());
    QCOMPARE(f.lastMessage(), error);
    QCOMPARE(f.lastKind(), Message::Kind::Error);
    QCOMPARE(f.allRequests(), before);
}

void TestLogin::resetChecks_data()
{
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("error");

    const QString code = QStringLiteral("123456");
    const QString recoveryCode = QStringLiteral("ABCDE12345");
    // The expected texts follow the order of the checks: the code first, then an empty password,
    // and the other password rules after that.
    QTest::newRow("no code") << false << QString() << strongNew << strongNew
                             << QStringLiteral("Please enter verification code");
    QTest::newRow("no recovery code") << true << QString() << strongNew << strongNew
                                      << QStringLiteral("Please enter recovery code");
    QTest::newRow("short code") << false << QStringLiteral("1234") << strongNew << strongNew
                                << QStringLiteral("Please enter a valid 6-digit code");
    QTest::newRow("short recovery code") << true << QStringLiteral("ABCDE") << strongNew << strongNew
                                         << QStringLiteral("Please enter a valid 10-character recovery code");
    // Both the code and the password are bad here, and the message about the code wins.
    QTest::newRow("code checked before the password") << false << QStringLiteral("1") << QString() << QString()
                                                      << QStringLiteral("Please enter a valid 6-digit code");
    QTest::newRow("no new password") << false << code << QString() << QString()
                                     << QStringLiteral("Please enter new password");
    // Strong by rating, yet refused here while registration accepts it.
    QTest::newRow("7 characters, strong") << true << recoveryCode << QStringLiteral("Abcde1-")
                                          << QStringLiteral("Abcde1-")
                                          << QStringLiteral("Password must be at least 8 characters");
    QTest::newRow("confirmation differs") << false << code << strongNew << QStringLiteral("Brand-New-Pass-8")
                                          << QStringLiteral("Passwords do not match");
    // "abcdefgh" has exactly 8 characters and so passes the minimum length, but it scores 15 and
    // is refused for its strength.
    QTest::newRow("weak new password") << false << code << QStringLiteral("abcdefgh") << QStringLiteral("abcdefgh")
                                       << QStringLiteral("Please use a stronger password");
}

void TestLogin::resetChecks()
{
    QFETCH(bool, recovery);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, error);

    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    f.page->openForgotPassword();
    f.page->reset()->setEmail(aliceMail);
    // Just one of the two flows is started. Both lead to the reset page, but _checkRecoveryEmail()
    // opens it with the recovery code already selected, so this test needs no toggle.
    WAIT_FOR_FLOW(recovery ? f.page->_checkRecoveryEmail() : f.page->_sendResetCode());
    QCOMPARE(f.page->page(), Page::ResetPassword);
    QCOMPARE(f.page->reset()->code()->useRecoveryCode(), recovery);

    // The code is set after the page has opened, because the kind chosen on the way there decides
    // which characters are kept and how many.
    f.page->reset()->code()->setCode(code);
    f.page->reset()->password()->setValue(password);
    f.page->reset()->confirm()->setValue(confirm);
    const int before = f.allRequests();
    WAIT_FOR_FLOW(f.page->_resetPassword());
    QCOMPARE(f.lastMessage(), error);
    QCOMPARE(f.lastKind(), Message::Kind::Error);
    QCOMPARE(f.allRequests(), before);
    QCOMPARE(f.page->page(), Page::ResetPassword);
}

void TestLogin::codeFieldRefusesCharacters_data()
{
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    // Unwanted characters are dropped one by one and the rest closes up, so "1a2-3 4" becomes
    // "1234" and input is not rejected as a whole.
    QTest::newRow("e-mailed: digits only") << false << QStringLiteral("1a2-3 4") << QStringLiteral("1234");
    QTest::newRow("e-mailed: at most 6") << false << QStringLiteral("12345678") << QStringLiteral("123456");
    // The hyphen, space, underscore and accented letter are dropped. Letter case stays as typed,
    // giving "abCD123".
    QTest::newRow("recovery: letters and digits") << true << QStringLiteral("ab-CD 12_é3") << QStringLiteral("abCD123");
    QTest::newRow("recovery: at most 10") << true << QStringLiteral("ABCDE12345XYZ") << QStringLiteral("ABCDE12345");
}

void TestLogin::codeFieldRefusesCharacters()
{
    QFETCH(bool, recovery);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    LoginFixture f;
    // The sign-in page and the reset page each have their own code field, so both must be
    // switched.
    if (recovery) {
        f.page->codeEntry()->toggleRecoveryCode();
        f.page->reset()->code()->toggleRecoveryCode();
    }
    QCOMPARE(f.page->codeEntry()->maxLength(), recovery ? 10 : 6);
    QCOMPARE(f.page->codeEntry()->label(),
             recovery ? QStringLiteral("Enter 10-character recovery code") : QStringLiteral("Enter 6-digit code"));
    f.page->codeEntry()->setCode(typed);
    f.page->reset()->code()->setCode(typed);
    QCOMPARE(f.page->codeEntry()->code(), kept);
    QCOMPARE(f.page->reset()->code()->code(), kept);
    // The view's validator takes what the controller keeps, and nothing it drops.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(f.page->codeEntry()->pattern()));
    QVERIFY(pattern.match(kept).hasMatch());
    QVERIFY(!pattern.match(typed).hasMatch());

    // Switching the kind clears what was typed.
    f.page->codeEntry()->toggleRecoveryCode();
    f.page->reset()->code()->toggleRecoveryCode();
    QCOMPARE(f.page->codeEntry()->code(), QString());
    QCOMPARE(f.page->reset()->code()->code(), QString());
    QCOMPARE(f.page->codeEntry()->maxLength(), recovery ? 6 : 10);
}

// ---- Page moves ----

void TestLogin::pagesAndHeadings()
{
    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    // Page and heading are checked as a pair, so a page change that leaves the old heading behind
    // is caught.
    const auto at = [&f](Page page, const char *heading) {
        return f.page->page() == page && f.page->heading() == QLatin1String(heading);
    };
    QVERIFY(at(Page::Login, "Welcome to Corvantix"));
    QCOMPARE(f.page->signIn()->submitText(), QStringLiteral("Login"));
    f.page->toggleMode();
    QVERIFY(at(Page::Registration, "Create Corvantix Account"));
    QCOMPARE(f.page->signIn()->submitText(), QStringLiteral("Register"));
    QCOMPARE(f.page->signIn()->modeLinkText(), QStringLiteral("Back to Login"));
    // Back in login mode before requestCode(): in registration mode the same submit would try to
    // create an account.
    f.page->toggleMode();
    QCOMPARE(f.page->signIn()->modeLinkText(), QStringLiteral("No account? Register"));

    f.requestCode(alice, alicePassword);
    QVERIFY(at(Page::CodeEntry, "Enter 2FA Code"));
    QCOMPARE(f.lastMessage(), QStringLiteral("2FA code sent to your email!"));
    QCOMPARE(f.lastKind(), Message::Kind::Success);
    QCOMPARE(f.page->codeEntry()->prompt(), QStringLiteral("A verification code has been sent to your email"));
    QCOMPARE(f.page->codeEntry()->submitText(), QStringLiteral("Verify"));
    QCOMPARE(f.page->codeEntry()->switchText(), QStringLiteral("Use recovery code instead"));
    f.page->codeEntry()->toggleRecoveryCode();
    QCOMPARE(f.page->codeEntry()->prompt(),
             QStringLiteral("Use one of your recovery codes if you cannot access email right now"));
    QCOMPARE(f.page->codeEntry()->submitText(), QStringLiteral("Verify Recovery Code"));
    QCOMPARE(f.page->codeEntry()->switchText(), QStringLiteral("Use email code instead"));
    // Going back also returns the code field to the e-mailed kind, so the next sign-in does not
    // start with a recovery code.
    f.page->back();
    QVERIFY(at(Page::Login, "Welcome to Corvantix"));
    QVERIFY(!f.page->codeEntry()->useRecoveryCode());

    f.page->openForgotPassword();
    QVERIFY(at(Page::ForgotPassword, "Forgot Password"));
    f.page->reset()->setEmail(aliceMail);
    // The address is cleared on the way back, which is why it has to be entered again before the
    // reset code is requested below.
    f.page->back();
    QVERIFY(at(Page::Login, "Welcome to Corvantix"));
    QCOMPARE(f.page->reset()->email(), QString());

    f.page->openForgotPassword();
    f.page->reset()->setEmail(aliceMail);
    WAIT_FOR_FLOW(f.page->_sendResetCode());
    QVERIFY(at(Page::ResetPassword, "Reset Password"));
    QCOMPARE(f.lastMessage(), QStringLiteral("Reset code sent to your email!"));
    QCOMPARE(f.page->reset()->code()->submitText(), QStringLiteral("Reset Password"));
    QCOMPARE(f.page->reset()->code()->prompt(), QStringLiteral("A verification code has been sent to your email"));
    f.page->reset()->code()->toggleRecoveryCode();
    QCOMPARE(f.page->reset()->code()->submitText(), QStringLiteral("Reset with Recovery Code"));
    QCOMPARE(f.page->reset()->code()->prompt(),
             QStringLiteral("Use one of your 10-character recovery codes to reset your password"));
    // A partial code and both passwords are filled in so that the empty values checked after
    // back() prove that they were cleared.
    f.page->reset()->code()->setCode(QStringLiteral("ABC"));
    f.page->reset()->password()->setValue(strongNew);
    f.page->reset()->confirm()->setValue(strongNew);
    f.page->back();
    QVERIFY(at(Page::Login, "Welcome to Corvantix"));
    QVERIFY(!f.page->reset()->code()->useRecoveryCode());
    QCOMPARE(f.page->reset()->code()->code(), QString());
    QCOMPARE(f.page->reset()->password()->value(), QString());
    QCOMPARE(f.page->reset()->confirm()->value(), QString());

    // A recovery e-mail that exists opens the reset page with the recovery code.
    f.page->openForgotPassword();
    // The service knows the address without the spaces, so reaching the reset page shows that it
    // is trimmed before the lookup.
    f.page->reset()->setEmail(QStringLiteral("  ") + aliceMail + QStringLiteral(" "));
    WAIT_FOR_FLOW(f.page->_checkRecoveryEmail());
    QVERIFY(at(Page::ResetPassword, "Reset Password"));
    QVERIFY(f.page->reset()->code()->useRecoveryCode());
    QCOMPARE(f.posts("recovery-code/check-email/"), 1);
}

void TestLogin::modeLinkClearsPasswords()
{
    LoginFixture f;
    f.page->toggleMode();
    f.page->signIn()->setUsername(alice);
    // A short password produces tips, and the check below confirms that there is something to
    // clear. Otherwise the empty lists at the end would prove nothing.
    f.page->signIn()->password()->setValue(QStringLiteral("abc"));
    f.page->signIn()->confirm()->setValue(QStringLiteral("abc"));
    QVERIFY(!f.page->signIn()->password()->tips().isEmpty());
    f.page->toggleMode();
    QCOMPARE(f.page->signIn()->password()->value(), QString());
    QCOMPARE(f.page->signIn()->confirm()->value(), QString());
    QCOMPARE(f.page->signIn()->password()->strength(), 0.0);
    QCOMPARE(f.page->signIn()->password()->strengthLabel(), QString());
    QCOMPARE(f.page->signIn()->password()->tips(), QStringList());
    // The user name survives the switch; the secrets and the rating derived from them do not.
    QCOMPARE(f.page->signIn()->username(), alice);
}

void TestLogin::registration()
{
    LoginFixture f;
    f.page->toggleMode();
    f.page->signIn()->setUsername(QStringLiteral(" bob "));
    f.page->signIn()->setEmail(QStringLiteral(" bob@example.com "));
    // Strong at 7 characters: the form has no minimum length of its own and sends
    // it; this service wants 8.
    f.page->signIn()->password()->setValue(QStringLiteral("Abcde1-"));
    f.page->signIn()->confirm()->setValue(QStringLiteral("Abcde1-"));
    WAIT_FOR_FLOW(f.page->_submitLogin());
    QCOMPARE(f.posts("auth/register/"), 1);
    // The text is fixed: it speaks of the user name although the service refused the password for
    // its length. The request count above shows that the form itself let the password through.
    QCOMPARE(f.lastMessage(), QStringLiteral("Registration failed - Username may already exist"));
    QCOMPARE(f.page->page(), Page::Registration);

    // One character more than before, 8 in all, which satisfies the service. The names entered
    // earlier are still in the form, so only the passwords are set again.
    f.page->signIn()->password()->setValue(QStringLiteral("Abcdef1-"));
    f.page->signIn()->confirm()->setValue(QStringLiteral("Abcdef1-"));
    WAIT_FOR_FLOW(f.page->_submitLogin());

    QCOMPARE(f.lastMessage(), QStringLiteral("Registration successful! Please login."));
    QCOMPARE(f.lastKind(), Message::Kind::Success);
    QCOMPARE(f.page->page(), Page::Login);
    QCOMPARE(f.page->signIn()->password()->value(), QString());
    QCOMPARE(f.page->signIn()->confirm()->value(), QString());
    // Looking the user up as "bob" and comparing the bare address shows that the spaces typed
    // around both were removed before sending.
    const auto bob = f.service.user(QStringLiteral("bob"));
    QVERIFY(bob);
    QCOMPARE(bob->email, QStringLiteral("bob@example.com"));
    // Registering is not signing in: the second factor still comes first.
    QVERIFY(f.auth.isOffline());
    // The two counters cover both ways of leaving the page, so a sum of zero means that the login
    // page is still open.
    QCOMPARE(f.stack.popResults.size() + f.stack.popsToRoot, 0);
}

// Active Devices lists the account's live sessions: registering and then signing
// in on one machine must leave one there, this device's, and primary.
void TestLogin::registrationThenSignInIsOneDevice()
{
    LoginFixture f;
    // Queries the service afresh on each call, so the same lambda serves before and after signing
    // in. Revoked sessions are left out, since they no longer count as active devices.
    const auto liveSessions = [&f] {
        QList<FakeAccountService::Session> live;
        for (const FakeAccountService::Session &s : f.service.sessions()) {
            if (s.username == QLatin1String("bob") && !s.revoked)
                live.append(s);
        }
        return live;
    };
    f.page->toggleMode();
    f.page->signIn()->setUsername(QStringLiteral("bob"));
    f.page->signIn()->setEmail(QStringLiteral("bob@example.com"));
    f.page->signIn()->password()->setValue(strongNew);
    f.page->signIn()->confirm()->setValue(strongNew);
    WAIT_FOR_FLOW(f.page->_submitLogin());
    QCOMPARE(f.lastMessage(), QStringLiteral("Registration successful! Please login."));
    QCOMPARE(f.page->page(), Page::Login);
    QVERIFY(!f.page->loading());
    // Registration must leave neither a session at the service nor a token in storage. A session
    // left over here would make two after the sign-in below.
    QCOMPARE(liveSessions().size(), 0);
    QVERIFY(!f.fx.core->secureStorage().read(QStringLiteral("access_token")));

    f.requestCode(QStringLiteral("bob"), strongNew);
    f.page->codeEntry()->setCode(f.service.lastEmailedCode(QStringLiteral("bob")));
    WAIT_FOR_FLOW(f.page->_verify2FA());
    QVERIFY2(f.auth.isSignedIn(), qPrintable(f.lastMessage()));
    const QList<FakeAccountService::Session> live = liveSessions();
    QCOMPARE(live.size(), 1);
    // The session has to carry this installation's own id. A matching count alone would not show
    // that the one session belongs to this device.
    QCOMPARE(live.first().deviceId, f.sync->api.getOrCreateDeviceId());
    QVERIFY(live.first().primary);
}

void TestLogin::codeEntryBackToLogin()
{
    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    f.requestCode(alice, alicePassword);
    // The kind is switched first so that the letters of the partial code are accepted. back() then
    // has both a code and a non-default kind to undo.
    f.page->codeEntry()->toggleRecoveryCode();
    f.page->codeEntry()->setCode(QStringLiteral("ABCDE"));
    f.page->back();
    QCOMPARE(f.page->page(), Page::Login);
    QCOMPARE(f.page->codeEntry()->code(), QString());
    QVERIFY(!f.page->codeEntry()->useRecoveryCode());
    // Unlike the mode link, going back from the code page keeps the name and password, so the user
    // can request another code without retyping.
    QCOMPARE(f.page->signIn()->username(), alice);
    QCOMPARE(f.page->signIn()->password()->value(), alicePassword);
}

// ---- Countdowns ----

void TestLogin::resendCountdown()
{
    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    f.requestCode(alice, alicePassword);
    QCOMPARE(f.page->codeEntry()->resendCountdown(), 60);
    QVERIFY(f.page->codeEntry()->countdown().running());

    // Ticks are given by hand, so the whole minute can be checked without waiting for it: 60
    // becomes 59 here.
    f.page->codeEntry()->countdown().tick();
    QCOMPARE(f.page->codeEntry()->resendText(), QStringLiteral("Resend code (59s)"));
    QVERIFY(!f.page->codeEntry()->resendEnabled());
    // While counting, a resend does nothing.
    WAIT_FOR_FLOW(f.page->_resend2FACode());
    // The one request is the one from requestCode(), so the attempt during the pause did not reach
    // the service.
    QCOMPARE(f.posts("send-2fa/"), 1);

    // With the tick above, 58 more bring 60 down to 1. The last second still blocks a resend, and
    // the next tick ends the pause.
    for (int i = 0; i < 58; ++i)
        f.page->codeEntry()->countdown().tick();
    QCOMPARE(f.page->codeEntry()->resendText(), QStringLiteral("Resend code (1s)"));
    QVERIFY(!f.page->codeEntry()->resendEnabled());
    f.page->codeEntry()->countdown().tick();
    QCOMPARE(f.page->codeEntry()->resendCountdown(), 0);
    QCOMPARE(f.page->codeEntry()->resendText(), QStringLiteral("Resend code"));
    QVERIFY(f.page->codeEntry()->resendEnabled());
    QVERIFY(!f.page->codeEntry()->countdown().running());

    WAIT_FOR_FLOW(f.page->_resend2FACode());
    QCOMPARE(f.posts("send-2fa/"), 2);
    QCOMPARE(f.lastMessage(), QStringLiteral("New 2FA code sent to your email!"));
    // A successful resend starts the full pause again, so codes cannot be requested back to back.
    QCOMPARE(f.page->codeEntry()->resendCountdown(), 60);
    QVERIFY(f.page->codeEntry()->countdown().running());
}

void TestLogin::resetResendCountdown()
{
    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    f.page->openForgotPassword();
    f.page->reset()->setEmail(aliceMail);
    WAIT_FOR_FLOW(f.page->_sendResetCode());
    // The first reset code starts no pause.
    QCOMPARE(f.page->reset()->code()->resendCountdown(), 0);
    QVERIFY(f.page->reset()->code()->resendEnabled());

    WAIT_FOR_FLOW(f.page->_resendResetCode());
    // The first send and the resend use the same endpoint, hence 2.
    QCOMPARE(f.posts("send-reset-code/"), 2);
    QCOMPARE(f.lastMessage(), QStringLiteral("New reset code sent to your email!"));
    QCOMPARE(f.page->reset()->code()->resendText(), QStringLiteral("Resend code (60s)"));
    QVERIFY(!f.page->reset()->code()->resendEnabled());
    // One tick from 60 leaves a pause that is still running, so the zero after back() comes from
    // leaving the page and not from the countdown ending.
    f.page->reset()->code()->countdown().tick();
    QCOMPARE(f.page->reset()->code()->resendCountdown(), 59);

    // Leaving the reset page ends the pause.
    f.page->back();
    QCOMPARE(f.page->reset()->code()->resendCountdown(), 0);
    QVERIFY(!f.page->reset()->code()->countdown().running());
    // The sign-in pause is a separate one.
    QCOMPARE(f.page->codeEntry()->resendCountdown(), 0);
}

// ---- Against the fake account service ----

void TestLogin::signIn_data()
{
    QTest::addColumn<bool>("returnToCaller");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("recoveryCode");
    QTest::addColumn<bool>("backToOpener");

    // Returning to the opener needs both conditions: the page was opened for a caller and the
    // depth is above 0. With either one missing the flow goes to the home screen.
    QTest::newRow("from the header: home alone") << false << 1 << false << false;
    QTest::newRow("for sync: back to the opener with true") << true << 1 << false << true;
    QTest::newRow("for sync, nothing to go back to: home") << true << 0 << false << false;
    QTest::newRow("with a recovery code, for sync") << true << 1 << true << true;
    QTest::newRow("with a recovery code, from the header") << false << 1 << true << false;
}

void TestLogin::signIn()
{
    QFETCH(bool, returnToCaller);
    QFETCH(int, depth);
    QFETCH(bool, recoveryCode);
    QFETCH(bool, backToOpener);

    LoginFixture f(returnToCaller);
    // Set before any flow runs, since the controller asks the navigator for its depth to choose
    // the way out.
    f.stack.stackDepth = depth;
    const QString id = f.service.addUser(alice, aliceMail, alicePassword);
    // The name is typed with spaces while the account is plain "alice", so the rest of this test
    // also depends on trimming.
    f.requestCode(QStringLiteral(" alice "), alicePassword);
    QCOMPARE(f.page->page(), Page::CodeEntry);

    if (recoveryCode) {
        // Toggling first makes the field accept letters and 10 characters; afterwards it would
        // clear the code.
        f.page->codeEntry()->toggleRecoveryCode();
        f.page->codeEntry()->setCode(f.service.recoveryCodes(alice).first());
    } else {
        f.page->codeEntry()->setCode(f.service.lastEmailedCode(alice));
    }
    WAIT_FOR_FLOW(f.page->_verify2FA());

    QVERIFY2(f.auth.isSignedIn(), qPrintable(f.lastMessage()));
    QCOMPARE(f.auth.username(), std::optional<QString>(alice));
    QCOMPARE(f.auth.email(), std::optional<QString>(aliceMail));
    QCOMPARE(f.auth.userId(), std::optional<QString>(id));
    // The kind of code chooses the endpoint that confirms it, while auth/login/ is called once in
    // either case.
    QCOMPARE(f.posts(recoveryCode ? "recovery-code/login/" : "verify-2fa/"), 1);
    QCOMPARE(f.posts("auth/login/"), 1);
    QVERIFY(f.fx.core->secureStorage().read(QStringLiteral("access_token")));
    if (backToOpener) {
        // The opener receives true, which lets it tell a completed sign-in from the invalid result
        // that continueOffline() returns.
        QCOMPARE(f.stack.popResults, QList<QVariant>{true});
        QCOMPARE(f.stack.popsToRoot, 0);
    } else {
        QCOMPARE(f.stack.popResults, QList<QVariant>());
        QCOMPARE(f.stack.popsToRoot, 1);
    }
}

void TestLogin::resetByEmailedCode()
{
    // Created for a caller on purpose: even so, a reset by e-mailed code does not return to the
    // opener but goes to the login page, with the user still offline.
    LoginFixture f(true);
    f.service.addUser(alice, aliceMail, alicePassword);
    f.page->openForgotPassword();
    f.page->reset()->setEmail(aliceMail);
    WAIT_FOR_FLOW(f.page->_sendResetCode());
    // The code is read back from the fake service, which takes the place of the user's mailbox.
    f.page->reset()->code()->setCode(f.service.lastEmailedCode(alice));
    f.page->reset()->password()->setValue(strongNew);
    f.page->reset()->confirm()->setValue(strongNew);
    WAIT_FOR_FLOW(f.page->_resetPassword());

    QCOMPARE(f.lastMessage(), QStringLiteral("Password reset successfully! Please login with your new password."));
    QCOMPARE(f.lastKind(), Message::Kind::Success);
    // Checked at the service, so the new password has really been stored there and not merely
    // reported as changed.
    QCOMPARE(f.service.user(alice)->password, strongNew);
    QCOMPARE(f.page->page(), Page::Login);
    QCOMPARE(f.page->reset()->password()->value(), QString());
    QCOMPARE(f.page->reset()->code()->code(), QString());
    QVERIFY(f.auth.isOffline());
    QCOMPARE(f.stack.popResults.size() + f.stack.popsToRoot, 0);

    // The new password signs in.
    f.requestCode(alice, strongNew);
    QCOMPARE(f.page->page(), Page::CodeEntry);
}

void TestLogin::resetByRecoveryCode()
{
    LoginFixture f(true);
    const QString id = f.service.addUser(alice, aliceMail, alicePassword);
    f.page->openForgotPassword();
    f.page->reset()->setEmail(aliceMail);
    WAIT_FOR_FLOW(f.page->_checkRecoveryEmail());
    // The recovery kind is already selected by _checkRecoveryEmail(), so the code can be entered
    // without toggling.
    f.page->reset()->code()->setCode(f.service.recoveryCodes(alice).first());
    f.page->reset()->password()->setValue(strongNew);
    f.page->reset()->confirm()->setValue(strongNew);
    WAIT_FOR_FLOW(f.page->_resetPassword());

    QCOMPARE(f.lastMessage(),
             QStringLiteral("Recovery code accepted. Your password was changed and you are now signed in."));
    QCOMPARE(f.service.user(alice)->password, strongNew);
    QVERIFY(f.auth.isSignedIn());
    QCOMPARE(f.auth.username(), std::optional<QString>(alice));
    QCOMPARE(f.auth.userId(), std::optional<QString>(id));
    // A recovery code signs the user in as well, so this flow ends like a sign-in and hands true
    // to the opener. The e-mailed code in resetByEmailedCode() leaves that step to the user.
    QCOMPARE(f.stack.popResults, QList<QVariant>{true});
}

void TestLogin::continueOffline_data()
{
    QTest::addColumn<bool>("returnToCaller");
    QTest::addColumn<bool>("backToOpener");
    QTest::newRow("from the header: home alone") << false << false;
    QTest::newRow("for sync: back without a result") << true << true;
}

void TestLogin::continueOffline()
{
    QFETCH(bool, returnToCaller);
    QFETCH(bool, backToOpener);

    LoginFixture f(returnToCaller);
    // A stale session is dropped locally, without telling the service.
    f.fx.core->secureStorage().write(QStringLiteral("access_token"), QStringLiteral("stale"));
    // Token and user data are both planted first, so the checks after the flow show that each of
    // them was removed and did not just happen to be missing.
    f.auth.setUserData(alice, aliceMail, QStringLiteral("1"));
    WAIT_FOR_FLOW(f.page->_continueOffline());

    QVERIFY(f.auth.isOffline());
    QVERIFY(!f.auth.username());
    QVERIFY(!f.fx.core->secureStorage().read(QStringLiteral("access_token")));
    QCOMPARE(f.allRequests(), 0);
    if (backToOpener) {
        QCOMPARE(f.stack.popResults.size(), 1);
        // An invalid QVariant is expected here, not false: the page closed without a result.
        QVERIFY(!f.stack.popResults.first().isValid());
        QCOMPARE(f.stack.popsToRoot, 0);
    } else {
        QCOMPARE(f.stack.popResults.size(), 0);
        QCOMPARE(f.stack.popsToRoot, 1);
    }
}

void TestLogin::serviceFailures_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("failPath");   // empty: the service's own refusal
    // The body has to be a real QByteArray in each row. Qt Test stores a bare string literal as a
    // QString, which fits the flow and path columns but not this one.
    QTest::addColumn<QByteArray>("failBody");
    QTest::addColumn<QString>("error");       // empty: the service's lastError
    QTest::addColumn<int>("pageAfter");

    const QByteArray none;
    QTest::newRow("wrong password: the service's text") << "login" << QString() << none << QString()
                                                        << int(Page::Login);
    QTest::newRow("code not sent") << "login" << "send-2fa/" << QByteArray(R"({"success": false})") << QString()
                                   << int(Page::Login);
    QTest::newRow("wrong code: the service's text") << "verify" << QString() << none << QString()
                                                    << int(Page::CodeEntry);
    // The body contains the text "nope" so that the row can prove it is not shown. With status 200
    // the refusal lies in the success field alone.
    QTest::newRow("code refused in a 200 answer: the fallback, not its text")
        << "login" << "send-2fa/" << QByteArray(R"({"success": false, "error": "nope"})")
        << QStringLiteral("Unable to send the verification code.") << int(Page::Login);
    QTest::newRow("code not confirmed in a 200 answer: the fallback, not its text")
        << "verify" << "verify-2fa/" << QByteArray(R"({"success": false, "error": "nope"})")
        << QStringLiteral("Verification failed.") << int(Page::CodeEntry);
    // The code itself is right here; the sign-in request that follows it is made to fail. The user
    // stays on the code page and is still offline.
    QTest::newRow("login after the code fails") << "verify" << "auth/login/" << QByteArray(R"({"detail": "x"})")
                                                << QString() << int(Page::CodeEntry);
    QTest::newRow("user name taken: fixed text") << "register" << QString() << none
                                                 << QStringLiteral("Registration failed - Username may already exist")
                                                 << int(Page::Registration);
    QTest::newRow("unknown reset e-mail: fixed text") << "sendReset" << QString() << none
                                                      << QStringLiteral("No account found with this email address")
                                                      << int(Page::ForgotPassword);
    QTest::newRow("unknown recovery e-mail: the service's text") << "checkRecovery" << QString() << none << QString()
                                                                 << int(Page::ForgotPassword);
    QTest::newRow("recovery reset refused without text: fallback")
        << "recoveryReset" << "recovery-code/reset-password/" << QByteArray(R"({"success": false})")
        << QStringLiteral("Invalid verification code") << int(Page::ResetPassword);
    QTest::newRow("resend fails: fixed text") << "resend" << "send-2fa/" << QByteArray(R"({"success": false})")
                                              << QStringLiteral("Failed to send code. Please try again.")
                                              << int(Page::CodeEntry);
}

void TestLogin::serviceFailures()
{
    QFETCH(QString, flow);
    QFETCH(QString, failPath);
    QFETCH(QByteArray, failBody);
    QFETCH(QString, error);
    QFETCH(int, pageAfter);

    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    // Called by each flow just before the step under test. Arming the fault sooner could break the
    // steps that lead there, and an empty path arms nothing, which leaves the refusal to the
    // service.
    const auto failNext = [&] {
        if (!failPath.isEmpty())
            f.service.fail("POST", failPath.toStdString(), FakeAccountService::Fault::status_(200, failBody));
    };

    if (flow == u"login") {
        failNext();
        // With a fault armed the password is right, so the fault is the only cause of failure.
        // Without one the wrong password is the cause.
        f.requestCode(alice, failPath.isEmpty() ? QStringLiteral("wrong") : alicePassword);
    } else if (flow == u"verify") {
        f.requestCode(alice, alicePassword);
        const QString sent = f.service.lastEmailedCode(alice);
        // A fixed wrong code could by chance be the one that was sent. Choosing the second value
        // in that case keeps the two different.
        const QString wrong = sent == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        f.page->codeEntry()->setCode(failPath.isEmpty() ? wrong : sent);
        failNext();
        WAIT_FOR_FLOW(f.page->_verify2FA());
    } else if (flow == u"register") {
        f.page->toggleMode();
        // Only the user name collides with the existing account. The different address and the
        // strong password leave no other reason for the refusal.
        f.page->signIn()->setUsername(alice);
        f.page->signIn()->setEmail(QStringLiteral("other@example.com"));
        f.page->signIn()->password()->setValue(strongNew);
        f.page->signIn()->confirm()->setValue(strongNew);
        WAIT_FOR_FLOW(f.page->_submitLogin());
    } else if (flow == u"sendReset" || flow == u"checkRecovery") {
        f.page->openForgotPassword();
        f.page->reset()->setEmail(QStringLiteral("nobody@example.com"));
        WAIT_FOR_FLOW(flow == u"sendReset" ? f.page->_sendResetCode() : f.page->_checkRecoveryEmail());
    } else if (flow == u"recoveryReset") {
        f.page->openForgotPassword();
        f.page->reset()->setEmail(aliceMail);
        WAIT_FOR_FLOW(f.page->_checkRecoveryEmail());
        f.page->reset()->code()->setCode(f.service.recoveryCodes(alice).first());
        f.page->reset()->password()->setValue(strongNew);
        f.page->reset()->confirm()->setValue(strongNew);
        failNext();
        WAIT_FOR_FLOW(f.page->_resetPassword());
    } else if (flow == u"resend") {
        f.requestCode(alice, alicePassword);
        // A resend during the pause does nothing, so the countdown is stopped to let the request
        // go out.
        f.page->codeEntry()->countdown().stop();
        // requestCode() posts to the same send-2fa/ path, so a fault armed before it would have
        // kept the code page from opening.
        failNext();
        WAIT_FOR_FLOW(f.page->_resend2FACode());
    }

    const QString expected = error.isEmpty() ? f.sync->lastError().value_or(QString()) : error;
    // Without this check, an empty error from the service and an empty message on the page would
    // compare equal and the row would pass.
    QVERIFY2(!expected.isEmpty(), "the service gave no text for this failure");
    QCOMPARE(f.lastMessage(), expected);
    QCOMPARE(f.lastKind(), Message::Kind::Error);
    QCOMPARE(f.messenger.shown.last().durationMs, 3000);
    // Each flow stays on the page where the step failed, so the user can try again from there.
    QCOMPARE(int(f.page->page()), pageAfter);
    QVERIFY(!f.page->loading());
    QVERIFY(f.auth.isOffline());
    QCOMPARE(f.stack.popResults.size() + f.stack.popsToRoot, 0);
}

void TestLogin::closedPageDropsLateResult()
{
    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    // The answer is delayed so that the page can be closed while the request is still under way.
    FakeAccountService::Fault slow = FakeAccountService::Fault::delay(300);
    slow.passThrough = true;
    f.service.fail("POST", "send-2fa/", slow);
    f.page->signIn()->setUsername(alice);
    f.page->signIn()->password()->setValue(alicePassword);
    // Started through submit() and not awaited, unlike the other tests, because the page has to be
    // destroyed in the middle of the flow. loading() is already true when the call returns.
    f.page->submit();
    QVERIFY(f.page->loading());
    QVERIFY(!f.page->codeEntry()->resendEnabled());
    // With the dot this is unique_ptr::reset(), which destroys the controller. page->reset() with
    // the arrow returns the form for resetting a password.
    f.page.reset();   // the page closes while the code is on its way
    QTRY_COMPARE(f.posts("send-2fa/"), 1);
    // First the request must have reached the service, then 500 ms of event processing give the
    // delayed answer time to arrive. Without both steps, finding no message would prove nothing.
    QTest::qWait(500);
    QCOMPARE(f.messenger.shown.size(), 0);
}

// ---- The view ----

void TestLogin::viewFollowsPages()
{
    LoginFixture f;
    f.service.addUser(alice, aliceMail, alicePassword);
    // Created before the view, so it is destroyed after it and stays valid for as long as the QML
    // can use it. It is registered before the page is loaded.
    ThemeBridge theme(f.theme);
    ThemeBridge::registerForQml(&theme);
    // Any script or binding error of the view.
    QTest::failOnWarning(QRegularExpression(
        QStringLiteral("Error|Unable to assign|non-existent|not defined|Cannot |[Ll]oop detected|TypeError")));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(800, 900);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Initial properties are applied when the root object is created, so they must be given before
    // setSource(). The bindings then find the controller on their first evaluation.
    view.setInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(f.page.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/screens/login/LoginPage.qml")));
    QCOMPARE(view.status(), QQuickView::Ready);
    QObject *root = view.rootObject();
    // findChild() matches objectName, so the names used in this test have to be kept in step with
    // the QML. Each call searches again, so items that are created later are found too.
    const auto item = [root](const char *name) {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    const auto heading = [&] { return item("loginHeading")->property("text").toString(); };

    QCOMPARE(heading(), QStringLiteral("Welcome to Corvantix"));
    // Writing the text property stands in for typing. The comparisons below check that the value
    // travels from the view to the controller.
    item("usernameField")->setProperty("text", alice);
    item("passwordField")->setProperty("text", alicePassword);
    QCOMPARE(f.page->signIn()->username(), alice);
    QCOMPARE(f.page->signIn()->password()->value(), alicePassword);

    // invokeMethod() returns false when the item has no such method, so QVERIFY catches a renamed
    // function. The call runs directly in this thread, which is why the heading can be compared at
    // once.
    QVERIFY(QMetaObject::invokeMethod(item("modeButton"), "activate"));
    QCOMPARE(heading(), QStringLiteral("Create Corvantix Account"));
    QVERIFY(item("emailField")->isVisible());
    item("passwordField")->setProperty("text", QStringLiteral("abc"));
    QVERIFY(item("strengthMeter")->isVisible());
    QVERIFY(item("passwordTips")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(item("passwordLengthSuggest"), "activate"));
    // The controller filled both fields, so this checks the opposite direction, from the
    // controller to the view.
    QCOMPARE(item("confirmPasswordField")->property("text").toString(), f.page->signIn()->password()->value());
    QVERIFY(QMetaObject::invokeMethod(item("modeButton"), "activate"));

    // Switching the mode cleared the password, so it is entered again. The user name is still
    // there.
    item("passwordField")->setProperty("text", alicePassword);
    QVERIFY(QMetaObject::invokeMethod(item("mainButton"), "activate"));
    // The code page appears only after the service has answered, so the heading is polled. Moves
    // without a request in between are compared directly.
    QTRY_COMPARE(heading(), QStringLiteral("Enter 2FA Code"));
    QCOMPARE(item("resendButton")->property("text").toString(), QStringLiteral("Resend code (60s)"));
    QVERIFY(!item("resendButton")->isEnabled());
    // The letters are dropped on the way to the controller, leaving "1234", just as when setCode()
    // is called directly.
    item("codeField")->setProperty("text", QStringLiteral("12ab34"));
    QCOMPARE(f.page->codeEntry()->code(), QStringLiteral("1234"));
    QVERIFY(QMetaObject::invokeMethod(item("codeSwitchButton"), "activate"));
    // Resending makes no sense for a recovery code, so the button is hidden and not merely
    // disabled.
    QVERIFY(!item("resendButton")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(item("backButton"), "activate"));
    QCOMPARE(heading(), QStringLiteral("Welcome to Corvantix"));

    QVERIFY(QMetaObject::invokeMethod(item("forgotPasswordButton"), "activate"));
    QCOMPARE(heading(), QStringLiteral("Forgot Password"));
    item("resetEmailField")->setProperty("text", aliceMail);
    QVERIFY(QMetaObject::invokeMethod(item("sendResetCodeButton"), "activate"));
    QTRY_COMPARE(heading(), QStringLiteral("Reset Password"));
    item("newPasswordField")->setProperty("text", strongNew);
    QCOMPARE(f.page->reset()->password()->value(), strongNew);
    QVERIFY(item("resetStrengthMeter")->isVisible());
    // The button next to the field changes revealed() in the controller, so whether the password
    // is shown is controller state and not local to the view.
    QVERIFY(QMetaObject::invokeMethod(item("newPasswordFieldEye"), "activate"));
    QVERIFY(f.page->reset()->password()->revealed());
    QVERIFY(QMetaObject::invokeMethod(item("backButton"), "activate"));
    QCOMPARE(heading(), QStringLiteral("Welcome to Corvantix"));
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
