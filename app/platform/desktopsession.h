#pragma once

#include <QObject>

// The desktop session's own reasons to lock the app: the user locked the session
// (screen locker) or the computer is about to sleep.
class DesktopSession : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopSession)

public:
    using QObject::QObject;
    ~DesktopSession() override = default;

Q_SIGNALS:
    void sessionLocked();
    void goingToSleep();
};
