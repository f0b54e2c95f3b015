#include "instancechannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#if defined(Q_OS_UNIX)
#include <QFile>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int headerBytes = 4;
constexpr char taken = '\1';

// The folder with every symbolic link resolved, also where its last parts do not
// exist yet (the first start creates it).
QString canonicalFolder(const QString &folder)
{
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            break;
        missing.prepend(existing.mid(slash + 1));
        existing.truncate(qMax<qsizetype>(slash, 1));
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    const QString resolved = canonical.isEmpty() ? existing : canonical;
    return missing.isEmpty() ? resolved : QDir::cleanPath(resolved + u'/' + missing.join(u'/'));
}

#if defined(Q_OS_UNIX)
// A folder, not a link to one, that belongs to this user and is closed to others.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

// `path` made (when it is not there) and private.
bool ownFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700);   // may exist already: checked next
    return isPrivateFolder(name);
}

// $XDG_RUNTIME_DIR, else our own 0700 folder in the temp folder, else one in this
// user's cache folder: in the shared temp folder another user may have taken our
// folder's name first. Empty when none of them is private.
QString privateFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QString inTemp = QDir::tempPath() + QStringLiteral("/corvantix-%1").arg(::geteuid());
    if (ownFolder(inTemp))
        return inTemp;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString inCache = cache + QStringLiteral("/corvantix-run");
    return ownFolder(inCache) ? inCache : QString();
}
#endif

// The peer at the other end of a connected socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer)
        && peer.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(descriptor), &uid, &gid) == 0 && uid == ::geteuid();
#else
    // The pipe admits only this user (QLocalServer::UserAccessOption).
    Q_UNUSED(descriptor);
    return true;
#endif
}

// Someone listens on `name` and takes connections.
bool answers(const QString &name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(InstanceChannel::peerTimeoutMs);
}

void drop(QLocalSocket *peer)
{
    peer->abort();
    peer->deleteLater();
}

} // namespace

QString InstanceChannel::keyFor(const QString &dataFolder)
{
    QString folder = canonicalFolder(dataFolder);
#if defined(Q_OS_WIN)
    folder = folder.toLower();   // one folder, however its letters are written
#endif
    return QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

QString InstanceChannel::serverName(const QString &key)
{
#if defined(Q_OS_UNIX)
    const QString folder = privateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/corvantix-authdesk-") + key;
#else
    // Pipe names are shared by the whole computer: the user is part of the name.
    const QByteArray user = qEnvironmentVariable("USERDOMAIN").toUtf8() + '\\' + qEnvironmentVariable("USERNAME").toUtf8();
    const QString userTag = QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(16));
    return QStringLiteral("corvantix-authdesk-%1-%2").arg(userTag, key);
#endif
}

bool InstanceChannel::handOver(const QString &key, const QString &link)
{
    const QString name = serverName(key);
    const QByteArray payload = link.toUtf8();
    if (name.isEmpty() || payload.size() > maxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    // The link holds a secret: only for an instance of this user.
    if (!socket.waitForConnected(peerTimeoutMs) || !peerIsThisUser(socket.socketDescriptor()))
        return false;
    QByteArray message(headerBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), message.data());
    message += payload;
    const QDeadlineTimer deadline(peerTimeoutMs);
    if (socket.write(message) != message.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == taken;
}

InstanceChannel::InstanceChannel(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

InstanceChannel::Listen InstanceChannel::listen(const QString &key)
{
    const QString name = serverName(key);
    if (name.isEmpty()) {
        m_failure = QStringLiteral("no folder only this user can open for its socket");
        return Listen::Failed;
    }
    // Two starts at once: one of them looks and listens at a time. (Listening
    // replaces a socket file that is there, whoever answers on it.) A lock its
    // process left behind is taken over.
#if defined(Q_OS_UNIX)
    QLockFile lock(name + QStringLiteral(".lock"));
#else
    QLockFile lock(QDir::tempPath() + u'/' + name + QStringLiteral(".lock"));   // a pipe name is no path
#endif
    if (!lock.tryLock(peerTimeoutMs)) {
        m_failure = QStringLiteral("its lock file stays taken");
        return Listen::Failed;
    }
    if (answers(name))
        return Listen::Taken;
    QLocalServer::removeServer(name);   // nobody answers: an instance that ended without cleaning up
    if (!m_server->listen(name)) {
        m_failure = m_server->errorString();
        return Listen::Failed;
    }
    return Listen::Listening;
}

void InstanceChannel::accept()
{
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(peer->socketDescriptor())) {
            drop(peer);
            continue;
        }
        peer->setReadBufferSize(headerBytes + maxMessageBytes);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { read(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QTimer::singleShot(peerTimeoutMs, peer, [peer] { drop(peer); });
        if (peer->bytesAvailable() > 0)
            read(peer);
    }
}

void InstanceChannel::read(QLocalSocket *peer)
{
    if (peer->bytesAvailable() < headerBytes)
        return;
    const quint32 size = qFromBigEndian<quint32>(peer->peek(headerBytes).constData());
    if (size > quint32(maxMessageBytes)) {
        drop(peer);
        return;
    }
    if (peer->bytesAvailable() < headerBytes + qint64(size))
        return;
    peer->skip(headerBytes);
    const QByteArray payload = peer->read(size);
    disconnect(peer, nullptr, this, nullptr);   // one message a connection

    QString link;
    if (!payload.isEmpty()) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        link = utf8(payload);
        if (utf8.hasError() || !StartLink::isLink(link)) {
            drop(peer);
            return;
        }
    }
    peer->putChar(taken);
    peer->disconnectFromServer();
    if (!link.isEmpty())
        Q_EMIT linkReceived(link);
    Q_EMIT showRequested();
}
