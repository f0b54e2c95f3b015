#pragma once

#include "scan/screencapture.h"

// Reads the screens the way the running desktop allows: X11 lets the app grab
// every screen itself; Wayland only through the desktop portal, which may ask the
// user first. Elsewhere it says so.
class DesktopScreenCapture final : public ScreenCapture
{
public:
    QCoro::Task<ScreenShots> grabScreens() override;
};
