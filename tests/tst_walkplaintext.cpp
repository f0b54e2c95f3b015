// Names, labels and issuers from files, links and the add page, and every free
// text the account service sends (notifications, device labels, the bio, the
// e-mail address), walked through the real app: each view draws them as typed.
// Markup in them is never laid out and an image they name is never fetched.
#include "support/appwalk.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class TestWalkPlainText final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void untrustedTextIsDrawnAsTyped();

private:
    // Fails for every text item in the window (pages, dialogs, menus, shown or not)
    // that holds the hostile text but may read it as markup; returns how many
    // of those under `view` hold it.
    int hostileTexts(const char *view);
    void addHostileAccount();
    void openMenuEntry(const char *entry, const char *dialog);

    QTcpServer m_probe;   // where the hostile text's image points
    int m_probeConnections = 0;
    QString m_hostile;
};

namespace {

// What a text item's text must contain to count as the hostile one: the markup at
// its start, so shortened or joined texts still count.
const QLatin1String hostileMark("<b>x</b>");

} // namespace

void TestWalkPlainText::init()
{
    startServices();
    m_probeConnections = 0;
    QVERIFY(m_probe.listen(QHostAddress::LocalHost, 0));
    connect(&m_probe, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_probe.nextPendingConnection()) {
            ++m_probeConnections;
            socket->close();
            socket->deleteLater();
        }
    });
    m_hostile = QStringLiteral("<b>x</b><img src=\"http://127.0.0.1:%1/probe.png\">").arg(m_probe.serverPort());
}

void TestWalkPlainText::cleanup()
{
    stopApp();
    m_probe.close();
}

int TestWalkPlainText::hostileTexts(const char *view)
{
    QQuickItem *shown = visibleItem(view);
    int found = 0;
    QList<QQuickItem *> pending{m_view->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending.append(item->childItems());
        // A text field has no format: it never reads markup. Every other text item
        // has one.
        const bool field = item->inherits("QQuickTextInput");
        const QVariant format = item->property("textFormat");
        if ((!field && !format.isValid()) || !item->property("text").toString().contains(hostileMark))
            continue;
        for (QQuickItem *at = item; shown && at; at = at->parentItem()) {
            if (at == shown) {
                ++found;
                break;
            }
        }
        // Text.PlainText and TextEdit.PlainText are both 0; AutoText detects markup.
        if (!field && format.toInt() != 0) {
            QTest::qFail(qPrintable(QStringLiteral("%1: %2 \"%3\" reads its text as markup (format %4)")
                                        .arg(QLatin1String(view), QLatin1String(item->metaObject()->className()),
                                             item->objectName(), QString::number(format.toInt()))),
                         __FILE__, __LINE__);
            return found;
        }
    }
    return found;
}

void TestWalkPlainText::addHostileAccount()
{
    press(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);
    controller->setProperty("service", m_hostile);
    controller->setProperty("issuer", m_hostile);
    controller->setProperty("accountLabel", m_hostile);
    controller->setProperty("secret", QStringLiteral("JBSWY3DPEHPK3PXP"));
    press(visibleItem("addButton", page));
    QTRY_VERIFY(!visibleItem("addAccountPage"));
    QTRY_VERIFY(visibleItem("accountTitle"));
}

void TestWalkPlainText::openMenuEntry(const char *entry, const char *dialog)
{
    auto *menu = visibleItem("homePage")->findChild<QObject *>(QStringLiteral("accountMenu"));
    QVERIFY(menu);
    QQuickItem *title = visibleItem("accountTitle");
    QVERIFY(title);
    QTest::qWait(400);
    QTest::mouseClick(m_view.get(), Qt::RightButton, {},
                      title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    QTRY_VERIFY(menu->property("opened").toBool());
    hostileTexts("accountMenu");
    auto *item = menu->findChild<QQuickItem *>(QLatin1String(entry));
    QVERIFY2(item, entry);
    click(item);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QQuickItem *shown = nullptr;
    QTRY_VERIFY2((shown = visibleItem(dialog)), dialog);
    QVERIFY2(hostileTexts(dialog) > 0 || QTest::currentTestFailed(), dialog);
    pressEscape();
    QTRY_VERIFY(!visibleItem(dialog));
}

void TestWalkPlainText::untrustedTextIsDrawnAsTyped()
{
    // The service's free texts, and the user's address, are the hostile text.
    m_service->fillWithText(QStringLiteral("alice"), m_hostile);
    m_service->updateUser(QStringLiteral("alice"), [this](FakeAccountService::User &u) { u.email = m_hostile; });

    // An account named, issued and labelled with it; the cards.
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addHostileAccount());
    QVERIFY(hostileTexts("accountList") > 0);
    if (QTest::currentTestFailed())
        return;

    // Its menu, the rename and delete dialogs, the QR page.
    SETUP_STEP(openMenuEntry("menuEdit", "textInputDialog"));
    SETUP_STEP(openMenuEntry("menuDelete", "deleteChoiceDialog"));
    click(visibleItem("qrButton"));
    QTRY_VERIFY(visibleItem("showQrPage"));
    QVERIFY(hostileTexts("showQrPage") > 0);
    if (QTest::currentTestFailed())
        return;
    pressEscape();
    QTRY_VERIFY(!visibleItem("showQrPage"));

    // The compact rows.
    click(visibleItem("settingsButton"));
    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    press(visibleItem("compactListRow", settings));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));
    QTRY_VERIFY(visibleItem("accountRing"));
    QVERIFY(hostileTexts("accountList") > 0);
    if (QTest::currentTestFailed())
        return;

    // A file of links with it as issuer and label: the import preview rows.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString path = files.filePath(QStringLiteral("links.txt"));
    {
        const QString name = QString::fromLatin1(QUrl::toPercentEncoding(m_hostile));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("otpauth://totp/%1:%1?secret=JBSWY3DPEHPK3PXS&issuer=%1\n").arg(name).toUtf8());
    }
    click(visibleItem("settingsButton"));
    QTRY_VERIFY((settings = visibleItem("settingsPage")));
    press(visibleItem("importFromAppRow", settings));
    QQuickItem *import = nullptr;
    QTRY_VERIFY((import = visibleItem("importFromAppDialog")));
    SETUP_STEP(chooseInPicker(import, path, QStringLiteral("Import File")));
    QTRY_VERIFY(visibleItem("previewRow", import));
    QVERIFY(hostileTexts("importFromAppDialog") > 0);
    if (QTest::currentTestFailed())
        return;
    pressEscape();
    QTRY_VERIFY(!visibleItem("importFromAppDialog"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("settingsPage"));

    // Signed in: the settings profile card shows the address.
    SETUP_STEP(signInFromSettings());
    settings = visibleItem("settingsPage");
    QVERIFY(settings);
    QTRY_VERIFY(visibleItem("profileTitle", settings)->property("text").toString().contains(hostileMark));
    QVERIFY(hostileTexts("settingsPage") > 0);
    if (QTest::currentTestFailed())
        return;

    // Devices: another device labelled with it.
    press(visibleItem("activeDevicesRow", settings));
    QQuickItem *devices = nullptr;
    QTRY_VERIFY((devices = visibleItem("deviceSessionsPage")));
    QTRY_VERIFY(hostileTexts("deviceSessionsPage") > 0);
    if (QTest::currentTestFailed())
        return;
    pressEscape();
    QTRY_VERIFY(!visibleItem("deviceSessionsPage"));

    // Notifications: the feed and an entry's detail.
    press(visibleItem("notificationsRow", settings));
    QQuickItem *feed = nullptr;
    QTRY_VERIFY((feed = visibleItem("notificationsPage")));
    QTRY_VERIFY(visibleItem("notificationCard", feed));
    QVERIFY(hostileTexts("notificationsPage") > 0);
    if (QTest::currentTestFailed())
        return;
    press(visibleItem("notificationCard", feed));
    QTRY_VERIFY(visibleItem("notificationDetailPage"));
    QTRY_VERIFY(hostileTexts("notificationDetailPage") > 0);
    if (QTest::currentTestFailed())
        return;
    pressEscape();
    QTRY_VERIFY(!visibleItem("notificationDetailPage"));
    pressEscape();
    QTRY_VERIFY(!visibleItem("notificationsPage"));

    // The profile: the bio and the address.
    press(visibleItem("accountRow", settings));
    QQuickItem *profile = nullptr;
    QTRY_VERIFY((profile = visibleItem("profilePage")));
    QTRY_VERIFY(hostileTexts("profilePage") > 1);
    if (QTest::currentTestFailed())
        return;

    // Every view above was drawn; none of them asked for the image.
    QCOMPARE(m_probeConnections, 0);
}

QTEST_MAIN(TestWalkPlainText)
#include "tst_walkplaintext.moc"
