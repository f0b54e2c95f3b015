/*
 * Drives the rating form of the settings screen, and the QML dialogs drawn for it, against a fake
 * web site. It checks the texts shown, the requests sent and the review the site ends up with.
 * Each test builds its own fixture, makes a form from it with or without an existing review, and
 * runs the submit or delete flow to its end before checking results. Dialog answers, canned
 * replies and signal spies must be in place before the flow that uses them starts.
 */
#include "fakes/fakewebsite.h"
#include "screens/settings/settingsrating.h"
#include "providers/themeprovider.h"
#include "support/memorypreferencestore.h"
#include "support/messagebar.h"
#include "support/flowwait.h"
#include "support/scriptedui.h"
#include "web/appratingservice.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The form, the reviews put on the site beforehand and the lookups after a flow share this key;
// with a different one, a lookup would miss the review the form wrote.
const QString key = u"reviewer-1"_s;

// The rating dialog's form over the fake web site, with recording UI seams.
struct Fixture
{
    // Declared before the service so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<FakeWebsite> site = std::make_unique<FakeWebsite>();
    ScriptedDialogHost dialogs;
    RecordingMessenger messenger;
    RecordingUrlLauncher urls;
    RecordingClipboard clipboard;
    std::unique_ptr<AppRatingService> service;

    // The environment variable is process-wide and every fixture has a new site, so it is set
    // again here, before the service is built. Built first, the service could pick up the address
    // of an earlier fixture's site.
    Fixture()
    {
        qputenv("CORVANTIX_SITE_BASE", site->baseUrl().toUtf8());
        service = std::make_unique<AppRatingService>();
    }

    // Without an existing review the form starts in form mode; with one it starts as a read-only
    // view. The form works on the fixture's own service and recorders, so a test must declare the
    // fixture first and let the form go before it.
    std::unique_ptr<SettingsRatingForm> form(std::optional<AppRating> existing = {},
                                             std::optional<AppRatingSummary> summary = {})
    {
        SettingsRatingStart start;
        start.reviewerKey = key;
        start.platform = u"windows"_s;
        start.existing = std::move(existing);
        start.summary = summary;
        start.knownName = u"Ada"_s;
        start.appVersion = u"1.6.13"_s;
        start.buildNumber = u"28"_s;
        start.deviceLabel = u"Work laptop"_s;
        start.accountUserId = u"42"_s;
        return std::make_unique<SettingsRatingForm>(*service, messenger, urls, dialogs, std::move(start), &clipboard);
    }
};

// Text that is not a JSON object gives a rating read from an empty object, not a parse error.
AppRating rating(const QByteArray &json)
{
    return AppRating::fromJson(QJsonDocument::fromJson(json).object());
}

// With no review on the site this is an empty object, whose fields read as 0 and empty strings.
// Checks against non-empty values therefore also prove that a review was stored.
QJsonObject stored(const FakeWebsite &site)
{
    return QJsonDocument::fromJson(site.storedRating(key, u"windows"_s)).object();
}

} // namespace

// The rating dialog: first rating, the read-only view and edit, delete, failures.
class TestSettingsRating final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared. A slot ending in _data is not a test itself:
    // it supplies the rows for the slot of the same name, which runs once for each row.
    void firstRatingSubmits();
    void incompleteReviewIsRefused_data();
    void incompleteReviewIsRefused();
    void dialogDrawsTheStartingChoice_data();
    void dialogDrawsTheStartingChoice();
    void existingReviewEditsAndSaves();
    void starsAfterEdit_data();
    void starsAfterEdit();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void failuresKeepTheDialogOpen();
    void viewRatingsOpensThePage();
};

void TestSettingsRating::firstRatingSubmits()
{
    Fixture fx;
    const auto form = fx.form({}, AppRatingSummary{4.25, 1});
    QVERIFY(form->formMode());
    QCOMPARE(form->primaryLabel(), u"Submit"_s);
    QCOMPARE(form->displayName(), u"Ada"_s);
    QCOMPARE(form->stars(), 0);
    QCOMPARE(form->closeLabel(), u"Cancel"_s);
    // 4.25 is exact in binary, so one decimal is a true tie: the line must show 4.3, where
    // rounding half to even would give 4.2. A count of 1 takes the singular "review".
    QCOMPARE(form->summaryLine(), u"Windows (EXE) average: 4.3 / 5 from 1 review"_s);

    form->setStars(4);
    form->setComment(u"  Quick and clear  "_s);
    QSignalSpy closed(form.get(), &SettingsRatingForm::closeRequested);
    WAIT_FOR_FLOW(form->submitFlow());

    QCOMPARE(closed.size(), 1);
    QCOMPARE(fx.messenger.lastText(), u"Thanks for the review!"_s);
    QCOMPARE(fx.messenger.shown.last().kind, Message::Kind::Success);
    QCOMPARE(fx.messenger.shown.last().durationMs, 4000);
    const QJsonObject review = stored(*fx.site);
    QCOMPARE(review.value(u"stars"_s).toInt(), 4);
    // The spaces typed around the comment are gone from what the site stores.
    QCOMPARE(review.value(u"comment"_s).toString(), u"Quick and clear"_s);
    QCOMPARE(review.value(u"device_label"_s).toString(), u"Work laptop"_s);
}

void TestSettingsRating::incompleteReviewIsRefused_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("suggestion");
    QTest::addColumn<int>("stars");   // 0: no star tapped
    QTest::addColumn<QString>("error");
    // Stars are set here, so the missing text is the only reason to refuse. White space in both
    // fields counts as no text.
    QTest::newRow("only white space") << u"   "_s << u"\n"_s << 4 << u"Add a comment or suggestion before submitting."_s;
    QTest::newRow("no star chosen") << u"Quick and clear"_s << QString() << 0
                                    << u"Choose from 1 to 5 stars before submitting."_s;
    // A suggestion alone is enough text, so the error is about the star and not about a missing
    // comment.
    QTest::newRow("a suggestion, no star") << QString() << u"More themes"_s << 0
                                           << u"Choose from 1 to 5 stars before submitting."_s;
}

void TestSettingsRating::incompleteReviewIsRefused()
{
    QFETCH(QString, comment);
    QFETCH(QString, suggestion);
    QFETCH(int, stars);
    QFETCH(QString, error);
    Fixture fx;
    const auto form = fx.form();
    form->setComment(comment);
    form->setSuggestion(suggestion);
    // For a row with 0 the setter is not called, which leaves the form in its untouched starting
    // state.
    if (stars > 0)
        form->setStars(stars);
    WAIT_FOR_FLOW(form->submitFlow());
    QCOMPARE(form->error(), error);
    QVERIFY(!form->submitting());
    // The refusal happens before any request goes out.
    QCOMPARE(fx.site->received().size(), 0);
    // A star tap clears the problem.
    form->setStars(3);
    QCOMPARE(form->error(), QString());
}

void TestSettingsRating::dialogDrawsTheStartingChoice_data()
{
    QTest::addColumn<QByteArray>("existing");   // empty: a first rating
    QTest::addColumn<int>("filledStars");        // in the form; -1: the read-only view
    QTest::addColumn<QString>("closeLabel");
    QTest::newRow("first rating: no star, Cancel") << QByteArray() << 0 << u"Cancel"_s;
    QTest::newRow("read-only view: Close") << QByteArray(R"({"stars": 4})") << -1 << u"Close"_s;
}

void TestSettingsRating::dialogDrawsTheStartingChoice()
{
    QFETCH(QByteArray, existing);
    QFETCH(int, filledStars);
    QFETCH(QString, closeLabel);
    Fixture fx;
    // The form is declared before the probe and the dialog, so it outlives the QML that holds a
    // plain pointer to it.
    const auto form = existing.isEmpty() ? fx.form() : fx.form(rating(existing));
    MemoryPreferenceStore store;
    ThemeProvider theme(store);
    ViewProbe v(theme);
    const std::unique_ptr<QQuickItem> dialog =
        v.openDialog(u"screens/settings/RateAppDialog.qml"_s, {{u"form"_s, QVariant::fromValue<QObject *>(form.get())}});
    QVERIFY(dialog);
    QCOMPARE(ViewProbe::itemNamed(dialog.get(), u"cancelButton"_s)->property("text").toString(), closeLabel);
    // The row value -1 expects the rating form to be hidden; 0 or more expects it visible with
    // that many filled stars.
    QCOMPARE(ViewProbe::itemNamed(dialog.get(), u"ratingForm"_s)->isVisible(), filledStars >= 0);
    if (filledStars < 0)
        return;
    int filled = 0;
    for (int n = 1; n <= 5; ++n) {
        const QQuickItem *star = ViewProbe::itemNamed(dialog.get(), u"starButton%1"_s.arg(n));
        QVERIFY(star);
        // The comparison adds 1 for a filled star and 0 for any other icon.
        filled += star->property("icon").toString() == u"star-filled"_s;
    }
    QCOMPARE(filled, filledStars);
    // Submit without a choice asks for one and sends nothing.
    form->setComment(u"Calm"_s);
    QVERIFY(QMetaObject::invokeMethod(ViewProbe::itemNamed(dialog.get(), u"primaryRatingButton"_s), "activate"));
    // Polls until the text appears, as the error may reach the dialog only after the event loop
    // has run.
    QTRY_COMPARE(ViewProbe::itemNamed(dialog.get(), u"ratingError"_s)->property("text").toString(),
                 u"Choose from 1 to 5 stars before submitting."_s);
    QCOMPARE(fx.site->received().size(), 0);
}

void TestSettingsRating::existingReviewEditsAndSaves()
{
    Fixture fx;
    fx.site->putRating(key, u"windows"_s, R"({"stars": 2, "comment": "meh"})");
    // The raw string needs its json delimiter because the text contains a closing bracket followed
    // by a quote, which would end a plain R"( string early. The review carries no name, and the
    // known name "Ada" is not used in its place.
    const auto form = fx.form(rating(R"json({"stars": 2, "comment": "meh", "platform_display": "Windows (EXE)"})json"),
                              AppRatingSummary{0, 0});
    QVERIFY(!form->formMode());
    QCOMPARE(form->primaryLabel(), u"Edit"_s);
    QCOMPARE(form->closeLabel(), u"Close"_s);
    QCOMPARE(form->summaryLine(), u"Windows (EXE) average: 0.0 / 5 from 0 reviews"_s);
    // "Anonymous user" is not offered as a name to keep.
    QCOMPARE(form->displayName(), QString());

    form->edit();
    QVERIFY(form->formMode());
    QCOMPARE(form->primaryLabel(), u"Save Edit"_s);
    QCOMPARE(form->closeLabel(), u"Cancel"_s);
    QCOMPARE(form->comment(), u"meh"_s);
    // Only the suggestion changes; the comment was carried over by the edit, so the review passes
    // the check for text and stars.
    form->setSuggestion(u"More themes"_s);
    WAIT_FOR_FLOW(form->submitFlow());
    QCOMPARE(fx.messenger.lastText(), u"Your review was updated."_s);
    QCOMPARE(fx.messenger.shown.last().durationMs, 4000);
    QCOMPARE(stored(*fx.site).value(u"suggestion"_s).toString(), u"More themes"_s);
}

void TestSettingsRating::starsAfterEdit_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("stars");
    // Stars outside 1 to 5 are brought to the nearest end once editing starts: 0 becomes 1 and 9
    // becomes 5. A first rating differs, as it stays at 0 until a star is chosen.
    QTest::newRow("0 stars: 1") << QByteArray(R"({"stars": 0})") << 1;
    QTest::newRow("9 stars: 5") << QByteArray(R"({"stars": 9})") << 5;
    QTest::newRow("3 stars") << QByteArray(R"({"stars": 3})") << 3;
}

void TestSettingsRating::starsAfterEdit()
{
    QFETCH(QByteArray, json);
    QFETCH(int, stars);
    Fixture fx;
    const auto form = fx.form(rating(json));
    form->edit();
    QCOMPARE(form->stars(), stars);
}

void TestSettingsRating::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("stored");
    // True confirms and false cancels; an invalid variant stands for a dialog dismissed without an
    // answer, which must count as a no.
    QTest::addColumn<QVariant>("answer");
    // An empty message marks the rows where nothing may happen: no deletion, no message bar and no
    // closing. The fill is not read in those rows.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("fill");
    QTest::newRow("deleted") << true << QVariant(true) << u"Your review for this platform was deleted."_s
                             << QByteArray("warningFill");
    QTest::newRow("nothing to delete") << false << QVariant(true) << u"No review was found for this platform."_s
                                       << QByteArray("primary");
    QTest::newRow("cancelled") << true << QVariant(false) << QString() << QByteArray();
    QTest::newRow("dismissed") << true << QVariant() << QString() << QByteArray();
}

void TestSettingsRating::deleteAsksFirst()
{
    // This local hides the helper function of the same name, so the test asks the site directly
    // below.
    QFETCH(bool, stored);
    QFETCH(QVariant, answer);
    QFETCH(QString, message);
    QFETCH(QByteArray, fill);
    Fixture fx;
    if (stored)
        fx.site->putRating(key, u"windows"_s, R"({"stars": 4})");
    const auto form = fx.form(rating(R"json({"stars": 4, "platform_display": "Windows (EXE)"})json"));
    // Queued before the flow starts, because the flow asks its question while it runs.
    fx.dialogs.answers.enqueue(answer);
    QSignalSpy closed(form.get(), &SettingsRatingForm::closeRequested);
    WAIT_FOR_FLOW(form->deleteFlow());

    QCOMPARE(fx.dialogs.requests.size(), 1);
    QCOMPARE(fx.dialogs.requests.first().args.value(u"title"_s).toString(), u"Delete review?"_s);
    QCOMPARE(fx.dialogs.requests.first().args.value(u"text"_s).toString(),
             u"This removes only your Windows (EXE) review. Reviews from your other platforms stay intact."_s);
    // The dialog closes after a deletion and also when the site had no review to delete, since
    // both rows carry a message.
    QCOMPARE(closed.size(), message.isEmpty() ? 0 : 1);
    QCOMPARE(fx.messenger.lastText(), message);
    // The site must be empty if the deletion went through or nothing was there at first. For
    // "cancelled" the message is empty and a review was stored, so the expected value is false:
    // the review is still there.
    QCOMPARE(fx.site->storedRating(key, u"windows"_s).isEmpty(), !message.isEmpty() || !stored);
    MemoryPreferenceStore store;
    ThemeProvider theme(store);
    {
        // The question's card has corners of 18 where other confirmations have 20.
        ViewProbe v(theme);
        // Opens the real confirmation dialog with the arguments the form passed, so the look is
        // tested on the actual request.
        const std::unique_ptr<QQuickItem> dialog =
            v.openDialog(u"widgets/ConfirmDialog.qml"_s, fx.dialogs.requests.first().args);
        QVERIFY(dialog);
        QCOMPARE(ViewProbe::itemNamed(dialog.get(), u"dialogCard"_s)->property("radius").toReal(), 18.0);
    }
    if (!message.isEmpty()) {
        QCOMPARE(fx.messenger.shown.last().durationMs, 4000);
        // The helper returns a description of what is wrong, so a failed comparison prints it; an
        // empty string means the bar matched.
        QCOMPARE(drawnBarProblem(theme, fx.messenger.shown.last(), fill.constData(), false), QString());
    }
}

void TestSettingsRating::failuresKeepTheDialogOpen()
{
    Fixture fx;
    fx.site->reply("POST", FakeWebsite::ratingsPath("submit/"), 500, "{}");
    // The status is 200 but the body is an array, not an object; the form must treat that as a
    // failed deletion too.
    fx.site->reply("POST", FakeWebsite::ratingsPath("delete/"), 200, "[]");
    const auto form = fx.form(rating(R"({"stars": 4, "comment": "ok"})"));
    QSignalSpy closed(form.get(), &SettingsRatingForm::closeRequested);

    fx.dialogs.answers.enqueue(true);
    WAIT_FOR_FLOW(form->deleteFlow());
    QCOMPARE(form->error(), u"Could not delete right now. Please try again."_s);
    QVERIFY(!form->deleting());

    // Moving from the read-only view to editing clears the error left by the failed deletion.
    form->edit();
    QCOMPARE(form->error(), QString());
    form->setComment(u"still ok"_s);
    WAIT_FOR_FLOW(form->submitFlow());
    QCOMPARE(form->error(), u"Could not submit right now. Please try again."_s);
    QVERIFY(!form->submitting());
    QCOMPARE(form->comment(), u"still ok"_s);
    // The spy was set up before both flows, so this covers the failed deletion as well as the
    // failed submit.
    QCOMPARE(closed.size(), 0);
    QVERIFY(fx.messenger.shown.isEmpty());
}

void TestSettingsRating::viewRatingsOpensThePage()
{
    Fixture fx;
    const auto form = fx.form();
    form->viewRatings();
    QCOMPARE(fx.urls.opened, QList<QUrl>{QUrl(fx.site->appsBase() + u"rate/"_s)});
    QCOMPARE(form->error(), QString());
    QVERIFY(!form->pageAddress()->shown());
    // From here on the launcher reports failure, so the same call takes the error path and shows
    // the address.
    fx.urls.result = false;
    form->viewRatings();
    QCOMPARE(form->error(), u"Could not open the ratings page."_s);
    // The page's address stays in the dialog to copy.
    QCOMPARE(form->pageAddress()->address(), fx.site->appsBase() + u"rate/"_s);
    form->pageAddress()->copy();
    QCOMPARE(fx.clipboard.texts, QStringList{fx.site->appsBase() + u"rate/"_s});
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestSettingsRating)
#include "tst_settingsrating.moc"
