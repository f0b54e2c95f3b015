// corvantix-install-helper: installs only its own copy of a package whose signature
// holds, whatever happens to the file it was named after the copy. Run as a real
// process: the test build's variant, with a test key and a stand-in package tool,
// and the release variant, which has neither.
#include "appconfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The seed whose public half the test variant is built with.
QByteArray signatureOf(const QByteArray &content)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::fill(std::begin(seed), std::end(seed), 0x2a);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(content.constData()), quint64(content.size()),
                         secretKey);
    return signature.toBase64();
}

QByteArray packageBytes()
{
    QByteArray bytes(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13 + 5);
    return bytes;
}

struct HelperRun
{
    int exitCode = -1;
    QString err;
};

} // namespace

class TestInstallHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void installsTheCheckedCopy_data();
    void installsTheCheckedCopy();
    void refuses_data();
    void refuses();
    void releaseBuildHasNoTestDoors();

private:
    HelperRun run(const QString &helper, const QStringList &arguments);
    QString writePackage(const QString &name, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_installer;   // the stand-in package tool
    int m_exitCode = 0;    // what it answers
};

void TestInstallHelper::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
}

void TestInstallHelper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Rewrites the file the helper was named, as a program of the user could, then
    // keeps what it was handed to install and where that was.
    m_installer = m_dir->filePath(QStringLiteral("fake-installer"));
    QFile script(m_installer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "printf 'rewritten after the check' > \"$CVX_ORIGINAL\"\n"
                 "stat -c '%a %u' \"$(dirname \"$1\")\" > \"$CVX_OUT/folder\"\n"
                 "printf '%s' \"$1\" > \"$CVX_OUT/path\"\n"
                 "cat \"$1\" > \"$CVX_OUT/installed\"\n"
                 "exit \"${CVX_EXIT:-0}\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestInstallHelper::cleanup()
{
    m_dir.reset();
    m_exitCode = 0;
}

HelperRun TestInstallHelper::run(const QString &helper, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CVX_OUT"), m_dir->path());
    env.insert(QStringLiteral("CVX_ORIGINAL"), m_dir->filePath(QStringLiteral("corvantix_2.0.0_40.deb")));
    env.insert(QStringLiteral("CVX_EXIT"), QString::number(m_exitCode));
    process.setProcessEnvironment(env);
    process.start(helper, arguments);
    HelperRun result;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString TestInstallHelper::writePackage(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestInstallHelper::installsTheCheckedCopy_data()
{
    QTest::addColumn<int>("toolExit");
    QTest::newRow("installed") << 0;
    // The package tool's own answer reaches the app, which shows it.
    QTest::newRow("package tool failed") << 100;
}

void TestInstallHelper::installsTheCheckedCopy()
{
    QFETCH(int, toolExit);
    m_exitCode = toolExit;
    const QByteArray content = packageBytes();
    const QString package = writePackage(QStringLiteral("corvantix_2.0.0_40.deb"), content);
    QVERIFY(!package.isEmpty());

    const HelperRun done = run(QStringLiteral(CORVANTIX_INSTALL_HELPER_TESTING),
                               {"--installer-for-tests", m_installer, "--signature", signatureOf(content), package});
    QCOMPARE(done.exitCode, toolExit);

    // The stand-in rewrote the named file before reading what it was handed: it
    // still got the signed bytes, from a fresh folder of root's (this user's here).
    QFile original(package);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), QByteArray("rewritten after the check"));
    QFile installed(m_dir->filePath(QStringLiteral("installed")));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QVERIFY(installed.readAll() == content);
    QFile folder(m_dir->filePath(QStringLiteral("folder")));
    QVERIFY(folder.open(QIODevice::ReadOnly));
    QCOMPARE(folder.readAll().trimmed(), QByteArray("700 ") + QByteArray::number(geteuid()));
    QFile copyPath(m_dir->filePath(QStringLiteral("path")));
    QVERIFY(copyPath.open(QIODevice::ReadOnly));
    const QString copy = QString::fromUtf8(copyPath.readAll());
    QVERIFY2(!copy.startsWith(m_dir->path()), qPrintable(copy));
    QVERIFY(copy.endsWith(QStringLiteral(".deb")));
    // Done: the copy and its folder are gone.
    QVERIFY2(!QFileInfo::exists(QFileInfo(copy).path()), qPrintable(copy));
}

void TestInstallHelper::refuses_data()
{
    QTest::addColumn<QString>("presented");   // how the package is named to the helper
    QTest::addColumn<QString>("signature");   // "good", "tampered", "other text", "none"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");

    QTest::newRow("tampered package") << "file" << "tampered" << 65 << "signature does not match";
    QTest::newRow("signature not Base64") << "file" << "other text" << 65 << "signature is missing or not valid";
    QTest::newRow("signature missing") << "file" << "none" << 65 << "signature is missing or not valid";
    QTest::newRow("signature of 63 bytes") << "file" << "short" << 65 << "signature is missing or not valid";
    QTest::newRow("link to a signed package") << "link" << "good" << 66 << "symbolic link";
    QTest::newRow("folder link on the way") << "folder link" << "good" << 66 << "symbolic link";
    QTest::newRow("no such file") << "missing" << "good" << 66 << "could not be opened";
    QTest::newRow("a folder named .deb") << "folder" << "good" << 66 << "not a regular file";
    QTest::newRow("another kind of file") << "script" << "good" << 66 << "Only .deb and .rpm";
}

void TestInstallHelper::refuses()
{
    QFETCH(QString, presented);
    QFETCH(QString, signature);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    const QByteArray content = packageBytes();
    const QString package = writePackage(QStringLiteral("corvantix_2.0.0_40.deb"), content);
    QVERIFY(!package.isEmpty());
    QString named = package;
    if (presented == u"link") {
        named = m_dir->filePath(QStringLiteral("link.deb"));
        QVERIFY(QFile::link(package, named));
    } else if (presented == u"folder link") {
        QVERIFY(QFile::link(m_dir->path(), m_dir->filePath(QStringLiteral("through"))));
        named = m_dir->filePath(QStringLiteral("through/corvantix_2.0.0_40.deb"));
    } else if (presented == u"missing") {
        named = m_dir->filePath(QStringLiteral("gone.deb"));
    } else if (presented == u"folder") {
        named = m_dir->filePath(QStringLiteral("folder.deb"));
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.deb")));
    } else if (presented == u"script") {
        named = writePackage(QStringLiteral("corvantix.sh"), content);
    }

    QByteArray text = signatureOf(content);
    if (signature == u"tampered") {
        QByteArray changed = content;
        changed[1000] = char(changed[1000] ^ 1);
        QVERIFY(!writePackage(QStringLiteral("corvantix_2.0.0_40.deb"), changed).isEmpty());
    } else if (signature == u"other text") {
        text = "this is not a signature";
    } else if (signature == u"none") {
        text.clear();
    } else if (signature == u"short") {
        text = QByteArray::fromBase64(text).left(63).toBase64();
    }

    const HelperRun done = run(QStringLiteral(CORVANTIX_INSTALL_HELPER_TESTING),
                               {"--installer-for-tests", m_installer, "--signature", text, named});
    QCOMPARE(done.exitCode, exitCode);
    QVERIFY2(done.err.contains(said), qPrintable(done.err));
    QVERIFY2(done.err.contains(QStringLiteral("nothing was installed")), qPrintable(done.err));
    // The package tool never ran.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("installed"))));
}

void TestInstallHelper::releaseBuildHasNoTestDoors()
{
    const QByteArray content = packageBytes();
    const QString package = writePackage(QStringLiteral("corvantix_2.0.0_40.deb"), content);
    QVERIFY(!package.isEmpty());

    // No stand-in package tool: the option is no argument it knows.
    HelperRun done = run(QStringLiteral(CORVANTIX_INSTALL_HELPER),
                         {"--installer-for-tests", m_installer, "--signature", signatureOf(content), package});
    QCOMPARE(done.exitCode, 64);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("installed"))));

    // Nor the test key: a build without a key installs nothing, one with the
    // maker's key finds the test signature wrong.
    done = run(QStringLiteral(CORVANTIX_INSTALL_HELPER), {"--signature", signatureOf(content), package});
    const bool keyless = QByteArray(AppConfig::updatePublicKey).isEmpty();
    QCOMPARE(done.exitCode, keyless ? 78 : 65);
    QVERIFY2(done.err.contains(keyless ? QStringLiteral("no key") : QStringLiteral("does not match")),
             qPrintable(done.err));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("installed"))));
}

QTEST_GUILESS_MAIN(TestInstallHelper)
#include "tst_installhelper.moc"
