// The runner's hand-over: a later start with the same data folder gives its link
// (or a request to be shown) to the running instance over a private local socket.
#include "instancechannel.h"
#include "startlink.h"

#include <QDirIterator>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <chrono>
#include <cstring>
#include <csignal>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The sample link of the hand-over tests; they expect the listener to report it back character for
// character.
const QString exampleLink = u"otpauth://totp/Example:alice?secret=JBFHX9CSUMMI2IFV&issuer=Example"_s;

// handOver blocks until the listener answers, and the listener here runs on this
// thread's event loop: the hand-over runs on another thread meanwhile.
bool handOverWhileServing(const QString &key, const QString &link)
{
    // The launch policy must be async: a deferred task never becomes ready, so the loop below
    // would not end. Key and link are captured by value, which gives the other thread strings of
    // its own.
    auto result = std::async(std::launch::async, [key, link] { return InstanceChannel::handOver(key, link); });
    // A zero wait only asks whether the answer is there. The listener accepts, reads and replies
    // inside qWait(); calling get() straight away would block this thread and leave the hand-over
    // without an answer.
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return result.get();
}

// Builds a message as the listener expects it: the payload's size as four bytes, highest first,
// then the payload. Five bytes of payload start with 00 00 00 05.
QByteArray framed(const QByteArray &payload)
{
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), message.data());
    return message + payload;
}

// A listener and what it reported, in order: "link:<link>" and "show".
struct Listener
{
    // Both signals append to the same list, so a test can check the order in which they came as
    // well as what they carried.
    Listener()
    {
        QObject::connect(&channel, &InstanceChannel::linkReceived, &channel,
                         [this](const QString &link) { events.append(u"link:"_s + link); });
        QObject::connect(&channel, &InstanceChannel::showRequested, &channel, [this] { events.append(u"show"_s); });
    }
    // The lambdas above hold this object's address, so it has to stay where it was built.
    Q_DISABLE_COPY_MOVE(Listener)

    InstanceChannel channel;
    QStringList events;
};

// Sets environment variables while it lives (a null value unsets one) and puts
// back what was there.
class ScopedEnvironment
{
public:
    // List each name once, and pass string literals: the names are kept as bare pointers until the
    // destructor uses them.
    explicit ScopedEnvironment(const QList<std::pair<const char *, QByteArray>> &values)
    {
        for (const auto &[name, value] : values) {
            // Read before the next line overwrites it. qgetenv() gives a null array for an unset
            // variable and an empty one for a variable set to nothing, so the destructor can tell
            // the two apart.
            m_saved.append({name, qgetenv(name)});
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    Q_DISABLE_COPY_MOVE(ScopedEnvironment)

private:
    QList<std::pair<const char *, QByteArray>> m_saved;
};

// A folder, not a link, of this user, closed to others.
bool isPrivate(const QString &folder)
{
    // lstat() looks at the name itself, not at what a link points to, so a link to a perfectly
    // private folder fails the S_ISDIR test.
    struct stat info {};
    // The mask keeps just the permission bits, and they must match exactly: 0700 passes, 0750 and
    // 0755 do not.
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

// Every lock file below `folder`.
QStringList lockFiles(const QString &folder)
{
    QStringList found;
    // Hidden and System widen the search to names with a leading dot and to special files; without
    // them a leftover lock could go unnoticed. A folder that does not exist gives an empty list.
    QDirIterator it(folder, {u"*.lock"_s}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

} // namespace

// The tests share the two temporary folders, and most of them listen on the key of real/a. Each
// relies on the listeners before it having gone, with their socket file, at the end of their own
// scope.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keyFor_data();
    void keyFor();
    void handsOver_data();
    void handsOver();
    void reachesNoOtherFolder_data();
    void reachesNoOtherFolder();
    void secondListenerHandsOver();
    void takesOverStaleSocket();
    void dropsBadMessages_data();
    void dropsBadMessages();
    void socketStaysPrivate();
    void takenTempFolderIsPassedOver_data();
    void takenTempFolderIsPassedOver();
    void noPrivateFolderGivesUpTheChannel();
    void terminatedAppEndsCleanly_data();
    void terminatedAppEndsCleanly();

private:
    QTemporaryDir m_runtime;   // this test's $XDG_RUNTIME_DIR (0700)
    QTemporaryDir m_folders;   // data folders for the keys
};

void TestInstanceChannel::initTestCase()
{
    QVERIFY(m_runtime.isValid() && m_folders.isValid());
    // Set before any test asks for a socket name, so that the sockets land in this test's folder
    // and not in the session's own.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QVERIFY(QDir(m_folders.path()).mkpath(u"real/a"_s));
    // link points to real, which gives each folder below real a second path. Of the folders the
    // keys use, real/a exists and real/b does not.
    QVERIFY(QFile::link(m_folders.filePath(u"real"_s), m_folders.filePath(u"link"_s)));
}

void TestInstanceChannel::keyFor_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    const QString dir = m_folders.path();
    // Neither b nor a trailing slash may matter: real/./b/../a/ reduces to real/a although b does
    // not exist.
    QTest::newRow("dots and a trailing slash") << dir + u"/real/a"_s << dir + u"/real/./b/../a/"_s << true;
    QTest::newRow("through a symbolic link") << dir + u"/link/a"_s << dir + u"/real/a"_s << true;
    // No folder new/data exists on either side, so the path as a whole has no canonical form yet.
    // The part that does exist, link, must still be resolved, or the key would change once the
    // folder is created.
    QTest::newRow("through a symbolic link, not created yet")
        << dir + u"/link/new/data"_s << dir + u"/real/new/data"_s << true;
    QTest::newRow("two folders") << dir + u"/real/a"_s << dir + u"/real/b"_s << false;
}

void TestInstanceChannel::keyFor()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);

    // Only equality is compared, so the test does not depend on what a key looks like.
    QCOMPARE(InstanceChannel::keyFor(first) == InstanceChannel::keyFor(second), same);
}

void TestInstanceChannel::handsOver_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("events");

    // The link is reported before the request to be shown, and one hand-over causes both.
    QTest::newRow("a link, exactly") << exampleLink << QStringList{u"link:"_s + exampleLink, u"show"_s};
    // The prefix has 15 characters, so the link has 8192 in all. As UTF-8 it takes 15 + 2 * 8177 =
    // 16369 bytes, which shows that the length limit must not count bytes as characters.
    const QString longest = u"otpauth://totp/"_s + QString(8192 - 15, u'ä');
    QTest::newRow("the longest link, two bytes a character") << longest << QStringList{u"link:"_s + longest, u"show"_s};
    QTest::newRow("no link: only shown") << QString() << QStringList{u"show"_s};
}

void TestInstanceChannel::handsOver()
{
    QFETCH(QString, link);
    QFETCH(QStringList, events);

    const QString key = InstanceChannel::keyFor(m_folders.filePath(u"real/a"_s));
    Listener listener;
    // The listener must be up before the hand-over starts; otherwise there is nobody to connect
    // to.
    QCOMPARE(listener.channel.listen(key), InstanceChannel::Listen::Listening);

    QVERIFY(handOverWhileServing(key, link));
    QCOMPARE(listener.events, events);
}

void TestInstanceChannel::reachesNoOtherFolder_data()
{
    QTest::addColumn<bool>("otherListens");

    QTest::newRow("nobody listens") << false;
    QTest::newRow("only another data folder's instance") << true;
}

void TestInstanceChannel::reachesNoOtherFolder()
{
    QFETCH(bool, otherListens);

    Listener other;
    if (otherListens)
        QCOMPARE(other.channel.listen(InstanceChannel::keyFor(m_folders.filePath(u"real/b"_s))),
                 InstanceChannel::Listen::Listening);

    // The sender must learn that nobody took the link, even while an instance for real/b is
    // running.
    QVERIFY(!handOverWhileServing(InstanceChannel::keyFor(m_folders.filePath(u"real/a"_s)), exampleLink));
    // Runs the event loop a little longer, so a link that reached the wrong listener late would
    // still show up in its events.
    QTest::qWait(50);
    QCOMPARE(other.events, QStringList());
}

void TestInstanceChannel::secondListenerHandsOver()
{
    // Listening would replace the first one's socket file: the second start must
    // see the first instead.
    const QString key = InstanceChannel::keyFor(m_folders.filePath(u"real/a"_s));
    // Held by pointer so that the test can end the first instance halfway through.
    auto first = std::make_unique<InstanceChannel>();
    QCOMPARE(first->listen(key), InstanceChannel::Listen::Listening);
    InstanceChannel second;
    QCOMPARE(second.listen(key), InstanceChannel::Listen::Taken);

    first.reset();   // the first instance ends: the next start listens
    // The same object is asked again: an earlier Taken does not keep a channel from listening
    // later.
    QCOMPARE(second.listen(key), InstanceChannel::Listen::Listening);
}

void TestInstanceChannel::takesOverStaleSocket()
{
    // A socket file an instance left behind when it crashed: bound, never removed.
    const QString key = InstanceChannel::keyFor(m_folders.filePath(u"real/a"_s));
    const QByteArray path = QFile::encodeName(InstanceChannel::serverName(key));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Checked before the copy, because sun_path is a short fixed array. The strict comparison
    // leaves room for the closing zero byte, which the zeroed address already supplies.
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind() creates the socket file, and closing the descriptor does not remove it. As nothing
    // listens on it, a connection is refused, just as after a crash. bind() also fails on an
    // existing path, so earlier tests must have left none.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(QFile::decodeName(path)));

    Listener listener;
    QCOMPARE(listener.channel.listen(key), InstanceChannel::Listen::Listening);
    QVERIFY(handOverWhileServing(key, exampleLink));
    QCOMPARE(listener.events, (QStringList{u"link:"_s + exampleLink, u"show"_s}));
}

void TestInstanceChannel::dropsBadMessages_data()
{
    QTest::addColumn<QByteArray>("message");

    // Read as a frame, the first four letters, "hell", announce 1751477356 bytes.
    QTest::newRow("junk without a frame") << QByteArray("hello, is anybody there?");
    QByteArray overCap(4, Qt::Uninitialized);
    // Announces 24577 bytes, one more than 8192 characters at three UTF-8 bytes each. Only 1000
    // follow, so the announced size alone has to be enough to refuse it.
    qToBigEndian<quint32>(quint32(3 * 8192 + 1), overCap.data());
    QTest::newRow("longer than the cap") << overCap + QByteArray(1000, 'A');
    QTest::newRow("a line break in the link") << framed("otpauth://totp/A\n?secret=JBFHX9CSUMMI2IFV");
    QTest::newRow("not an otpauth link") << framed("https://example.com/?secret=JBFHX9CSUMMI2IFV");
    // The bytes ff and fe cannot occur in UTF-8, so the payload has to fail as text although its
    // start looks like a link.
    QTest::newRow("not UTF-8") << framed("otpauth://totp/A?secret=JBSWY3DP\xff\xfe");
    QByteArray part(4, Qt::Uninitialized);
    // Announces 100 bytes and delivers 10, then keeps the connection open without a word.
    qToBigEndian<quint32>(100, part.data());
    QTest::newRow("silent after a part") << part + QByteArray("otpauth://");
    QTest::newRow("silent from the start") << QByteArray();
}

void TestInstanceChannel::dropsBadMessages()
{
    QFETCH(QByteArray, message);

    const QString key = InstanceChannel::keyFor(m_folders.filePath(u"real/a"_s));
    Listener listener;
    QCOMPARE(listener.channel.listen(key), InstanceChannel::Listen::Listening);

    QLocalSocket peer;
    peer.connectToServer(InstanceChannel::serverName(key));
    QVERIFY(peer.waitForConnected(1000));
    peer.write(message);
    // The macro runs the event loop, which the listener on this thread needs to read and hang up.
    // Silent peers are let go only when the listener's own time limit ends, hence that limit plus
    // two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, InstanceChannel::peerTimeoutMs + 2000);
    QCOMPARE(peer.readAll(), QByteArray());   // no answer: not taken
    QCOMPARE(listener.events, QStringList());

    // The listener goes on serving.
    QVERIFY(handOverWhileServing(key, exampleLink));
    QCOMPARE(listener.events, (QStringList{u"link:"_s + exampleLink, u"show"_s}));
}

void TestInstanceChannel::socketStaysPrivate()
{
    // A runtime folder others may open is not used: the socket goes to a 0700
    // folder of this user's own in the temp folder.
    QTemporaryDir open;
    // These flags add up to 0755: others can enter and read the folder but not write to it, and
    // that is already too open.
    QVERIFY(QFile::setPermissions(open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QTemporaryDir temp;
    // Both variables are put back before the first check below, because a failing QCOMPARE returns
    // from the function at once and would leave them changed for the tests that follow.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString name = InstanceChannel::serverName(u"key"_s);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    savedTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTemp);

    // For user id 1000 the folder is corvantix-1000 inside the temp folder.
    const QString own = temp.filePath(u"corvantix-%1"_s.arg(::geteuid()));
    QCOMPARE(QFileInfo(name).path(), own);
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(own).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
}

void TestInstanceChannel::takenTempFolderIsPassedOver_data()
{
    QTest::addColumn<QString>("taken");

    QTest::newRow("a folder of another user") << u"other user"_s;
    QTest::newRow("a folder open to everyone") << u"open"_s;
    QTest::newRow("a link to a private folder elsewhere") << u"link"_s;
    QTest::newRow("a file") << u"file"_s;
}

void TestInstanceChannel::takenTempFolderIsPassedOver()
{
    // Without $XDG_RUNTIME_DIR the socket's folder has a name anyone can guess in
    // the shared temp folder, and anyone may create it first.
    QFETCH(QString, taken);
    QTemporaryDir temp;
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    // The very name the channel would choose in the temp folder; each row puts something
    // unsuitable there first.
    const QString squat = temp.filePath(u"corvantix-%1"_s.arg(::geteuid()));
    if (taken == u"other user") {
        QVERIFY(QDir().mkdir(squat));
        // Only root may give a folder away, so for other users this row is skipped.
        if (::chown(QFile::encodeName(squat).constData(), ::geteuid() + 1, ::getegid()) != 0)
            QSKIP("giving a folder to another user needs root");
        // The mode is the right one, 0700, which leaves the foreign owner as the sole reason to
        // refuse the folder.
        QVERIFY(QFile::setPermissions(squat, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    } else if (taken == u"open") {
        QVERIFY(QDir().mkdir(squat));
        // Set by chmod() because mkdir() applies the umask and would normally take away write
        // permission for others.
        QVERIFY(::chmod(QFile::encodeName(squat).constData(), 0777) == 0);
    } else if (taken == u"link") {
        // The target is a 0700 folder of this user, so a check that followed the link would accept
        // it.
        QVERIFY(QFile::link(elsewhere.path(), squat));
    } else {
        QFile file(squat);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Set after the temporary folders exist and kept to the end of the test, so listening and
    // handing over see the same environment as serverName(). The null value unsets the runtime
    // folder.
    const ScopedEnvironment environment({{"XDG_RUNTIME_DIR", QByteArray()},
                                         {"TMPDIR", QFile::encodeName(temp.path())},
                                         {"XDG_CACHE_HOME", QFile::encodeName(cache.path())}});

    const QString key = InstanceChannel::keyFor(m_folders.filePath(u"real/a"_s));
    const QString folder = QFileInfo(InstanceChannel::serverName(key)).path();
    QCOMPARE(folder, cache.filePath(u"corvantix-run"_s));
    QVERIFY(isPrivate(folder));

    Listener listener;
    QCOMPARE(listener.channel.listen(key), InstanceChannel::Listen::Listening);
    QVERIFY(handOverWhileServing(key, exampleLink));
    QCOMPARE(listener.events, (QStringList{u"link:"_s + exampleLink, u"show"_s}));
    // Nothing was created through the link: the folder it points to is still empty.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
}

void TestInstanceChannel::noPrivateFolderGivesUpTheChannel()
{
    // The temp folder's name taken, and no cache folder to go to.
    QTemporaryDir temp;
    QTemporaryDir home;
    const QString squat = temp.filePath(u"corvantix-%1"_s.arg(::geteuid()));
    QVERIFY(QFile::link(home.path(), squat));
    // A plain file stands where the cache folder should be, so no folder can be made below it.
    QFile blocker(home.filePath(u"cache"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    const ScopedEnvironment environment({{"XDG_RUNTIME_DIR", QByteArray()},
                                         {"TMPDIR", QFile::encodeName(temp.path())},
                                         {"XDG_CACHE_HOME", QFile::encodeName(blocker.fileName())}});

    const QString key = InstanceChannel::keyFor(m_folders.filePath(u"real/a"_s));
    QCOMPARE(InstanceChannel::serverName(key), QString());
    Listener listener;
    QCOMPARE(listener.channel.listen(key), InstanceChannel::Listen::Failed);
    QCOMPARE(listener.channel.failure(), u"no folder only this user can open for its socket"_s);
    // Called directly on this thread: with no socket name there is no listener whose event loop
    // would have to run.
    QVERIFY(!InstanceChannel::handOver(key, exampleLink));
    // Just the blocking file is there, so nothing was written through the link in the temp folder.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{u"cache"_s});
}

void TestInstanceChannel::terminatedAppEndsCleanly_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestInstanceChannel::terminatedAppEndsCleanly()
{
    // Asked to end, the app closes as when its window closes: its socket and every
    // lock file go, so nothing is left for the next start to clean up.
    QFETCH(int, signal);
    QTemporaryDir data;
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child inherits this process's environment, including the runtime folder, so serverName()
    // below works out the same socket path as the app.
    app.start(QStringLiteral(CORVANTIX_AUTHDESK_BINARY), {u"--data-dir"_s, data.path()});
    QVERIFY(app.waitForStarted());
    const QString key = InstanceChannel::keyFor(data.path());
    const QString socket = InstanceChannel::serverName(key);
    // Listening and serving: it answers a request to be shown.
    QTRY_VERIFY_WITH_TIMEOUT(InstanceChannel::handOver(key, QString()), 60000);
    // Waited for before the signal is sent; without a lock file at this point, finding none at the
    // end would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!lockFiles(data.path()).isEmpty(), 60000);   // its vault is open

    QCOMPARE(::kill(pid_t(app.processId()), signal), 0);
    QVERIFY(app.waitForFinished(60000));
    // A process killed by the signal's default action would count as CrashExit, so this shows that
    // the app handled the signal and returned by itself.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(socket));
    QCOMPARE(lockFiles(data.path()), QStringList());
    QCOMPARE(lockFiles(QFileInfo(socket).path()), QStringList());
}

// A core application is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
