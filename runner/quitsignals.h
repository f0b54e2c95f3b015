#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop when the process is asked to end (SIGTERM, SIGINT), so the app
// closes as it does when its window closes: the vault's files released and the
// hand-over socket removed. A signal handler may do next to nothing: it writes one
// byte to a socket pair, and the event loop, watching the other end, quits.
class QuitSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitSignals)

public:
    // One instance at a time; it handles the signals while it lives.
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};
