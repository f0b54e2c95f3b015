#pragma once

#include "platform/urllauncher.h"

// The desktop's default handler for an address.
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override;
};
