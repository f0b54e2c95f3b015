// The notification screens against the fake account service: day headers, what a
// card shows, mark-all-read, the clear dialog's choices on the wire, the error
// state, the detail page, and the views drawn from their controllers.

#include "screens/notifications/clearnotificationsrequest.h"
#include "screens/notifications/notificationdetailcontroller.h"
#include "screens/notifications/notificationformat.h"
#include "screens/notifications/notificationscontroller.h"
#include "support/cloudsession.h"
#include "support/flowwait.h"
#include "support/viewprobe.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Written as the owner of the entries that add() makes.
const QString alice = QString::fromLatin1(CloudAccount::user);
// Kept in 64 bits because the ages built from it get large: 40 days are 3,456,000,000 ms, more
// than a 32-bit int can hold.
constexpr qint64 hourMs = 60LL * 60 * 1000;
constexpr qint64 dayMs = 24 * hourMs;
// The fixture's clock: 2024-06-10 06:13:20 UTC.
constexpr qint64 nowMs = 1'718'000'000'000;

// The strings passed in end in "Z", so they are read as UTC whatever the machine's time zone.
QDateTime at(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODate);
}

// A signed-in user's feed on the fake service, filled by the tests.
struct NotificationsFixture : CloudUiFixture
{
    // One entry of alice's feed, `ageMs` before the clock.
    void add(const QString &id, const QString &type, bool read, qint64 ageMs, const QString &preview = u"Preview"_s,
             const QString &message = u"Message"_s, const QString &details = {})
    {
        // The title is derived from the id, so a test can tell from "Title 2" which entry a card
        // shows. The three texts are separate parameters because the card and the detail page
        // choose between them.
        FakeAccountService::Notification n;
        n.id = id;
        n.username = alice;
        n.type = type;
        n.title = u"Title "_s + id;
        n.message = message;
        n.details = details;
        n.preview = preview;
        n.read = read;
        // A larger age means an older entry: one hour before 06:13:20 is 05:13:20.
        n.createdAtMs = nowMs - ageMs;
        service.addNotification(n);
    }

    // The list once its first load has ended.
    std::unique_ptr<NotificationsController> open()
    {
        // Nothing here asks for a load, because the controller starts one when it is made. Entries
        // and faults meant for that first load must therefore be set up before open() is called.
        auto page = std::make_unique<NotificationsController>(ctx, cloud->notifications);
        // Spins the event loop for up to five seconds. After a timeout the page is still returned
        // with a warning, and the test fails at its own checks.
        if (!QTest::qWaitFor([&page] { return !page->loading(); }, 5000))
            qWarning("notifications still loading");
        return page;
    }

    // Paths are given without the "/api/" prefix, which is added here and in lastBody().
    [[nodiscard]] int posts(const char *apiPath) const
    {
        return service.count(u"POST"_s, u"/api/"_s + QLatin1String(apiPath));
    }
    // Counts since the service was started, the first load of open() included. Tests note the
    // number beforehand and compare the difference.
    [[nodiscard]] int listLoads() const { return service.count(u"GET"_s, u"/api/notifications/"_s); }

    // The JSON body of the last request to `apiPath`.
    [[nodiscard]] nlohmann::json lastBody(const char *apiPath) const
    {
        // Requests are searched from the newest back. Just the path is compared, not the method.
        const QString path = u"/api/"_s + QLatin1String(apiPath);
        const auto received = service.received();
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (it->path == path)
                return nlohmann::json::parse(it->body.toStdString());
        }
        // Without a match the result is a JSON null, on which value() throws. Callers should first
        // check that a request was sent.
        return {};
    }
};

// One value of every row.
QStringList column(const QVariantList &rows, const char *key)
{
    // Values become text, so booleans read "true" and "false", and a missing key gives an empty
    // string instead of a shorter list.
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(QLatin1String(key)).toString());
    return out;
}

} // namespace

// Qt Test calls the slots in order, and one with a "_data" partner once per row. Tests that need a
// service make their own fixture, so no feed, fault or message carries over from one test or row
// to the next.
class TestNotifications final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dayHeaders_data();
    void dayHeaders();
    void cardsShowTheFeed();
    void headerButtonsFollowTheItems_data();
    void headerButtonsFollowTheItems();
    void markAllRead_data();
    void markAllRead();
    void clearSendsTheChoices_data();
    void clearSendsTheChoices();
    void signedOutShowsTheServiceTextAndRetry();
    void openingAnEntryPushesItsDetailAndReloads();
    void openedEntryCountsAsRead();
    void detailShowsTheFreshCopy_data();
    void detailShowsTheFreshCopy();
    void listPageDrawsAndGoesBack();
    void clearDialogAnswersItsChoices();
    void detailPageShowsTheError();
};

// Dates are judged against the fixture's clock, 10 June 2024, so the rows do not depend on the day
// the tests run.
void TestNotifications::dayHeaders_data()
{
    QTest::addColumn<QStringList>("created");   // UTC, in the feed's order
    QTest::addColumn<QStringList>("headers");   // per row, "" without a header

    QTest::newRow("today, yesterday, last week")
        << QStringList{"2024-06-10T05:00:00Z", "2024-06-09T23:30:00Z", "2024-06-03T12:00:00Z"}
        << QStringList{"Today", "Yesterday", "2024-06-03"};
    QTest::newRow("one day twice: one header")
        << QStringList{"2024-06-10T05:00:00Z", "2024-06-10T01:00:00Z"} << QStringList{"Today", ""};
    // A header depends on the row just before it, not on whether the day appeared earlier. The
    // feed is not regrouped, so "Today" comes back after the entry of 8 June.
    QTest::newRow("one day split by another: two headers")
        << QStringList{"2024-06-10T05:00:00Z", "2024-06-08T10:00:00Z", "2024-06-10T01:00:00Z"}
        << QStringList{"Today", "2024-06-08", "Today"};
    // The calendar day decides, not the hours passed: 23:59:59 is little more than six hours
    // before the clock and is still "Yesterday".
    QTest::newRow("midnight divides today from yesterday")
        << QStringList{"2024-06-10T00:00:00Z", "2024-06-09T23:59:59Z", "2024-06-09T00:00:00Z",
                       "2024-06-08T23:59:59Z"}
        << QStringList{"Today", "Yesterday", "", "2024-06-08"};
}

// Calls the formatter directly with a fixed time, so neither a service nor a controller is
// involved. Only the creation time is set, as the header needs nothing else.
void TestNotifications::dayHeaders()
{
    QFETCH(QStringList, created);
    QFETCH(QStringList, headers);

    QList<AppNotificationItem> items;
    for (const QString &iso : created) {
        AppNotificationItem item;
        item.createdAt = at(iso);
        items.append(item);
    }
    // The list must match row by row, with an empty text where no header is due, so both a missing
    // and a surplus header are caught.
    QCOMPARE(column(NotificationFormat::rows(items, QDateTime::fromMSecsSinceEpoch(nowMs)), "dayHeader"), headers);
}

// Follows entries from the service through the controller to the values that a card is drawn from.
void TestNotifications::cardsShowTheFeed()
{
    NotificationsFixture f;
    f.signIn();
    f.add(u"1"_s, u"sign_in"_s, false, hourMs, u"New sign-in on Desk"_s);
    // The empty preview makes the card fall back to the message, as the "body" check below shows.
    f.add(u"2"_s, u"account_added"_s, true, dayMs, u""_s, u"GitHub was added."_s);
    // A type the app has no icon for must still give a usable card, with the bell as its icon.
    f.add(u"3"_s, u"something_new"_s, true, 7 * dayMs);
    auto page = f.open();

    const QVariantList rows = page->items();
    QCOMPARE(column(rows, "id"), (QStringList{"1", "2", "3"}));
    QCOMPARE(column(rows, "dayHeader"), (QStringList{"Today", "Yesterday", "2024-06-03"}));
    // The ages are one hour, one day and seven days, so the first time is 05:13 and the other two
    // keep the clock's 06:13.
    QCOMPARE(column(rows, "time"), (QStringList{"05:13", "06:13", "06:13"}));
    QCOMPARE(column(rows, "body"), (QStringList{"New sign-in on Desk", "GitHub was added.", "Preview"}));
    QCOMPARE(column(rows, "unread"), (QStringList{"true", "false", "false"}));
    QCOMPARE(column(rows, "icon"), (QStringList{"login", "add-circle", "bell"}));
    QCOMPARE(column(rows, "title"), (QStringList{"Title 1", "Title 2", "Title 3"}));
    QCOMPARE(page->unreadCount(), 1);
}

// Clearing needs any item at all, while marking needs an unread one. A mix with one unread entry
// is therefore enough to show both buttons.
void TestNotifications::headerButtonsFollowTheItems_data()
{
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("clearShown");
    QTest::addColumn<bool>("markShown");
    QTest::newRow("no items: neither") << 0 << 0 << false << false;
    QTest::newRow("all read: clear only") << 2 << 0 << true << false;
    QTest::newRow("one unread: both") << 1 << 1 << true << true;
}

void TestNotifications::headerButtonsFollowTheItems()
{
    QFETCH(int, read);
    QFETCH(int, unread);
    QFETCH(bool, clearShown);
    QFETCH(bool, markShown);

    NotificationsFixture f;
    f.signIn();
    // The first `read` entries are marked read and the others unread. With 1 and 1, entry 10 is
    // read and entry 11 is not.
    for (int i = 0; i < read + unread; ++i)
        f.add(QString::number(10 + i), u"sign_in"_s, i < read, i * hourMs);
    auto page = f.open();

    QCOMPARE(page->showClearButton(), clearShown);
    QCOMPARE(page->showMarkAllRead(), markShown);
    // An empty list is not an error, which matters for the row without items.
    QCOMPARE(page->showError(), false);
}

// "posts" is the number of requests expected, and an empty message means that nothing may be
// shown. After a failure the entries are still unread, so the button has to stay.
void TestNotifications::markAllRead_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("serviceFails");
    QTest::addColumn<int>("posts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("markShownAfter");

    QTest::newRow("one") << 1 << false << 1 << "Marked 1 notification as read." << false;
    QTest::newRow("three") << 3 << false << 1 << "Marked 3 notifications as read." << false;
    QTest::newRow("service fails: its shaped error")
        << 2 << true << 1 << "Server error while processing the request. Please try again." << true;
    // The flow has to stop before sending, since there is nothing to change.
    QTest::newRow("nothing unread sends nothing") << 0 << false << 0 << "" << false;
}

void TestNotifications::markAllRead()
{
    QFETCH(int, unread);
    QFETCH(bool, serviceFails);
    QFETCH(int, posts);
    QFETCH(QString, message);
    QFETCH(bool, markShownAfter);

    NotificationsFixture f;
    f.signIn();
    // One read entry is present in each row, so the list is not empty even where nothing is
    // unread.
    f.add(u"1"_s, u"sign_in"_s, true, 2 * hourMs);
    for (int i = 0; i < unread; ++i)
        f.add(QString::number(10 + i), u"sign_in"_s, false, i * hourMs);
    // Just the marking request fails. The list still loads, so the page opens as usual.
    if (serviceFails)
        f.service.fail("POST", "notifications/mark-all-read/", FakeAccountService::Fault::status_(500));
    auto page = f.open();
    // Taken after open(), so the first load does not count as the reload checked below.
    const int loads = f.listLoads();

    // The checks below read the final state, so the flow has to end first.
    WAIT_FOR_FLOW(page->_markAllRead());

    QCOMPARE(f.posts("notifications/mark-all-read/"), posts);
    QCOMPARE(f.messenger.lastText(), message);
    // Where no message is expected the list of shown ones may be empty, and last() must not be
    // called on an empty list.
    if (!message.isEmpty()) {
        QCOMPARE(f.messenger.shown.last().kind, serviceFails ? Message::Kind::Error : Message::Kind::Success);
        QCOMPARE(f.messenger.shown.last().durationMs, 4000);
    }
    // After a success the page fetches the list again, so the count rises by one. After a failure,
    // or when nothing was sent, it stays as it was.
    QCOMPARE(f.listLoads(), loads + (posts == 1 && !serviceFails ? 1 : 0));   // reloaded after a success
    // The busy flag has to drop after a failure too, or the page would seem to be working for
    // ever.
    QCOMPARE(page->marking(), false);
    QCOMPARE(page->showMarkAllRead(), markShownAfter);
}

// "answer" is what the dialog returns, and the columns after it are what should reach the service
// and the screen.
void TestNotifications::clearSendsTheChoices_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("keepUnread");
    QTest::addColumn<int>("olderThanDays");   // -1: the key is absent
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("itemsAfter");

    // Builds the kind of map the dialog answers with. The age is text, "all" or a number of days,
    // and has to be turned into a number before it is sent.
    const auto choice = [](const char *type, const char *age, bool keepUnread) {
        return QVariant(QVariantMap{{"type", type}, {"age", age}, {"keepUnread", keepUnread}});
    };
    // The feed: sign-ins read and unread 40 days old, a read one a day old, an unread addition today.
    QTest::newRow("sign-ins older than 30 days, unread too")
        << choice("sign_in", "30", false) << "sign_in" << false << 30 << "Cleared 2 notifications." << 2;
    // Entries 1 and 2 are old enough, but 2 is unread and kept. One is cleared, and three of the
    // four remain.
    QTest::newRow("read sign-ins older than 7 days")
        << choice("sign_in", "7", true) << "sign_in" << true << 7 << "Cleared 1 notification." << 3;
    // The read entries 1 and 3 go whatever their age, and the unread 2 and 4 stay.
    QTest::newRow("any type, any age sends no age")
        << choice("all", "all", true) << "all" << true << -1 << "Cleared 2 notifications." << 2;
    // The cancel button answers false, while closing by a tap outside gives an empty value. Both
    // have to count as no choice.
    QTest::newRow("cancel sends nothing") << QVariant(false) << "" << false << -1 << "" << 4;
    QTest::newRow("a tap outside sends nothing") << QVariant() << "" << false << -1 << "" << 4;
}

void TestNotifications::clearSendsTheChoices()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, type);
    QFETCH(bool, keepUnread);
    QFETCH(int, olderThanDays);
    QFETCH(QString, message);
    QFETCH(int, itemsAfter);

    NotificationsFixture f;
    f.signIn();
    f.add(u"1"_s, u"sign_in"_s, true, 40 * dayMs);
    f.add(u"2"_s, u"sign_in"_s, false, 40 * dayMs);
    f.add(u"3"_s, u"sign_in"_s, true, dayMs);
    f.add(u"4"_s, u"account_added"_s, false, hourMs);
    auto page = f.open();

    // The answer must be queued before the flow starts, because the scripted dialog takes it as
    // soon as it is asked.
    f.dialogs.answers.enqueue(answer);
    WAIT_FOR_FLOW(page->_showClearNotificationsDialog());

    // Checked for cancelled rows too: the dialog has to be opened once before there is anything to
    // cancel.
    QCOMPARE(f.dialogs.requests.size(), 1);
    const ScriptedDialogHost::Request &request = f.dialogs.requests.first();
    QCOMPARE(request.kind, Ui::DialogKind::ClearNotifications);
    QCOMPARE(request.args.value("title").toString(), u"Clear notifications"_s);
    const QVariantList types = request.args.value("types").toList();
    // Both the values and their order are fixed, with "all" first. clearDialogAnswersItsChoices
    // picks entries by position, so a reordered list affects it as well.
    QCOMPARE(column(types, "value"),
             (QStringList{"all", "sign_in", "password_changed", "recovery_code_used", "recovery_codes_generated",
                          "account_added", "app_pin_changed", "app_review_reply", "active_devices_daily"}));
    QCOMPARE(column(types, "text").first(), u"All types"_s);
    QCOMPARE(column(request.args.value("ages").toList(), "text"),
             (QStringList{"Any age", "Older than 7 days", "Older than 30 days", "Older than 90 days"}));
    // Unread entries are kept unless the user decides otherwise, so accepting the dialog unchanged
    // does not remove them.
    QCOMPARE(request.args.value("keepUnread").toBool(), true);

    // An empty message marks the rows in which nothing may be sent.
    QCOMPARE(f.posts("notifications/clear/"), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        const nlohmann::json body = f.lastBody("notifications/clear/");
        QCOMPARE(QString::fromStdString(body.value("notification_type", "")), type);
        // The fallback is the opposite of the expected value, so a missing key fails the check
        // instead of passing by chance.
        QCOMPARE(body.value("keep_unread", !keepUnread), keepUnread);
        // "Any age" has to leave the key out, not send a zero or -1.
        QCOMPARE(body.contains("older_than_days"), olderThanDays >= 0);
        if (olderThanDays >= 0)
            QCOMPARE(body.value("older_than_days", 0), olderThanDays);
        QCOMPARE(f.messenger.lastText(), message);
        QCOMPARE(f.messenger.shown.last().kind, Message::Kind::Success);
        QCOMPARE(f.messenger.shown.last().durationMs, 4000);
    } else {
        QVERIFY(f.messenger.shown.isEmpty());
    }
    QCOMPARE(page->clearing(), false);
    // Shows that the page's own list matches the service after clearing: with two of four entries
    // cleared, two are left.
    QCOMPARE(page->items().size(), itemsAfter);
}

// Being signed out has to show a way forward, not just an empty list, and the same page must
// recover once there is a session.
void TestNotifications::signedOutShowsTheServiceTextAndRetry()
{
    NotificationsFixture f;   // no session stored
    auto page = f.open();
    QVERIFY(page->showError());
    QCOMPARE(page->errorText(), u"You need to be signed in to view notifications."_s);
    QCOMPARE(page->retryText(), u"Pull down to try again."_s);
    // With no items loaded there is nothing to clear or mark, so the error stands without these
    // buttons.
    QVERIFY(!page->showClearButton());
    QVERIFY(!page->showMarkAllRead());

    f.signIn();
    f.add(u"1"_s, u"sign_in"_s, false, hourMs);
    // Signing in does not by itself fill this page, so a reload is asked for, as pulling down
    // would do. It ends later, hence the repeated check that follows.
    page->reload();
    QTRY_VERIFY(page->hasItems());
    // A successful load must also remove the earlier error, or it would stay beside the items.
    QVERIFY(!page->showError());
}

void TestNotifications::openingAnEntryPushesItsDetailAndReloads()
{
    NotificationsFixture f;
    f.signIn();
    f.add(u"7"_s, u"sign_in"_s, false, hourMs);
    auto page = f.open();
    const int loads = f.listLoads();

    WAIT_FOR_FLOW(page->_openNotification(page->itemList().first()));

    QCOMPARE(f.navigator.pages.size(), 1);
    QCOMPARE(f.navigator.pages.first().route, Ui::Route::NotificationDetail);
    // The cast gives null for a controller of another type, so it is verified before its item is
    // read.
    auto *detail = qobject_cast<NotificationDetailController *>(f.navigator.pages.first().controller.get());
    QVERIFY(detail);
    QCOMPARE(detail->item().id, u"7"_s);
    QCOMPARE(f.listLoads(), loads + 1);   // the closed detail page reloads the list
}

void TestNotifications::openedEntryCountsAsRead()
{
    // Opening an entry reads it on the service: the list's unread count (and so
    // the home screen's bell) drops once the detail has loaded.
    NotificationsFixture f;
    f.signIn();
    f.add(u"7"_s, u"sign_in"_s, false, hourMs);
    f.add(u"8"_s, u"sign_in"_s, false, 2 * hourMs);
    auto page = f.open();
    QCOMPARE(page->unreadCount(), 2);

    // The detail controller fetches its entry when it is made, and that request is what marks the
    // entry as read on the service.
    NotificationDetailController detail(f.ctx, f.cloud->notifications, page->itemList().first());
    QTRY_VERIFY(!detail.loading());
    QVERIFY(detail.errorText().isEmpty());
    QVERIFY(detail.item().isRead);

    // The list holds its own copies of the entries, so it has to load again before the change
    // shows.
    WAIT_FOR_FLOW(page->_loadNotifications());
    QCOMPARE(page->unreadCount(), 1);
    // The second entry must stay unread: opening one entry may not mark its neighbours.
    QVERIFY(page->itemList().first().isRead);
    QVERIFY(!page->itemList().last().isRead);
}

// The page first shows the entry that was tapped, then the answer from the service. The texts of
// the two differ in these rows, so each check reveals its source.
void TestNotifications::detailShowsTheFreshCopy_data()
{
    QTest::addColumn<QString>("details");
    QTest::addColumn<bool>("serviceFails");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("the fresh copy replaces the tapped one")
        << "Signed in from Desk at 05:13." << false << "Title 5" << "Signed in from Desk at 05:13." << "";
    // The fallback is the message of the fresh copy, not that of the tapped entry.
    QTest::newRow("empty details show the message") << "" << false << "Title 5" << "Fresh message" << "";
    // The details in this row would appear only if the failed answer were used all the same.
    QTest::newRow("a failed fetch keeps the tapped one")
        << "Never shown" << true << "Tapped title" << "Tapped message"
        << "Server error while processing the request. Please try again.";
}

void TestNotifications::detailShowsTheFreshCopy()
{
    QFETCH(QString, details);
    QFETCH(bool, serviceFails);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, error);

    NotificationsFixture f;
    f.signIn();
    f.add(u"5"_s, u"sign_in"_s, false, hourMs, u"Preview"_s, u"Fresh message"_s, details);
    // The fault covers this one entry's path, so the id in it must match the entry added above.
    if (serviceFails)
        f.service.fail("GET", "notifications/5/", FakeAccountService::Fault::status_(500));
    AppNotificationItem tapped;
    // The id links this copy to the one on the service. The other texts differ on purpose.
    tapped.id = u"5"_s;
    tapped.title = u"Tapped title"_s;
    tapped.message = u"Tapped message"_s;
    tapped.createdAt = QDateTime::fromMSecsSinceEpoch(nowMs - hourMs);

    NotificationDetailController detail(f.ctx, f.cloud->notifications, tapped);
    QCOMPARE(detail.itemTitle(), u"Tapped title"_s);   // at once, before the answer
    // No event loop has run since the controller was made, so the request cannot have ended yet. A
    // wait before these lines would defeat both checks.
    QVERIFY(detail.loading());
    QTRY_VERIFY(!detail.loading());

    QCOMPARE(detail.itemTitle(), title);
    QCOMPARE(detail.body(), body);
    QCOMPARE(detail.errorText(), error);
    // Both copies are one hour old, so the time is 05:13 whether the fetch works or not.
    QCOMPARE(detail.createdText(), u"2024-06-10 05:13"_s);
}

// Draws the real QML page from its controller and works its buttons, which checks the names and
// bindings that the controller tests cannot reach.
void TestNotifications::listPageDrawsAndGoesBack()
{
    NotificationsFixture f;
    f.signIn();
    f.add(u"1"_s, u"sign_in"_s, false, hourMs, u""_s, u"Only the message"_s);
    f.add(u"2"_s, u"sign_in"_s, true, 2 * hourMs);
    f.add(u"3"_s, u"sign_in"_s, true, 2 * dayMs);
    auto page = f.open();

    ViewProbe probe(f.theme);
    QQuickItem *root = probe.load(u"screens/notifications/NotificationsPage.qml"_s,
                                  {{u"controller"_s, QVariant::fromValue(page.get())}});
    QVERIFY(root);
    QCOMPARE(root->objectName(), u"notificationsPage"_s);
    // The list may create its cards after the page has loaded, so the count is repeated until it
    // fits or time runs out.
    QTRY_COMPARE(ViewProbe::itemsNamed(root, u"notificationCard"_s).size(), 3);
    // Hidden items are skipped, because a card without a day header may still hold the invisible
    // text. Sorting makes the result independent of the order in which the items are found.
    const auto texts = [root](const QString &name) {
        QStringList out;
        for (QQuickItem *item : ViewProbe::itemsNamed(root, name)) {
            if (item->isVisible())
                out.append(item->property("text").toString());
        }
        out.sort();
        return out;
    };
    // Two of the three entries are from today and share a header. Digits sort before letters, so
    // the date comes first.
    QCOMPARE(texts(u"dayHeader"_s), (QStringList{"2024-06-08", "Today"}));
    QCOMPARE(texts(u"notificationBody"_s), (QStringList{"Only the message", "Preview", "Preview"}));
    QVERIFY(ViewProbe::itemNamed(root, u"markAllReadButton"_s)->isVisible());
    QVERIFY(ViewProbe::itemNamed(root, u"clearButton"_s)->isVisible());

    // Activates the button without pointer events, so its place on the screen does not matter.
    // invokeMethod returns false if the item has no such method.
    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(root, u"markAllReadButton"_s), "activate"));
    QTRY_COMPARE(f.messenger.lastText(), u"Marked 1 notification as read."_s);
    // The button hides only after the reload, which may end later than the message appears.
    QTRY_VERIFY(!ViewProbe::itemNamed(root, u"markAllReadButton"_s)->isVisible());

    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(root, u"backButton"_s), "activate"));
    QCOMPARE(f.navigator.pops, 1);
    // Escape has to go back just like the button. The navigator merely counts, so the page is
    // still there to take the second request.
    QTest::keyClick(&probe.view, Qt::Key_Escape);
    QCOMPARE(f.navigator.pops, 2);
}

// Checks that the QML dialog and ClearChoice agree on the form of an answer. No service is needed,
// as the dialog just reports what was chosen.
void TestNotifications::clearDialogAnswersItsChoices()
{
    UiFixture f;
    ViewProbe probe(f.theme);
    // Taken from the request type itself, so the dialog is tested with the lists that this type
    // supplies.
    const QVariantMap args = ClearNotificationsRequest{}.toArgs();
    QQuickItem *dialog = probe.load(u"screens/notifications/ClearNotificationsDialog.qml"_s, {{u"args"_s, args}});
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), u"clearNotificationsDialog"_s);
    QCOMPARE(dialog->property("dismissible").toBool(), true);
    // The signal is declared in QML and has no C++ member to point to, so it is named by its
    // signature. The spy must exist before a button is activated, or the answer is missed.
    QSignalSpy answers(dialog, SIGNAL(finished(QVariant)));

    QQuickItem *typeBox = ViewProbe::itemNamed(dialog, u"typeComboBox"_s);
    QQuickItem *ageBox = ViewProbe::itemNamed(dialog, u"ageComboBox"_s);
    QQuickItem *keepUnread = ViewProbe::itemNamed(dialog, u"keepUnreadCheckBox"_s);
    QCOMPARE(typeBox->property("currentText").toString(), u"All types"_s);
    QCOMPARE(ageBox->property("currentText").toString(), u"Any age"_s);
    QCOMPARE(keepUnread->property("checked").toBool(), true);
    // Positions count from 0: type 1 is "sign_in" and age 2 is "Older than 30 days". The answer
    // below must carry the values behind these texts.
    typeBox->setProperty("currentIndex", 1);
    ageBox->setProperty("currentIndex", 2);
    keepUnread->setProperty("checked", false);
    QCOMPARE(typeBox->property("currentText").toString(), u"Sign-ins"_s);

    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(dialog, u"clearButton"_s), "activate"));
    QCOMPARE(answers.size(), 1);
    const std::optional<ClearChoice> choice = ClearChoice::fromAnswer(answers.first().first());
    // Has to hold before the members are read, since a cancelled answer gives an empty optional.
    QVERIFY(choice);
    QCOMPARE(choice->type, u"sign_in"_s);
    QCOMPARE(choice->olderThanDays, std::optional<int>(30));
    QCOMPARE(choice->keepUnread, false);

    // Loaded anew because the first dialog has already answered. It needs a spy of its own, as the
    // earlier one watches the old item.
    dialog = probe.load(u"screens/notifications/ClearNotificationsDialog.qml"_s, {{u"args"_s, args}});
    QSignalSpy cancelled(dialog, SIGNAL(finished(QVariant)));
    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(dialog, u"cancelButton"_s), "activate"));
    QCOMPARE(cancelled.size(), 1);
    // A cancelled dialog must be told apart from accepted defaults, which would clear entries.
    QVERIFY(!ClearChoice::fromAnswer(cancelled.first().first()));
}

// Draws the detail page when its fetch fails: the tapped entry has to stay readable with the error
// beside it.
void TestNotifications::detailPageShowsTheError()
{
    NotificationsFixture f;   // signed out: the fetch fails
    AppNotificationItem tapped;
    tapped.id = u"5"_s;
    tapped.title = u"Tapped title"_s;
    tapped.message = u"Tapped message"_s;
    tapped.createdAt = QDateTime::fromMSecsSinceEpoch(nowMs);
    NotificationDetailController detail(f.ctx, f.cloud->notifications, tapped);

    ViewProbe probe(f.theme);
    QQuickItem *root = probe.load(u"screens/notifications/NotificationDetailPage.qml"_s,
                                  {{u"controller"_s, QVariant::fromValue(&detail)}});
    QVERIFY(root);
    QCOMPARE(root->objectName(), u"notificationDetailPage"_s);
    // Title and time come from the tapped entry, so they can be checked without waiting for the
    // service.
    QCOMPARE(ViewProbe::itemNamed(root, u"detailTitle"_s)->property("text").toString(), u"Tapped title"_s);
    QCOMPARE(ViewProbe::itemNamed(root, u"detailCreated"_s)->property("text").toString(), u"2024-06-10 06:13"_s);
    // The error appears once the request has failed, so this check waits. The text after it is
    // read once, when the item is known to be visible.
    QTRY_VERIFY(ViewProbe::itemNamed(root, u"detailError"_s)->isVisible());
    QCOMPARE(ViewProbe::itemNamed(root, u"detailError"_s)->property("text").toString(),
             u"You need to be signed in to view notifications."_s);
    // The tapped entry has no details, so its message is shown, and the failure must not blank it.
    QCOMPARE(ViewProbe::itemNamed(root, u"detailBody"_s)->property("text").toString(), u"Tapped message"_s);

    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(root, u"backButton"_s), "activate"));
    QCOMPARE(f.navigator.pops, 1);
}

// Qt Quick items and key events need a GUI application, so the variant without one will not do
// here.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
