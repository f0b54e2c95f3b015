#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ClockSyncSource;

// The home screen's quiet line when the computer's clock is known not to be
// synchronised: codes are only as right as the clock. Unknown shows nothing.
// Not final: Qt 6.4's QML registration derives from every registered type.
class ClockWarning : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")
    Q_DISABLE_COPY_MOVE(ClockWarning)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    // Without a source there is never a warning.
    explicit ClockWarning(ClockSyncSource *source, QObject *parent = nullptr);

    [[nodiscard]] bool visible() const { return m_visible; }
    [[nodiscard]] static QString text();

    // Asks the system again; the latest answer wins.
    void refresh();
    QCoro::Task<> refreshFlow();

Q_SIGNALS:
    void visibleChanged();

private:
    ClockSyncSource *m_source;
    bool m_visible = false;
    int m_generation = 0;
};
