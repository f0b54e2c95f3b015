#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// A real Secret Service for tests: a private session bus (dbus-daemon) and GNOME
// Keyring's secrets component on it, started unlocked with a known password in a
// home folder of its own. The bus is made this process's session bus before
// anything connects to one (GLib keeps the first it connects to), so call
// startBus() first thing in initTestCase(); the keyring can be started and stopped
// on it as often as needed.
class PrivateKeyring final
{
public:
    static constexpr auto serviceName = "org.freedesktop.secrets";
    static constexpr auto loginCollection = "/org/freedesktop/secrets/collection/login";

    ~PrivateKeyring()
    {
        stopKeyring();
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.kill();
            m_bus.waitForFinished();
        }
    }

    // False (with the reason in `problem()`) when dbus-daemon or gnome-keyring-daemon
    // is missing or does not start.
    bool startBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return fail(QStringLiteral("dbus-daemon is not installed"));
        // A session bus that starts nothing on demand: the desktop's own service files
        // would start a keyring of their own as soon as a call names the service.
        QFile config(m_busFolder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)
            || config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                            "<auth>EXTERNAL</auth><policy context=\"default\">"
                            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                            "<allow own=\"*\"/></policy></busconfig>\n")
                < 0)
            return fail(QStringLiteral("the bus configuration cannot be written"));
        config.close();
        m_bus.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted() || !QTest::qWaitFor([this] { return m_bus.canReadLine(); }, 10'000))
            return fail(QStringLiteral("dbus-daemon did not start"));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        return true;
    }

    [[nodiscard]] QString address() const { return m_address; }
    [[nodiscard]] QString problem() const { return m_problem; }
    [[nodiscard]] QDBusConnection connection() const
    {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("private-keyring"));
    }
    [[nodiscard]] bool serviceOwned() const
    {
        return connection().interface()->isServiceRegistered(QLatin1StringView(serviceName));
    }
    // The environment a child process needs to reach this keyring.
    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return env;
    }

    // A keyring with a fresh home folder, unlocked, owning the service name.
    bool startKeyring()
    {
        stopKeyring();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty())
            return fail(QStringLiteral("gnome-keyring-daemon is not installed"));
        m_home = std::make_unique<QTemporaryDir>();
        QDir(m_home->path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
        m_keyring = std::make_unique<QProcess>();
        m_keyring->setProcessEnvironment(env);
        m_keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring->start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                  QStringLiteral("--components=secrets")});
        if (!m_keyring->waitForStarted())
            return fail(QStringLiteral("gnome-keyring-daemon did not start"));
        // The login keyring's password, read once from standard input.
        m_keyring->write(password);
        m_keyring->closeWriteChannel();
        if (!QTest::qWaitFor([this] { return serviceOwned(); }, 20'000))
            return fail(QStringLiteral("gnome-keyring-daemon did not take the Secret Service name"));
        return true;
    }

    void stopKeyring()
    {
        if (!m_keyring)
            return;
        resume();
        m_keyring->terminate();
        if (!m_keyring->waitForFinished(10'000)) {
            m_keyring->kill();
            m_keyring->waitForFinished();
        }
        m_keyring.reset();
        // The name is gone before the next keyring or test relies on its absence.
        QTest::qWaitFor([this] { return !serviceOwned(); }, 10'000);
    }

    // Locks the login collection as the desktop does at screen lock; unlocking it
    // needs the keyring's prompt, which a test session cannot show.
    bool lock()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1StringView(serviceName),
                                                           QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                                           QStringLiteral("Lock"));
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QLatin1StringView(loginCollection))});
        return connection().call(call).type() == QDBusMessage::ReplyMessage;
    }

    // Stops the keyring process without ending it: it owns the name and answers nothing.
    void freeze() { ::kill(pid_t(m_keyring->processId()), SIGSTOP); }
    void resume()
    {
        if (m_keyring && m_keyring->state() == QProcess::Running)
            ::kill(pid_t(m_keyring->processId()), SIGCONT);
    }

private:
    static constexpr char password[] = "keyring-test-password";

    bool fail(const QString &why)
    {
        m_problem = why;
        return false;
    }

    QTemporaryDir m_busFolder;
    QProcess m_bus;
    QString m_address;
    QString m_problem;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_keyring;
};
