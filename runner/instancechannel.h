#pragma once

#include "startlink.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running app per user and data folder. The first start listens on a local
// socket named for its data folder; a later start with the same folder hands its
// otpauth link (or only a request to be shown) to it and ends.
//
// The socket sits in a folder only this user can open ($XDG_RUNTIME_DIR, else a
// 0700 folder of our own in the temp folder, else one in the user's cache folder),
// and both ends check that the peer is this user. A message is a 4-byte big-endian length and that many bytes of UTF-8:
// the link, or nothing for "show yourself". The listener answers one byte once it
// took the message; anything else ends the connection unanswered.
class InstanceChannel final : public QObject
{
    Q_OBJECT

public:
    enum class Listen {
        Listening,   // this is the first instance
        Taken,       // another instance answers on this key: hand over to it
        Failed,      // no private folder or no socket: run without a channel
    };

    // Longest message a listener reads: a link of StartLink::maxLength characters
    // in UTF-8.
    static constexpr qint32 maxMessageBytes = 3 * StartLink::maxLength;
    // A peer that has not sent its whole message by then is dropped.
    static constexpr int peerTimeoutMs = 3000;

    // The key of a data folder: the same folder gives the same key however it is
    // spelled (relative, through symbolic links, not created yet).
    [[nodiscard]] static QString keyFor(const QString &dataFolder);
    // Where the listener for `key` is found; empty when there is no private folder.
    [[nodiscard]] static QString serverName(const QString &key);

    // Sends `link` (empty: only "show yourself") to the instance listening on `key`
    // and waits for its answer. Blocking: call it before the event loop runs, or
    // from another thread. True when that instance took it.
    [[nodiscard]] static bool handOver(const QString &key, const QString &link);

    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening for later starts with the same key. A socket left behind by
    // an instance that ended without removing it is replaced.
    [[nodiscard]] Listen listen(const QString &key);
    // Why the last listen failed, for the one log line that says so.
    [[nodiscard]] const QString &failure() const { return m_failure; }

Q_SIGNALS:
    // A later start's link, already checked as StartLink checks its arguments.
    // Comes just before that request's showRequested().
    void linkReceived(const QString &link);
    // Every request a later start handed over, with or without a link.
    void showRequested();

private:
    void accept();
    void read(QLocalSocket *peer);

    QLocalServer *m_server;
    QString m_failure;
};
