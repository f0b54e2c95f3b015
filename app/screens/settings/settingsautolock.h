#pragma once

#include "platform/uicontext.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The settings' "Auto-lock after" row: how long without input before the app
// locks, on top of the lock on every return from the background.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsAutoLock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsAutoLock)
    // The choices' labels, in the order of AppLockService::autoLockChoices.
    Q_PROPERTY(QStringList choices READ choices CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    explicit SettingsAutoLock(const UiContext &ctx, QObject *parent = nullptr);

    [[nodiscard]] static QStringList choices();
    [[nodiscard]] int index() const;
    [[nodiscard]] QString subtitle() const;

    // The view's intent: the choice at `index`; others are ignored. A choice that
    // could not be saved says so and keeps the row as stored.
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void changed();

private:
    UiContext m_ctx;
};
