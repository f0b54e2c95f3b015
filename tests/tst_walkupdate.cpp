// Walks of the update, download and legal screens through the real window, where no
// browser opens an address (the offscreen platform opens none): the address stays
// on screen to copy, and the legal document scrolls from the keyboard.
#include "appconfig.h"
#include "support/appwalk.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// A legal document long enough to scroll several screens.
QByteArray longDocument()
{
    // Eighty paragraphs are meant to outgrow the window; the keyboard test waits until they fill
    // more than three heights of the scroller.
    QByteArray html;
    for (int i = 1; i <= 80; ++i)
        html += "<p>Clause " + QByteArray::number(i) + ": the maker keeps no copy of your codes.</p>";
    // The markup goes into the JSON string unescaped, so the clauses must hold no double quote,
    // backslash or raw line break.
    return R"({"title": "Privacy Policy", "content_html": ")" + html
           + R"(", "last_updated": "2025-03-08T10:00:00Z", "web_url": ""})";
}

} // namespace

class TestWalkUpdate final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void requiredUpdateThatCannotInstallShowsTheDownloadPage();
    void legalDocumentScrollsWithTheKeyboard();
    void legalWebVersionWithoutBrowserShowsTheAddress();
    void manualDownloadWithoutBrowserShowsTheAddress();

private:
    // Copies the address shown in `box` and checks it is `address`.
    void copiesTheAddress(QQuickItem *box, const QString &address);
    // Returns null when the page does not appear in time, so callers check the result before using
    // it.
    QQuickItem *openSettings();
};

void TestWalkUpdate::init()
{
    // Starts only the services. Each test starts the app itself, after setting the site's answers
    // it depends on.
    startServices();
}

void TestWalkUpdate::cleanup()
{
    stopApp();
}

void TestWalkUpdate::copiesTheAddress(QQuickItem *box, const QString &address)
{
    QVERIFY(box);
    QTRY_COMPARE(textOf("addressField", box), address);   // laid out once shown
    QCOMPARE(visibleItem("addressField", box)->property("readOnly").toBool(), true);
    // Emptied first, so that an address left by an earlier copy cannot satisfy the comparison
    // below.
    QGuiApplication::clipboard()->clear();
    press(visibleItem("copyAddressButton", box));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
    // Compared without a retry: the label must have changed by the time the clipboard holds the
    // address.
    QCOMPARE(textOf("copyAddressButton", box), QStringLiteral("Copied"));
}

QQuickItem *TestWalkUpdate::openSettings()
{
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    // On failure the QTRY macros run a bare `return;`, which a function returning a pointer cannot
    // contain. The void lambda takes that return, and `settings` stays null.
    [&] { QTRY_VERIFY((settings = visibleItem("settingsPage"))); }();
    return settings;
}

void TestWalkUpdate::requiredUpdateThatCannotInstallShowsTheDownloadPage()
{
    // The service names an older build as the current one; the installer's signature
    // does not check out, so the download page is the only way on.
    const QString installer =
        m_site->publishInstaller(QStringLiteral("corvantix.deb"), QByteArray(4096, 'x'), FakeWebsite::Signature::Bad);
    const QString downloads = m_site->baseUrl() + QStringLiteral("downloads/");
    // Set before the app starts, so its first check already meets the forced update. The tags in
    // the reason are there for the plain-text check further down.
    m_site->setUpdateCheckAnswer(R"({"current_version": "0.9.0", "current_build_number": 3, )"
                                 R"("latest_version": "1.6.14", "latest_build_number": 29, )"
                                 R"("update_available": true, "force_update": true, "download_url": ")"
                                 + installer.toUtf8() + R"(", "downloads_page_url": ")" + downloads.toUtf8()
                                 + R"(", "reason": "A <b>security</b> fix", "release_notes": ""})");
    SETUP_STEP(startFresh());
    QQuickItem *screen = nullptr;
    // The macro evaluates the assignment again on each try, so `screen` holds the item as soon as
    // one is found.
    QTRY_VERIFY_WITH_TIMEOUT((screen = visibleItem("requiredUpdateScreen")), 10'000);
    // The build that runs, not the one the service names.
    const QString running = QStringLiteral("%1 (Build %2)").arg(QLatin1String(AppConfig::version)).arg(AppConfig::buildNumber);
    // If the tested build were itself 0.9.0 (Build 3), the next comparison would pass even with
    // the service's numbers on screen.
    QVERIFY(running != QStringLiteral("0.9.0 (Build 3)"));
    QCOMPARE(visibleItem("currentVersionRow", screen)->property("value").toString(), running);
    // The service's words stay words.
    QCOMPARE(visibleItem("updateReasonText", screen)->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(!visibleItem("updateFailure", screen));

    press(visibleItem("updateNowButton", screen));
    QQuickItem *failure = nullptr;
    // Waits longer than for the screen itself, because the installer is fetched and its signature
    // checked before the failure can show.
    QTRY_VERIFY_WITH_TIMEOUT((failure = visibleItem("updateFailure", screen)), 20'000);
    QVERIFY2(textOf("updateFailureText", failure).startsWith(
                 QStringLiteral("The update could not be installed automatically: ")),
             qPrintable(textOf("updateFailureText", failure)));
    // The label is back to its idle wording, so the failed attempt has ended and is not shown as
    // still running.
    QTRY_COMPARE(textOf("updateNowButton", screen), QStringLiteral("Update now"));
    QCOMPARE(textOf("addressNote", failure),
             QStringLiteral("No browser could be opened. Open this address in a browser to download the update:"));
    // The address to copy is the downloads page from the answer, not the installer's own address.
    SETUP_STEP(copiesTheAddress(visibleItem("downloadPageBox", failure), downloads));

    // "Check again" is still there, and once the demand is gone the app goes on.
    m_site->setUpdateCheckAnswer(FakeWebsite::updateAnswer(FakeWebsite::Update::None));
    QQuickItem *again = visibleItem("checkAgainButton", screen);
    QVERIFY(again && again->isEnabled());
    press(again);
    // Searched from the whole window, not through `screen`, whose item may be gone once the demand
    // is lifted.
    QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("requiredUpdateScreen"), 10'000);
    QTRY_VERIFY(visibleItem("legalConsentScreen"));
}

void TestWalkUpdate::legalDocumentScrollsWithTheKeyboard()
{
    m_site->reply("GET", "/corvantix-apps/api/legal/privacy/", 200, longDocument());
    SETUP_STEP(startUnlocked());
    QQuickItem *settings = openSettings();
    QVERIFY(settings);
    press(visibleItem("privacyPolicyRow", settings));
    QQuickItem *legal = nullptr;
    QTRY_VERIFY((legal = visibleItem("legalDocumentPage")));
    QQuickItem *scroller = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((scroller = visibleItem("legalDocumentScroller", legal)), 10'000);
    // More than three heights keeps two Page Downs clear of the end. With a height of 600 the
    // content exceeds 1800, so the end lies beyond 1200 and two steps of 560 reach only 1120.
    QTRY_VERIFY(scroller->property("contentHeight").toReal() > 3 * scroller->height());
    QTRY_VERIFY(holdsFocus(legal));

    // `end` is the largest contentY, with the last line at the bottom edge. A page step keeps 40
    // pixels, one arrow step, of the previous screen in view.
    const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
    const qreal screenful = scroller->height() - 40;
    // `from` and `to` are contentY values; the keys are pressed in order between them, and the
    // name identifies the case in a failure.
    struct Case
    {
        const char *name;
        qreal from;
        QList<Qt::Key> keys;
        qreal to;
    };
    const QList<Case> cases{
        {"Down: a line", 0, {Qt::Key_Down}, 40},
        {"Down, Up: back at the top", 0, {Qt::Key_Down, Qt::Key_Up}, 0},
        {"Up at the top stays", 0, {Qt::Key_Up}, 0},
        {"Page Down: a screen less a line", 0, {Qt::Key_PageDown}, screenful},
        {"Page Down twice", 0, {Qt::Key_PageDown, Qt::Key_PageDown}, 2 * screenful},
        {"Page Up from the end", end, {Qt::Key_PageUp}, end - screenful},
        {"End", 0, {Qt::Key_End}, end},
        {"Down at the end stays", end, {Qt::Key_Down}, end},
        {"Home", end, {Qt::Key_Home}, 0},
    };
    // The same keys once the document's selectable text has the focus (a click in it).
    QQuickItem *text = nullptr;
    // Breadth-first search down from the document's blocks. `inherits` also matches types derived
    // from the text edit, which a comparison of class names would miss.
    QList<QQuickItem *> pending{visibleItem("legalBlocks", legal)};
    while (!text && !pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->inherits("QQuickTextEdit"))
            text = item;
        pending.append(item->childItems());
    }
    QVERIFY(text);
    // A focused text edit has its own use for arrows, Home and End, so each case runs again there
    // to show that the page still scrolls.
    for (QQuickItem *holder : {legal, text}) {
        holder->forceActiveFocus();
        QVERIFY(holdsFocus(holder));
        for (const Case &c : cases) {
            // Sets the position directly, so no case depends on where the one before it stopped.
            scroller->setProperty("contentY", c.from);
            for (Qt::Key key : c.keys)
                pressKey(key);
            // Read once, so the scroll must be finished when pressKey returns. The tolerance of
            // under one pixel allows for fractional heights.
            QVERIFY2(qAbs(scroller->property("contentY").toReal() - c.to) < 1,
                     qPrintable(QStringLiteral("%1 (focus on %2): at %3, not %4")
                                    .arg(QLatin1String(c.name), QLatin1String(holder->metaObject()->className()))
                                    .arg(scroller->property("contentY").toReal())
                                    .arg(c.to)));
        }
    }
    // With Shift the arrows select in the text and leave the page where it is.
    scroller->setProperty("contentY", 0);
    text->forceActiveFocus();
    // Down without Shift moves the page from 0 to 40, as the first case shows, so staying at 0
    // sets the selection apart from scrolling.
    pressKey(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(scroller->property("contentY").toReal(), 0.0);
    legal->forceActiveFocus();
    // Escape still leaves.
    pressEscape();
    QTRY_VERIFY(!visibleItem("legalDocumentPage"));
}

void TestWalkUpdate::legalWebVersionWithoutBrowserShowsTheAddress()
{
    m_site->reply("GET", "/corvantix-apps/api/legal/privacy/", 200, longDocument());
    SETUP_STEP(startUnlocked());
    QQuickItem *settings = openSettings();
    QVERIFY(settings);
    press(visibleItem("privacyPolicyRow", settings));
    QQuickItem *legal = nullptr;
    QTRY_VERIFY((legal = visibleItem("legalDocumentPage")));
    QQuickItem *web = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((web = visibleItem("openWebVersionButton", legal)), 10'000);
    // Absent before the press, so its later appearance is the result of the button.
    QVERIFY(!visibleItem("webAddressBox", legal));
    press(web);
    QQuickItem *box = nullptr;
    QTRY_VERIFY((box = visibleItem("webAddressBox", legal)));
    QCOMPARE(textOf("addressNote", box),
             QStringLiteral("No browser could be opened. Open this address in a browser to read the document:"));
    // The expected address is the readable page, not the API path that supplied the text.
    copiesTheAddress(box, m_site->baseUrl() + QStringLiteral("corvantix-apps/legal/privacy-policy/"));
}

void TestWalkUpdate::manualDownloadWithoutBrowserShowsTheAddress()
{
    // No update answer is set here, so the expected address is a fixed one and not built from
    // baseUrl().
    SETUP_STEP(startUnlocked());
    QQuickItem *settings = openSettings();
    QVERIFY(settings);
    QVERIFY(!visibleItem("downloadPageBox", settings));
    press(visibleItem("manualDownloadRow", settings));
    QQuickItem *box = nullptr;
    // Looked up inside the settings page: the address appears there, without a move to another
    // page.
    QTRY_VERIFY((box = visibleItem("downloadPageBox", settings)));
    // The downloads page the service's last answer names.
    copiesTheAddress(box, QStringLiteral("https://corvantix.example/corvantix-apps/downloads/"));
}

QTEST_MAIN(TestWalkUpdate)
#include "tst_walkupdate.moc"
