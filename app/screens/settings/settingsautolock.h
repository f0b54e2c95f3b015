#pragma once

#include "platform/uicontext.h"
#include "screens/settings/settingschoice.h"

// The settings' "Auto-lock after" row: how long without input before the app
// locks, on top of the lock on every return from the background.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsAutoLock : public SettingsChoice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsAutoLock)

public:
    explicit SettingsAutoLock(const UiContext &ctx, QObject *parent = nullptr);

protected:
    [[nodiscard]] int storedValue() const override;
    bool store(int value) override;
    [[nodiscard]] QString subtitleFor(int index) const override;

private:
    UiContext m_ctx;
};
