#pragma once

#include <QUrl>

// Opens an address in the user's browser (or the handler the desktop chose).
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    // False when nothing could open it.
    virtual bool openUrl(const QUrl &url) = 0;
};
