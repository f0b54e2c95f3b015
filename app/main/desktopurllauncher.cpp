/*
 * Opens an address through Qt's desktop services, turning down an invalid one before the desktop
 * is asked.
 */
#include "main/desktopurllauncher.h"

#include <QDesktopServices>

bool DesktopUrlLauncher::openUrl(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}
