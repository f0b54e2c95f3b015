#pragma once

#include "platform/uicontext.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The settings' "Clear copied codes" row: how long a copied code or secret stays
// on the clipboard.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsClipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsClipboard)
    // The choices' labels, in the order of AppLockService::clipboardClearChoices.
    Q_PROPERTY(QStringList choices READ choices CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    explicit SettingsClipboard(const UiContext &ctx, QObject *parent = nullptr);

    [[nodiscard]] static QStringList choices();
    [[nodiscard]] int index() const;
    [[nodiscard]] QString subtitle() const;

    // The view's intent: the choice at `index`; others are ignored.
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void changed();

private:
    UiContext m_ctx;
};
