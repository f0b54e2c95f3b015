/*
 * Follows legal documents from an HTTP answer to what the consent and document screens show.
 * Before each test a fresh fake server starts and its address goes into an environment variable,
 * so this has to happen before a service sends a request; tests of a missing connection point the
 * variable at a dead port instead. Client tests turn the coroutine's result or exception into a
 * plain value they can compare. Screen tests build controllers on a fixture that records opened
 * pages, web addresses and copied texts, and run the event loop until loading ends.
 */
#include "fakes/fakehttpserver.h"
#include "screens/legal/legalconsentcontroller.h"
#include "screens/legal/legaldocumentcontroller.h"
#include "support/flowwait.h"
#include "support/uifixture.h"
#include "web/legaldocumentservice.h"
#include "web/siteconfig.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <httplib.h>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using Kind = LegalDocumentError::Kind;

// Lets the failure kind be a column type in the data tables. The macro has to stand at global
// scope, hence its place above the unnamed namespace.
Q_DECLARE_METATYPE(LegalDocumentError::Kind)

namespace {

// A terms document as the web site sends it.
const QByteArray termsJson =
    "{\"type\": \"terms\", \"title\": \"Terms of Service\",\n"
    " \"content_html\": \"<h1>Terms</h1>\\n<p>Welcome to <strong>Corvantix</strong>.</p>\\n"
    "<ol><li>Be nice</li><li>&nbsp;</li><li>Keep backups</li></ol>\\n<hr />\\n"
    "<p style=\\\"color:#000\\\">Questions? <a href=\\\"mailto:legal@example.org\\\">Write to us</a>.</p>\",\n"
    " \"last_updated\": \"2025-03-07T23:30:00-05:00\",\n"
    " \"web_url\": \"https://example.org/corvantix-apps/legal/terms-of-service/\"}";

// What a fetch gave: the document, or the kind of failure.
struct Outcome
{
    // After a fetch exactly one of document and error is set; the message is filled in only along
    // with the error.
    std::optional<LegalDocument> document;
    std::optional<Kind> error;
    QString message;
};

// The document or the error the fetch threw, for tests that check either.
QCoro::Task<Outcome> fetchCaught(LegalDocumentService &service, QString type)
{
    Outcome out;
    try {
        // The type is a by-value parameter and so lives in the coroutine's frame across this wait.
        // The service is a reference and must outlive the task.
        out.document = co_await service.fetchDocument(type);
    } catch (const LegalDocumentError &e) {
        out.error = e.kind();
        out.message = e.message();
    }
    co_return out;
}

// Runs the coroutine to its end, so that the tests can be written as plain calls.
Outcome fetch(LegalDocumentService &service, const QString &type)
{
    return WAIT_FOR_FLOW(fetchCaught(service, type));
}

} // namespace

// The legal document client, the consent gate and the document page.
class TestLegal final : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> m_server;

    // The variable belongs to the whole process and is not restored; init() sets it anew for each
    // test.
    void pointSiteAt(const QString &base) { qputenv("CORVANTIX_SITE_BASE", base.toUtf8()); }

private Q_SLOTS:
    void init()
    {
        // A new server has no routes and has counted no requests, so the counts in a test are its
        // own.
        m_server = std::make_unique<FakeHttpServer>();
        pointSiteAt(m_server->baseUrl());
    }
    void cleanup() { m_server.reset(); }

    void fetchReadsTheDocument()
    {
        m_server->reply("GET", "/corvantix-apps/api/legal/terms/", 200, termsJson);
        LegalDocumentService service;
        const Outcome out = fetch(service, u"terms"_s);
        QVERIFY(out.document);
        QCOMPARE(out.document->title, u"Terms of Service"_s);
        QVERIFY(out.document->contentHtml.startsWith(u"<h1>Terms</h1>"));
        // 23:30 at five hours behind UTC is 04:30 UTC on the next day, so the offset in the text
        // must not be dropped.
        QCOMPARE(out.document->lastUpdated, QDateTime(QDate(2025, 3, 8), QTime(4, 30), Qt::UTC));
        QCOMPARE(out.document->webUrl, u"https://example.org/corvantix-apps/legal/terms-of-service/"_s);
        QCOMPARE(m_server->count(u"GET"_s, u"/corvantix-apps/api/legal/terms/"_s), 1);
    }

    void fromJsonDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("hasDate");
        QTest::addColumn<QString>("webUrl");

        QTest::newRow("empty object") << QByteArray("{}") << u"Legal Document"_s << QString() << false << QString();
        // An explicit null is treated like an absent field, not as the text "null" or an error.
        QTest::newRow("nulls keep defaults")
            << QByteArray(R"({"title":null,"content_html":null,"last_updated":null,"web_url":null})")
            << u"Legal Document"_s << QString() << false << QString();
        // Values of another type are turned into text instead of refusing the document: 42 becomes
        // "42" and true becomes "true".
        QTest::newRow("values taken as text")
            << QByteArray(R"({"title":42,"content_html":true,"web_url":"x"})") << u"42"_s << u"true"_s << false << u"x"_s;
        // An unreadable date costs the document its date and nothing else.
        QTest::newRow("date that is not ISO 8601")
            << QByteArray(R"({"last_updated":"March 7, 2025"})") << u"Legal Document"_s << QString() << false << QString();
        QTest::newRow("date only") << QByteArray(R"({"last_updated":"2025-03-07"})") << u"Legal Document"_s
                                   << QString() << true << QString();
    }
    void fromJsonDefaults()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(bool, hasDate);
        QFETCH(QString, webUrl);
        m_server->reply("GET", "/corvantix-apps/api/legal/privacy/", 200, json);
        LegalDocumentService service;
        const Outcome out = fetch(service, u"privacy"_s);
        QVERIFY(out.document);
        QCOMPARE(out.document->title, title);
        QCOMPARE(out.document->contentHtml, content);
        QCOMPARE(out.document->lastUpdated.has_value(), hasDate);
        QCOMPARE(out.document->webUrl, webUrl);
    }

    void fetchFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<Kind>("kind");

        const QByteArray page = "<!doctype html><html><body><h1>Not Found</h1></body></html>";
        QTest::newRow("404 page") << 404 << page << u"text/html"_s << Kind::HttpStatus;
        // The status decides before the body is looked at: usable JSON does not rescue a 500.
        QTest::newRow("500 with JSON") << 500 << QByteArray(R"({"title":"x"})") << u"application/json"_s
                                       << Kind::HttpStatus;
        QTest::newRow("200 HTML instead of JSON") << 200 << page << u"text/html"_s << Kind::InvalidContent;
        // This is valid JSON, but its top level is a list where an object is needed.
        QTest::newRow("200 JSON list") << 200 << QByteArray("[{\"title\":\"x\"}]") << u"application/json"_s
                                       << Kind::InvalidContent;
        // The first 60 bytes end inside the name content_html, so the JSON cannot be parsed.
        QTest::newRow("200 truncated JSON") << 200 << termsJson.left(60) << u"application/json"_s
                                            << Kind::InvalidContent;
        QTest::newRow("204 no content") << 204 << QByteArray() << u"application/json"_s << Kind::InvalidContent;
        // Only 200 counts as a document. Other successful codes are reported as bad content and
        // not as an HTTP error, even when the body would do.
        QTest::newRow("201 with a document") << 201 << termsJson << u"application/json"_s << Kind::InvalidContent;
    }
    void fetchFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(Kind, kind);
        m_server->reply("GET", "/corvantix-apps/api/legal/terms/", status, body, contentType.toStdString());
        LegalDocumentService service;
        const Outcome out = fetch(service, u"terms"_s);
        QVERIFY(!out.document);
        QCOMPARE(out.error, kind);
        if (kind == Kind::InvalidContent)
            QCOMPARE(out.message, u"Could not load legal document."_s);
        // The status number has to appear in the message, while bad content gets the one fixed
        // sentence above.
        if (kind == Kind::HttpStatus)
            QVERIFY(out.message.contains(QString::number(status)));
    }

    void fetchTimesOut()
    {
        // The handler runs on a thread of the server, so its sleep does not stop the event loop in
        // which the client's timer runs.
        m_server->route("GET", "/corvantix-apps/api/legal/terms/", [](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content(termsJson.toStdString(), "application/json");
        });
        LegalDocumentService service;
        // The answer takes 1500 ms against a first limit of 200 ms. The second limit is far
        // longer, so the time-out can only come from the first.
        service.setTimeouts({std::chrono::milliseconds(200), std::chrono::milliseconds(60000)});
        QCOMPARE(fetch(service, u"terms"_s).error, Kind::Timeout);
    }

    // An answer cut short after its 200 is a failure of the request, not content.
    void fetchCutShortAfterItsStatus_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<Kind>("kind");
        // Status and headers have arrived by then, so a careless client could mistake the partial
        // body for a broken document and report InvalidContent.
        QTest::newRow("stalls: receive time-out") << int(FakeHttpServer::CutShort::Stall) << Kind::Timeout;
        QTest::newRow("drops: connection error") << int(FakeHttpServer::CutShort::Drop) << Kind::Network;
    }
    void fetchCutShortAfterItsStatus()
    {
        QFETCH(int, how);
        QFETCH(Kind, kind);
        m_server->replyCutShort("GET", "/corvantix-apps/api/legal/terms/", 200, termsJson, 40,
                                FakeHttpServer::CutShort(how), "application/json");
        LegalDocumentService service;
        // The reverse of the test above: the first limit is generous, and the 300 ms for receiving
        // are what a stalled body runs into.
        service.setTimeouts({std::chrono::milliseconds(60000), std::chrono::milliseconds(300)});
        QCOMPARE(fetch(service, u"terms"_s).error, kind);
    }

    void fetchWithoutServer()
    {
        // Nothing is expected to listen on this loopback port, so the connection is refused at
        // once and no time-out is involved.
        pointSiteAt(u"http://127.0.0.1:9/"_s);
        LegalDocumentService service;
        QCOMPARE(fetch(service, u"terms"_s).error, Kind::Network);
    }

    // The caller of a fetch resumes (with Cancelled) when the service goes away first.
    void serviceGoneWhileFetching()
    {
        m_server->route("GET", "/corvantix-apps/api/legal/terms/", [](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            res.set_content(termsJson.toStdString(), "application/json");
        });
        // Held by pointer so that it can be destroyed while its request is still under way.
        auto service = std::make_unique<LegalDocumentService>();
        std::optional<Kind> failure;
        bool resumed = false;
        // The lambda captures nothing on purpose. Its closure is gone after this statement while
        // the coroutine goes on, so captured variables would dangle; the parameters refer to
        // locals of the test, which live longer.
        auto task = [](LegalDocumentService &s, std::optional<Kind> &f, bool &r) -> QCoro::Task<> {
            try {
                co_await s.fetchDocument(u"terms"_s);
            } catch (const LegalDocumentError &e) {
                f = e.kind();
            }
            // Reached after success and failure alike, so it tells a coroutine that resumed from
            // one left hanging.
            r = true;
        }(*service, failure, resumed);
        // Long enough for the request to leave and well short of the server's 800 ms, so the
        // service goes away in the middle of the fetch.
        QTest::qWait(100);
        service.reset();
        QTRY_VERIFY(resumed);
        QCOMPARE(failure, Kind::Cancelled);
    }

    void consentButtonFollowsTheBox()
    {
        UiFixture ui;
        LegalDocumentService docs;
        LegalConsentController consent(ui.ctx, docs);
        QSignalSpy accepted(&consent, &LegalConsentController::accepted);

        QVERIFY(!consent.agreed());
        QVERIFY(!consent.canAccept());
        QCOMPARE(consent.acceptText(), u"Agree and Continue"_s);
        // The controller checks the condition itself and does not rely on a disabled button:
        // without agreement accept() emits nothing.
        consent.accept();
        QCOMPARE(accepted.count(), 0);

        consent.toggleAgreed();   // a tap on the sentence
        QVERIFY(consent.canAccept());
        consent.setAgreed(false);   // the box unchecked again
        QVERIFY(!consent.canAccept());
        consent.accept();
        QCOMPARE(accepted.count(), 0);

        consent.setAgreed(true);
        // Filled inside the slot, because the saving state exists only while the signal is being
        // handled. A failing QCOMPARE in there leaves just the lambda, so the list is checked
        // again outside.
        QList<bool> savingDuringSignal;
        connect(&consent, &LegalConsentController::accepted, this, [&] {
            savingDuringSignal.append(consent.saving());
            QCOMPARE(consent.acceptText(), u"Saving..."_s);
            QVERIFY(!consent.canAccept());
        });
        consent.accept();
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(savingDuringSignal, QList<bool>{true});
        // Still shown (the flag was not stored): the button works again.
        QVERIFY(!consent.saving());
        QVERIFY(consent.canAccept());
    }

    // The root may delete the screen while it handles accepted().
    void consentDeletedWhileAccepting()
    {
        UiFixture ui;
        LegalDocumentService docs;
        auto *consent = new LegalConsentController(ui.ctx, docs);
        // The slot deletes the sender in the middle of its own signal, so accept() must not touch
        // a member after emitting unless it first checks that the object still exists.
        connect(consent, &LegalConsentController::accepted, this, [consent] { delete consent; });
        consent->setAgreed(true);
        // A QPointer becomes null when its object is destroyed, which allows the check below
        // without using the dead pointer.
        QPointer<LegalConsentController> guard(consent);
        consent->accept();
        QVERIFY(guard.isNull());
    }

    void consentOpensDocuments_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("terms") << true << u"terms"_s << u"Terms of Service"_s;
        QTest::newRow("privacy") << false << u"privacy"_s << u"Privacy Policy"_s;
    }
    void consentOpensDocuments()
    {
        QFETCH(bool, terms);
        QFETCH(QString, type);
        QFETCH(QString, title);
        // Both rows get the same terms document. The page title expected below for privacy
        // therefore has to come from the consent screen and not from the answer.
        m_server->reply("GET", "/corvantix-apps/api/legal/" + type.toStdString() + "/", 200, termsJson);
        UiFixture ui;
        LegalDocumentService docs;
        LegalConsentController consent(ui.ctx, docs);
        consent.setAgreed(true);
        terms ? consent.openTerms() : consent.openPrivacy();
        QCOMPARE(ui.navigator.pages.size(), 1);
        QCOMPARE(ui.navigator.pages[0].route, Ui::Route::LegalDocument);
        // The cast gives null for any other controller, which the next line catches before the
        // pointer is used.
        auto *page = qobject_cast<LegalDocumentController *>(ui.navigator.pages[0].controller.get());
        QVERIFY(page);
        QCOMPARE(page->type(), type);
        QCOMPARE(page->title(), title);
        QVERIFY(consent.agreed());   // returning leaves the consent as it was
        // The page fetches by itself once created; nobody has to tell it to load.
        QTRY_VERIFY(page->loaded());
        QCOMPARE(m_server->count(u"GET"_s, "/corvantix-apps/api/legal/" + type + "/"), 1);
    }

    void documentPageShowsTheDocument()
    {
        m_server->reply("GET", "/corvantix-apps/api/legal/terms/", 200, termsJson);
        UiFixture ui;
        LegalDocumentService docs;
        LegalDocumentController page(ui.ctx, docs, u"terms"_s, u"Terms of Service"_s);
        // Loading is already on when the constructor returns, so the page never appears empty
        // before its first request.
        QVERIFY(page.loading());
        QTRY_VERIFY(!page.loading());
        QVERIFY(page.loaded());
        QCOMPARE(page.documentTitle(), u"Terms of Service"_s);
        // The server sent 23:30 on 7 March at -05:00, which is already 8 March in UTC.
        QCOMPARE(page.lastUpdatedText(), u"Last updated 2025-03-08"_s);   // local time (UTC in tests)

        // Joins each block's kind with its list marker, so one comparison covers order and
        // numbering. The list item holding just a non-breaking space is left out and uses up no
        // number: "Keep backups" becomes item 2, not 3.
        QStringList kinds;
        for (const QVariant &b : page.blocks())
            kinds.append(b.toMap().value(u"kind"_s).toString() + b.toMap().value(u"marker"_s).toString());
        QCOMPARE(kinds, (QStringList{u"text"_s, u"text"_s, u"item1."_s, u"item2."_s, u"rule"_s, u"text"_s}));
        // Black follows the theme; the page tells the controller which one it shows.
        const QString last = page.blocks().last().toMap().value(u"richText"_s).toString();
        // The document asks for #000, which would be hard to read on a dark page. It is replaced
        // by the theme's text colour, and switching the theme changes blocks that are already
        // loaded.
        QVERIFY2(last.contains(u"color:#ff1a1a2e"), qPrintable(last));
        page.setDarkTheme(true);
        QVERIFY(page.blocks().last().toMap().value(u"richText"_s).toString().contains(u"color:#ffffffff"));
        // The first byte is the alpha value: 0x1A is 26 of 255, a white of about ten percent over
        // the dark page.
        QCOMPARE(page.panelColor(), QColor::fromRgba(0x1AFFFFFF));

        page.openWebVersion();
        QCOMPARE(ui.urls.opened, (QList<QUrl>{QUrl(u"https://example.org/corvantix-apps/legal/terms-of-service/"_s)}));
    }

    void documentWithoutDateOrWebAddress_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("terms") << u"terms"_s << u"corvantix-apps/legal/terms-of-service/"_s;
        QTest::newRow("privacy") << u"privacy"_s << u"corvantix-apps/legal/privacy-policy/"_s;
    }
    void documentWithoutDateOrWebAddress()
    {
        QFETCH(QString, type);
        QFETCH(QString, fallback);
        // The date is absent and the web address is present but empty; both have to lead to the
        // fallbacks checked below.
        m_server->reply("GET", "/corvantix-apps/api/legal/" + type.toStdString() + "/", 200,
                        R"({"title":"Doc","content_html":"<p>x</p>","web_url":""})");
        UiFixture ui;
        LegalDocumentService docs;
        LegalDocumentController page(ui.ctx, docs, type, u"T"_s);
        QTRY_VERIFY(page.loaded());
        QCOMPARE(page.lastUpdatedText(), u"Last updated unavailable"_s);
        page.openWebVersion();
        // With no address from the server the page builds one from the site base and the document
        // type. The base ends in a slash and the path starts without one.
        QCOMPARE(ui.urls.opened, (QList<QUrl>{QUrl(m_server->baseUrl() + fallback)}));
    }

    void documentFailureOffersTheWebPage_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("terms, no connection") << u"terms"_s << false << u"corvantix-apps/legal/terms-of-service/"_s;
        QTest::newRow("privacy, server error") << u"privacy"_s << true << u"corvantix-apps/legal/privacy-policy/"_s;
    }
    void documentFailureOffersTheWebPage()
    {
        QFETCH(QString, type);
        QFETCH(bool, serverUp);
        QFETCH(QString, fallback);
        const QString base = serverUp ? m_server->baseUrl() : u"http://127.0.0.1:9/"_s;
        pointSiteAt(base);
        // Matters only to the privacy row; in the terms row the site base is the dead port, so
        // this server is not asked.
        m_server->reply("GET", "/corvantix-apps/api/legal/privacy/", 503, "<html>busy</html>", "text/html");
        UiFixture ui;
        // The opener reports failure, which is what makes the page offer the address as text.
        ui.urls.result = false;   // no browser opens it either
        LegalDocumentService docs;
        LegalDocumentController page(ui.ctx, docs, type, u"T"_s);
        QTRY_VERIFY(!page.loading());
        QVERIFY(page.failed());
        QVERIFY(page.blocks().isEmpty());
        QCOMPARE(page.failureTitle(), u"Could not load document"_s);
        // A failed load alone does not bring up the address; it takes an attempt to open it that
        // fails.
        QVERIFY(!page.webAddress()->shown());
        page.openWebVersion();
        QCOMPARE(ui.urls.opened, (QList<QUrl>{QUrl(base + fallback)}));
        // The address stays on the page to copy.
        QCOMPARE(page.webAddress()->address(), base + fallback);
        page.webAddress()->copy();
        QCOMPARE(ui.clipboard.texts, QStringList{base + fallback});
        // A browser that opens it later takes the address away.
        ui.urls.result = true;
        page.openWebVersion();
        QVERIFY(!page.webAddress()->shown());
    }

    // The address comes from the server: only web pages reach the desktop.
    void webAddressMustBeAWebPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://example.org/legal/"_s << true;
        QTest::newRow("http") << u"http://example.org/legal/"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("custom scheme") << u"corvantix-evil:run"_s << false;
        // The host contains a space and the port lies above 65535, so no valid address comes out
        // of it.
        QTest::newRow("not parseable") << u"http://exa mple.org:99999/"_s << false;
    }
    void webAddressMustBeAWebPage()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        UiFixture ui;
        LegalDocumentService docs;
        LegalDocumentController page(ui.ctx, docs, u"terms"_s, u"T"_s);
        // Called with the address directly, so the check is tested without a server reply to carry
        // it.
        page._openWebVersion(address);
        QCOMPARE(ui.urls.opened.size(), opened ? 1 : 0);
    }

    // A fetch that ends after the page closed is dropped.
    void pageClosedWhileLoading()
    {
        m_server->route("GET", "/corvantix-apps/api/legal/terms/", [](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content(termsJson.toStdString(), "application/json");
        });
        UiFixture ui;
        // The service outlives the page, so the fetch is not cancelled and its result really
        // arrives after the page is gone.
        LegalDocumentService docs;
        auto *page = new LegalDocumentController(ui.ctx, docs, u"terms"_s, u"T"_s);
        // Gives the request time to leave. The page is then deleted well before the server answers
        // at 300 ms.
        QTest::qWait(50);
        delete page;
        QTest::qWait(600);   // the reply arrives with nobody to show it
        // Shows that a request was sent at all; otherwise the test would pass without a late reply
        // ever having come.
        QCOMPARE(m_server->count(u"GET"_s, u"/corvantix-apps/api/legal/terms/"_s), 1);
    }
};

// Unlike the guiless variant this creates a GUI application, for the screen controllers tested
// here.
QTEST_MAIN(TestLegal)
#include "tst_legal.moc"
