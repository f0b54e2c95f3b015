/*
 * Checks the ratings client by running its requests against a fake web site, and checks the pure
 * text and parsing helpers directly with tables of input and expected output. Service calls are
 * coroutines: run waits for one to finish and caught turns an AppRatingError into a plain Result,
 * so a test can compare success and failure alike. A Fixture starts the site and publishes its
 * address through an environment variable before it builds the service. The site keeps ratings
 * between calls, so the steps of the round trip depend on their order, while the odd-answer rows
 * replace its reply with a canned one.
 */
#include "fakes/fakewebsite.h"
#include "support/flowwait.h"
#include "web/appratingservice.h"
#include "web/appratingtexts.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QTest>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;
using OptText = std::optional<QString>;
using Kind = AppRatingError::Kind;

// Test columns store their cells as QVariant, so these optional types have to be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(std::optional<AppRating>)

namespace {

// A call's result, or the failure it raised.
template<typename T>
struct Result
{
    // A finished call sets either value or error, not both. For a bool result, an unset value
    // therefore differs from an answer of false.
    std::optional<T> value;
    std::optional<Kind> error;
    QString message;
};

// The value or the error the task threw, for tests that check either.
template<typename T>
QCoro::Task<Result<T>> caught(QCoro::Task<T> task)
{
    // The task is taken by value and so lives in this coroutine's frame while it is awaited. Just
    // AppRatingError is turned into data; another exception type still propagates to the caller.
    Result<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const AppRatingError &e) {
        out.error = e.kind();
        out.message = e.message();
    }
    co_return out;
}

template<typename T>
Result<T> run(QCoro::Task<T> task)
{
    return WAIT_FOR_FLOW(caught(std::move(task)));
}

// One service over one fake site.
struct Fixture
{
    // Members are destroyed in reverse order, so the service goes away before the site it talks
    // to. Keep the site declared first.
    std::unique_ptr<FakeWebsite> site = std::make_unique<FakeWebsite>();
    std::unique_ptr<AppRatingService> service;

    Fixture()
    {
        // The variable is set before the service is built, so the address is in place whether it
        // is read at construction or at the first request. It is process-wide, and a later fixture
        // overwrites it.
        qputenv("CORVANTIX_SITE_BASE", site->baseUrl().toUtf8());
        service = std::make_unique<AppRatingService>();
    }
};

AppRatingSubmission submission(const QString &key, int stars, const QString &comment, const QString &suggestion = {})
{
    // Several fields carry stray spaces or a newline on purpose: submissionBodyIsTrimmedAndOrdered
    // expects them gone from the request.
    AppRatingSubmission s;
    s.reviewerKey = key;
    s.platform = u"windows"_s;
    s.displayName = u"  Ada  "_s;
    s.stars = stars;
    s.comment = comment;
    s.suggestion = suggestion;
    s.appVersion = u" 1.6.13 "_s;
    s.buildNumber = u"28"_s;
    s.deviceLabel = u"Work laptop\n"_s;
    s.accountUserId = u"42"_s;
    s.accountEmail = u" ada@example.org"_s;
    s.accountUsername = u"ada"_s;
    return s;
}

AppRating ratingFrom(const QByteArray &json)
{
    // Text that is not a JSON object parses to an empty object, so a typo in a row's JSON would
    // show up as default values, not as a parse error.
    return AppRating::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

// The ratings client against the fake web site, and what the rating dialogs derive
// from the stored identity and the answers.
class TestRatings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reviewerKey_data();
    void reviewerKey();
    void ratingFields_data();
    void ratingFields();
    void summaryFields();
    void formValues_data();
    void formValues();
    void summaryLineAndLabels();
    void contentRequired();
    void submitEditDeleteRoundTrip();
    void submissionBodyIsTrimmedAndOrdered();
    void oddAnswers_data();
    void oddAnswers();
    void transportFailurePassesThrough();
};

void TestRatings::reviewerKey_data()
{
    QTest::addColumn<OptText>("userId");
    QTest::addColumn<OptText>("email");
    QTest::addColumn<OptText>("currentUser");
    QTest::addColumn<OptText>("key");

    // The expected keys are written out in full, so a change in how a key is derived fails here
    // even if it is consistent with itself.
    const OptText none;
    const OptText alice = u"f67305b626b6a384fa1a57b416bd28ffc91f812e8be36f89bd3a5d61532bf6a0"_s;
    const OptText id42 = u"bc921da202e9ed7e55dd0df5a09c50394d94cdfaab976062469754d8972016a2"_s;
    QTest::newRow("user id first") << OptText(u"42"_s) << OptText(u"alice@example.org"_s) << OptText(u"bob"_s) << id42;
    QTest::newRow("e-mail when no user id") << none << OptText(u"alice@example.org"_s) << OptText(u"bob"_s) << alice;
    // Spaces, newline and capitals must not matter: this row expects the same key as the clean
    // address above.
    QTest::newRow("trimmed and lower-cased") << none << OptText(u"  Alice@Example.ORG \n"_s) << none << alice;
    QTest::newRow("current user last") << none << none << OptText(u"bob"_s)
                                       << OptText(u"b4c130215fedf51effedf4b74f966151bc89fb572b797508b7304b683c2a7676"_s);
    // Precedence goes by which value is present, not by which is usable. A user id that is set but
    // empty or blank wins over the e-mail and then yields no key.
    QTest::newRow("empty user id does not fall back") << OptText(u""_s) << OptText(u"alice@example.org"_s) << none << none;
    QTest::newRow("blank user id does not fall back") << OptText(u"   "_s) << OptText(u"alice@example.org"_s) << none << none;
    QTest::newRow("nothing stored") << none << none << none << none;
}

void TestRatings::reviewerKey()
{
    QFETCH(OptText, userId);
    QFETCH(OptText, email);
    QFETCH(OptText, currentUser);
    QFETCH(OptText, key);
    QCOMPARE(AppRatingTexts::reviewerKey(userId, email, currentUser), key);
}

void TestRatings::ratingFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("stars");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("hasCreated");

    // When both names are sent, platform_display supplies the label and the slug in platform is
    // not shown.
    QTest::newRow("full") << QByteArray(R"j({"id": 7, "platform": "windows", "platform_display": "Windows (EXE)", "display_name": "Ada", "stars": 3, "comment": "ok", "created_at": "2025-01-07T18:04:00Z", "useful_count": 2})j")
                          << 3 << u"Ada"_s << u"Windows (EXE)"_s << true;
    QTest::newRow("stars as text") << QByteArray(R"({"stars": "4", "display_name_or_anonymous": "Anonymous user"})")
                                   << 4 << u"Anonymous user"_s << u"Unknown platform"_s << false;
    QTest::newRow("no stars, no name") << QByteArray("{}") << 5 << u"Anonymous user"_s << u"Unknown platform"_s << false;
    // A fraction is not rounded: 4.5 gives the default of 5 stars, as a missing value does. The
    // unreadable date leaves createdAt unset.
    QTest::newRow("stars not an integer") << QByteArray(R"({"stars": 4.5, "created_at": "yesterday"})") << 5
                                          << u"Anonymous user"_s << u"Unknown platform"_s << false;
    // A null display_name counts as absent, so the name comes from display_name_or_anonymous.
    QTest::newRow("null values keep defaults")
        << QByteArray(R"({"stars": null, "display_name": null, "display_name_or_anonymous": "Bo", "platform_display": null})")
        << 5 << u"Bo"_s << u"Unknown platform"_s << false;
}

void TestRatings::ratingFields()
{
    QFETCH(QByteArray, json);
    QFETCH(int, stars);
    QFETCH(QString, name);
    QFETCH(QString, platform);
    QFETCH(bool, hasCreated);

    const AppRating rating = ratingFrom(json);
    QCOMPARE(rating.stars, stars);
    QCOMPARE(rating.displayName, name);
    QCOMPARE(rating.platformDisplay, platform);
    QCOMPARE(rating.createdAt.has_value(), hasCreated);
    // QCOMPARE leaves the function on a mismatch, so createdAt is known to hold a value when it is
    // dereferenced here.
    if (hasCreated)
        QCOMPARE(*rating.createdAt, QDateTime(QDate(2025, 1, 7), QTime(18, 4), Qt::UTC));
    QVERIFY(!rating.updatedAt);
}

void TestRatings::summaryFields()
{
    const auto summary = [](const QByteArray &json) {
        return AppRatingSummary::fromJson(QJsonDocument::fromJson(json).object());
    };
    // The average may arrive as text and still counts as a number.
    const AppRatingSummary text = summary(R"({"average": "4.5", "count": 12})");
    QCOMPARE(text.average, 4.5);
    QCOMPARE(text.count, 12);
    // Null and non-numeric values fall back to zero without raising an error.
    const AppRatingSummary empty = summary(R"({"average": null, "count": "many"})");
    QCOMPARE(empty.average, 0.0);
    QCOMPARE(empty.count, 0);
}

void TestRatings::formValues_data()
{
    QTest::addColumn<std::optional<AppRating>>("existing");
    QTest::addColumn<QString>("knownName");
    QTest::addColumn<int>("stars");
    QTest::addColumn<QString>("displayName");

    // Without an existing rating the form starts at 0, meaning nothing chosen, and takes the known
    // name. With one, stars are held within 1 to 5, so 0 becomes 1 and 9 becomes 5, and the known
    // name is ignored.
    QTest::newRow("first rating: no star chosen yet") << std::optional<AppRating>() << u"Ada L."_s << 0 << u"Ada L."_s;
    QTest::newRow("0 stars: 1") << std::optional(ratingFrom(R"({"stars": 0, "display_name": "Ada"})")) << u"Other"_s
                                << 1 << u"Ada"_s;
    QTest::newRow("9 stars: 5") << std::optional(ratingFrom(R"({"stars": 9, "display_name": "Ada"})")) << QString() << 5
                                << u"Ada"_s;
    // Parsing fills a missing name with "Anonymous user". The form shows that placeholder as an
    // empty field and does not put the known name "Ada" in its place.
    QTest::newRow("anonymous shown as empty") << std::optional(ratingFrom(R"({"stars": 2})")) << u"Ada"_s << 2 << QString();
}

void TestRatings::formValues()
{
    QFETCH(std::optional<AppRating>, existing);
    QFETCH(QString, knownName);
    QFETCH(int, stars);
    QFETCH(QString, displayName);
    QCOMPARE(AppRatingTexts::formStars(existing), stars);
    QCOMPARE(AppRatingTexts::formDisplayName(existing, knownName), displayName);
}

void TestRatings::summaryLineAndLabels()
{
    // The average is shown with one decimal, so 4.333 reads 4.3 and a whole 5 reads 5.0. Just a
    // count of one takes the singular "review"; zero takes the plural.
    QCOMPARE(AppRatingTexts::summaryLine(u"Windows (EXE)"_s, {4.333, 12}), u"Windows (EXE) average: 4.3 / 5 from 12 reviews"_s);
    QCOMPARE(AppRatingTexts::summaryLine(u"Linux"_s, {5, 1}), u"Linux average: 5.0 / 5 from 1 review"_s);
    QCOMPARE(AppRatingTexts::summaryLine(u"Linux"_s, {0, 0}), u"Linux average: 0.0 / 5 from 0 reviews"_s);

    QCOMPARE(AppRatingTexts::platformLabelFromSlug(u"windows"_s), u"Windows (EXE)"_s);
    QCOMPARE(AppRatingTexts::platformLabelFromSlug(u"macos"_s), u"macOS"_s);
    // Slugs match case-sensitively, so a capital letter is enough to make one unknown.
    QCOMPARE(AppRatingTexts::platformLabelFromSlug(u"Windows"_s), u"Unknown"_s);

    // A missing date gets a word of its own. A present one loses its seconds without rounding, so
    // 18:04:59 shows as 18:04.
    QCOMPARE(AppRatingTexts::formatRatingDate(std::nullopt), u"Unavailable"_s);
    // The tests run in UTC.
    QCOMPARE(AppRatingTexts::formatRatingDate(QDateTime(QDate(2025, 1, 7), QTime(18, 4, 59), Qt::UTC)),
             u"2025-01-07 18:04"_s);
}

void TestRatings::contentRequired()
{
    // Whitespace does not count as content, and text in either field is enough.
    QVERIFY(!AppRatingTexts::hasContent(u"   "_s, u"\n\t"_s));
    QVERIFY(AppRatingTexts::hasContent(QString(), u" more themes "_s));
    QVERIFY(AppRatingTexts::hasContent(u"Great"_s, QString()));
}

void TestRatings::submitEditDeleteRoundTrip()
{
    Fixture fx;
    const QString key = *AppRatingTexts::reviewerKey(u"42"_s, {}, {});
    fx.site->setKnownName(key, u"Ada Lovelace"_s);
    const QString platform = AppRatingService::platform();

    // Before anything is submitted, the lookup succeeds with no rating but still brings the name
    // the site knows. Having no rating is an answer, not an error.
    const auto first = run(fx.service->fetchMyRating(platform, key));
    QVERIFY2(first.value, qPrintable(first.message));
    QVERIFY(!first.value->rating);
    QCOMPARE(first.value->displayName, u"Ada Lovelace"_s);

    AppRatingSubmission s = submission(key, 4, u"  Fast and clear  "_s);
    // The helper fixes the platform to "windows"; it is replaced so that the submission matches
    // the platform used by the lookups and deletes here.
    s.platform = platform;
    const auto created = run(fx.service->submitRating(s));   // answered 201
    QVERIFY2(created.value, qPrintable(created.message));
    QCOMPARE(created.value->stars, 4);
    QCOMPARE(created.value->comment, u"Fast and clear"_s);
    QCOMPARE(created.value->displayName, u"Ada"_s);
    QVERIFY(created.value->createdAt);

    // The same key and platform are sent again, which must replace the stored rating. The summary
    // below would count 3 if this had added a second one.
    s.stars = 2;
    s.suggestion = u"Dark icons"_s;
    const auto edited = run(fx.service->submitRating(s));   // answered 200
    QVERIFY2(edited.value, qPrintable(edited.message));
    QCOMPARE(edited.value->stars, 2);

    const auto mine = run(fx.service->fetchMyRating(platform, key));
    QVERIFY(mine.value && mine.value->rating);
    QCOMPARE(mine.value->rating->suggestion, u"Dark icons"_s);

    // A second reviewer's 5 stars join the edited 2, which gives a count of 2 and an average of (2
    // + 5) / 2 = 3.5.
    fx.site->putRating(u"other"_s, platform, R"({"stars": 5})");
    const auto summary = run(fx.service->fetchPlatformSummary(platform));
    QVERIFY2(summary.value, qPrintable(summary.message));
    QCOMPARE(summary.value->count, 2);
    QCOMPARE(summary.value->average, 3.5);

    const auto deleted = run(fx.service->deleteRating(platform, key));
    // Comparing the whole optional checks two things at once: that the call did not fail and what
    // it answered.
    QCOMPARE(deleted.value, std::optional(true));
    QVERIFY(fx.site->storedRating(key, platform).isEmpty());
    // Deleting a rating that is already gone answers false and raises no error.
    const auto again = run(fx.service->deleteRating(platform, key));
    QCOMPARE(again.value, std::optional(false));
}

void TestRatings::submissionBodyIsTrimmedAndOrdered()
{
    Fixture fx;
    // The suggestion is a single space, which must be sent as an empty string and not left out of
    // the body.
    const auto sent = run(fx.service->submitRating(submission(u"k1"_s, 5, u"\tLove it "_s, u" "_s)));
    QVERIFY2(sent.value, qPrintable(sent.message));

    const auto received = fx.site->received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().method, u"POST"_s);
    QCOMPARE(received.first().headers.at("content-type"), std::string("application/json"));
    // The body is compared byte for byte, so the order of the keys matters. A body serialised from
    // a QJsonObject would not match, because that type sorts its keys.
    QCOMPARE(received.first().body,
             QByteArray(R"({"reviewer_key":"k1","platform":"windows","display_name":"Ada","stars":5,)"
                        R"("comment":"Love it","suggestion":"","app_version":"1.6.13","build_number":"28",)"
                        R"("device_label":"Work laptop","account_user_id":"42","account_email":"ada@example.org",)"
                        R"("account_username":"ada"})"));
}

void TestRatings::oddAnswers_data()
{
    QTest::addColumn<QByteArray>("endpoint");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Transport failures are compared by kind alone, since their message is not fixed here.
    QTest::addColumn<QString>("outcome");   // the value, or the error's kind and message

    QTest::newRow("summary without summary") << QByteArray("") << 200 << QByteArray(R"({"average": 4})")
                                             << u"invalid: Could not load platform rating summary."_s;
    QTest::newRow("summary not JSON") << QByteArray("") << 200 << QByteArray("<html>")
                                      << u"invalid: Could not load platform rating summary."_s;
    // The body would be acceptable, but the status is not: a summary must come with 200. In this
    // table 201 is accepted for submit and refused for summary and delete.
    QTest::newRow("summary 201") << QByteArray("") << 201 << QByteArray(R"({"summary": {}})")
                                 << u"invalid: Could not load platform rating summary."_s;
    QTest::newRow("summary 500") << QByteArray("") << 500 << QByteArray(R"({"summary": {}})") << u"transport"_s;
    QTest::newRow("lookup rating null") << QByteArray("me/") << 200 << QByteArray(R"({"rating": null, "display_name": "Bo"})")
                                        << u"none, Bo"_s;
    // A rating that is not an object is treated as no rating, and the missing name becomes empty
    // text. An answer that is no object at all, as in the next row, fails the lookup.
    QTest::newRow("lookup rating a text") << QByteArray("me/") << 200 << QByteArray(R"({"rating": "x"})") << u"none, "_s;
    QTest::newRow("lookup an array") << QByteArray("me/") << 200 << QByteArray("[]") << u"invalid: Could not load app rating."_s;
    QTest::newRow("submit 201") << QByteArray("submit/") << 201 << QByteArray(R"({"rating": {"stars": 3}})") << u"3 stars"_s;
    QTest::newRow("submit 200 without rating") << QByteArray("submit/") << 200 << QByteArray(R"({"ok": true})")
                                               << u"invalid: Could not submit app rating."_s;
    QTest::newRow("submit 400") << QByteArray("submit/") << 400 << QByteArray(R"({"error": "bad"})") << u"transport"_s;
    // Either flag being true counts as deleted.
    QTest::newRow("delete platform only") << QByteArray("delete/") << 200
                                          << QByteArray(R"({"deleted": false, "platform_deleted": true})") << u"true"_s;
    // Just a JSON boolean counts, so the text "true" is read as false.
    QTest::newRow("delete as text") << QByteArray("delete/") << 200 << QByteArray(R"({"deleted": "true"})") << u"false"_s;
    QTest::newRow("delete 201") << QByteArray("delete/") << 201 << QByteArray(R"({"deleted": true})")
                                << u"invalid: Could not delete app rating."_s;
}

void TestRatings::oddAnswers()
{
    QFETCH(QByteArray, endpoint);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);

    Fixture fx;
    const bool post = endpoint == "submit/" || endpoint == "delete/";
    // The canned reply has to be in place before the call, under the method and path the service
    // will use. An empty endpoint stands for the summary.
    fx.site->reply(post ? "POST" : "GET", FakeWebsite::ratingsPath(endpoint.constData()), status, body);

    // Reduces a result of whichever type to one line of text, so that one outcome column serves
    // all four calls. The value is dereferenced after the error has been ruled out, which relies
    // on a Result holding one or the other.
    const auto describe = [](const auto &result, auto show) -> QString {
        if (result.error)
            return *result.error == Kind::Transport ? u"transport"_s : u"invalid: "_s + result.message;
        return show(*result.value);
    };
    QString got;
    if (endpoint.isEmpty()) {
        got = describe(run(fx.service->fetchPlatformSummary(u"windows"_s)),
                       [](const AppRatingSummary &s) { return QString::number(s.count); });
    } else if (endpoint == "me/") {
        got = describe(run(fx.service->fetchMyRating(u"windows"_s, u"k"_s)), [](const AppRatingLookup &l) {
            return (l.rating ? u"rated"_s : u"none"_s) + u", "_s + l.displayName;
        });
    } else if (endpoint == "submit/") {
        got = describe(run(fx.service->submitRating(submission(u"k"_s, 3, u"ok"_s))),
                       [](const AppRating &r) { return QString::number(r.stars) + u" stars"_s; });
    } else {
        got = describe(run(fx.service->deleteRating(u"windows"_s, u"k"_s)),
                       [](bool deleted) { return deleted ? u"true"_s : u"false"_s; });
    }
    QCOMPARE(got, outcome);
}

void TestRatings::transportFailurePassesThrough()
{
    // Starting a real site and then closing it yields an address that was valid a moment ago, so
    // the request fails to connect. Fixture is not used because it keeps its site running.
    auto site = std::make_unique<FakeWebsite>();
    qputenv("CORVANTIX_SITE_BASE", site->baseUrl().toUtf8());
    site.reset();   // nothing listens on its port any more
    AppRatingService service;
    const auto result = run(service.fetchMyRating(u"windows"_s, u"k"_s));
    QCOMPARE(result.error, std::optional(Kind::Transport));
    // A network failure must keep its own message and not be replaced by the text for an unusable
    // lookup answer.
    QVERIFY(result.message != QString::fromLatin1(AppRatingService::lookupFailed));
}

// The requests need an event loop but no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestRatings)
#include "tst_ratings.moc"
