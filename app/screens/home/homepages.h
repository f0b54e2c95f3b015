#pragma once

#include <QObject>
#include <QString>

class OTPAccount;

// Builds the controllers of the pages the home screen opens, so the home screen
// constructs no other screen's controller; the navigator takes each one.
class HomePages
{
public:
    virtual ~HomePages() = default;
    // `returnToCaller`: the page closes after sign-in instead of staying.
    [[nodiscard]] virtual QObject *login(bool returnToCaller) = 0;
    [[nodiscard]] virtual QObject *addAccount() = 0;
    // The add page reading the QR codes of an image dropped on the home screen.
    // Page sets that read no images open the plain page.
    [[nodiscard]] virtual QObject *addAccountFromImage(QString imagePath)
    {
        Q_UNUSED(imagePath);
        return addAccount();
    }
    // The add page filled from an otpauth link the desktop opened the app with.
    // Page sets that take no links open the plain page.
    [[nodiscard]] virtual QObject *addAccountFromLink(QString link)
    {
        Q_UNUSED(link);
        return addAccount();
    }
    [[nodiscard]] virtual QObject *showQr(QString base32Secret, const OTPAccount &account) = 0;
    [[nodiscard]] virtual QObject *settings() = 0;
    [[nodiscard]] virtual QObject *profile() = 0;
    [[nodiscard]] virtual QObject *notifications() = 0;
};
