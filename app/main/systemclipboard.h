#pragma once

#include "platform/clipboard.h"

// The desktop's clipboard. Texts go there marked as secret, so that clipboard
// managers that honour the mark neither show nor keep them.
class SystemClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override;
    [[nodiscard]] QString text() const override;
    [[nodiscard]] QImage image() const override;
    void clear() override;
};
