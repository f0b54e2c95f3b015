#pragma once

#include "platform/clipboard.h"

// The desktop's clipboard.
class SystemClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override;
    [[nodiscard]] QString text() const override;
    [[nodiscard]] QImage image() const override;
};
