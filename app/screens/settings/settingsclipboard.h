#pragma once

#include "platform/uicontext.h"
#include "screens/settings/settingschoice.h"

// The settings' "Clear copied codes" row: how long a copied code or secret stays
// on the clipboard.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsClipboard : public SettingsChoice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsClipboard)

public:
    explicit SettingsClipboard(const UiContext &ctx, QObject *parent = nullptr);

protected:
    [[nodiscard]] int storedValue() const override;
    bool store(int value) override;
    [[nodiscard]] QString subtitleFor(int index) const override;

private:
    UiContext m_ctx;
};
