#pragma once

#include "platform/uicontext.h"
#include "screens/home/homepages.h"

class AuthClient;
class OTPService;
class RandomSource;
class SecureStorageService;
class VaultAccounts;

// The home screen's pages built over the app's UI context and services.
class ContextHomePages : public HomePages
{
public:
    // What the pages take; all outlive the factory.
    struct Services
    {
        AuthClient &auth;                      // login
        SecureStorageService &secureStorage;   // login
        RandomSource &random;                  // login's password generator
        VaultAccounts &accounts;               // add account
        OTPService &otp;                       // show QR
    };

    ContextHomePages(const UiContext &ctx, Services services) : m_ctx(ctx), m_services(services) {}

    [[nodiscard]] QObject *login(bool returnToCaller) override;
    [[nodiscard]] QObject *addAccount() override;
    [[nodiscard]] QObject *showQr(QString base32Secret, const OTPAccount &account) override;

private:
    UiContext m_ctx;
    Services m_services;
};
