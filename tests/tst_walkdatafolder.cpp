// Walks through the real window of a data folder the app cannot use as it is: one
// another user owns (the app says why instead of opening it) and one nothing can
// be written to (the codes show, a bar says why, and a change says why it failed).
#include "main/qmlmessenger.h"
#include "support/appwalk.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString secret = QStringLiteral("GEZDGNBVGY3TQOJQ");
const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

} // namespace

class TestWalkDataFolder final : public AppWalk
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void foreignFolderShowsWhyAndQuits();
    void fullDiskStillShowsTheCodes();

private:
    QmlMessenger *messenger() const
    {
        return qobject_cast<QmlMessenger *>(m_view->rootObject()->property("messenger").value<QObject *>());
    }
    // Files grow no further than 0 bytes from here until cleanup(), as on a full
    // disk; the signal for that is ignored, so writes fail with EFBIG.
    void fillTheDisk();

    std::optional<rlimit> m_limitBefore;
};

void TestWalkDataFolder::init()
{
    startServices();
}

void TestWalkDataFolder::cleanup()
{
    if (m_limitBefore) {
        ::setrlimit(RLIMIT_FSIZE, &*m_limitBefore);
        std::signal(SIGXFSZ, SIG_DFL);
        m_limitBefore.reset();
    }
    stopApp();
}

void TestWalkDataFolder::fillTheDisk()
{
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    m_limitBefore = limit;
    std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 0;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// The window says whose the folder is and that it was not used; Quit has the
// focus, and Escape ends the app as Quit does.
void TestWalkDataFolder::foreignFolderShowsWhyAndQuits()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString data = m_dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    QCOMPARE(::chown(QFile::encodeName(data).constData(), 65534, 65534), 0);   // nobody's

    SETUP_STEP(startOn(data));

    QQuickItem *screen = nullptr;
    QTRY_VERIFY((screen = visibleItem("startProblem")));
    QCOMPARE(textOf("startProblemTitle", screen), QStringLiteral("Corvantix Authenticator cannot open your vault"));
    QCOMPARE(textOf("startProblemText", screen),
             QStringLiteral("The data folder \"%1\" is not used: \"%1\" belongs to another user. Choose a folder of "
                            "your own (for example with --data-dir).")
                 .arg(data));
    QCOMPARE(visibleItem("startProblemText", screen)->property("textFormat").toInt(), int(Qt::PlainText));
    QTRY_VERIFY(holdsFocus(visibleItem("quitButton", screen)));
    QVERIFY(QDir(data).isEmpty());

    pressEscape();
    QTRY_VERIFY(!m_view->isVisible());
}

// The vault of an earlier start, opened when nothing can be written: the account's
// code shows, the bar says why and what is off, and adding an account keeps the
// page with a message naming the cause.
void TestWalkDataFolder::fullDiskStillShowsTheCodes()
{
    SETUP_STEP(startUnlocked());
    SETUP_STEP(addAccount(QStringLiteral("GitHub"), secret));
    const QString shownBefore = codeAt(0);
    QVERIFY(!shownBefore.isEmpty());
    m_view.reset();   // the app ends and leaves its folder closed

    SETUP_STEP(fillTheDisk());
    SETUP_STEP(startOn(m_dir->path()));
    SETUP_STEP(unlockWithPin());
    QTRY_VERIFY_WITH_TIMEOUT(visibleItem("homePage"), 10'000);
    QTRY_VERIFY(visibleItem("accountTitle"));
    QCOMPARE(textOf("accountTitle", visibleItem("accountList")), QStringLiteral("GitHub"));
    QTRY_VERIFY(!codeAt(0).isEmpty());

    QmlMessenger *bar = messenger();
    QVERIFY(bar);
    QTRY_COMPARE(bar->text(),
                 QStringLiteral("The data folder cannot be written (%1). Your codes show and export works, but adding, "
                                "editing and deleting accounts and sync downloads are off until it can be written "
                                "again.")
                     .arg(tooLarge));
    QCOMPARE(bar->kind(), QStringLiteral("warning"));
    QTRY_VERIFY(visibleItem("messageBar"));

    press(visibleItem("addButton"));
    QQuickItem *page = nullptr;
    QTRY_VERIFY((page = visibleItem("addAccountPage")));
    auto *controller = page->property("controller").value<QObject *>();
    QVERIFY(controller);
    controller->setProperty("service", QStringLiteral("Mail"));
    controller->setProperty("secret", QStringLiteral("JBSWY3DPEHPK3PXP"));
    press(visibleItem("addButton", page));
    QTRY_COMPARE(bar->text(), QStringLiteral("Could not save the account. The data folder cannot be written: %1.")
                                  .arg(tooLarge));
    QCOMPARE(bar->kind(), QStringLiteral("error"));
    QVERIFY(visibleItem("addAccountPage"));
}

QTEST_MAIN(TestWalkDataFolder)
#include "tst_walkdatafolder.moc"
