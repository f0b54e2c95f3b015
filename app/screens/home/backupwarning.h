#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class BackupService;

// The home screen's line when the last automatic backup could not be written
// (the folder is gone, the disk is full), with the system's reason. The vault
// itself is unaffected; the line goes once a backup succeeds again.
// Not final: Qt 6.4's QML registration derives from every registered type.
class BackupWarning : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")
    Q_DISABLE_COPY_MOVE(BackupWarning)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    // Without a service there is never a warning.
    explicit BackupWarning(BackupService *backups, QObject *parent = nullptr);

    [[nodiscard]] bool visible() const;
    [[nodiscard]] QString text() const;
    // The line for a failure with `reason` ("No space left on device").
    [[nodiscard]] static QString textFor(const QString &reason);

Q_SIGNALS:
    void changed();

private:
    BackupService *m_backups;
};
