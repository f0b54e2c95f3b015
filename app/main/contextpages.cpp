/*
 * Builds a new controller for each page request, handing it the UI context and just the clients
 * and services that page works with. Callers get a plain QObject pointer and the factory keeps
 * none of the pages, so two calls give two separate objects. The services come from references
 * held for the factory's whole life, while the screen capture given to the add pages is the
 * factory's own member.
 */
#include "main/contextpages.h"

#include "models/otpaccount.h"
#include "screens/addaccount/addaccountcontroller.h"
#include "screens/devices/devicesessionscontroller.h"
#include "screens/legal/legaldocumentcontroller.h"
#include "screens/login/logincontroller.h"
#include "screens/notifications/notificationscontroller.h"
#include "screens/profile/profilecontroller.h"
#include "screens/settings/settingscontroller.h"
#include "screens/showqr/showqrcontroller.h"

QObject *ContextPages::login(bool returnToCaller)
{
    return new LoginController(m_ctx, m_account.auth, m_services.secureStorage, m_services.random, returnToCaller);
}

QObject *ContextPages::addAccount()
{
    return new AddAccountController(m_ctx, m_services.accounts,
                                    {m_account.api, m_account.vault, m_account.notifications}, m_screen, false);
}

QObject *ContextPages::addAccountFromImage(QString imagePath)
{
    auto *page = new AddAccountController(m_ctx, m_services.accounts,
                                          {m_account.api, m_account.vault, m_account.notifications}, m_screen, false);
    // Set before the page is returned, so the path is in place before the caller can show the
    // page.
    page->scanWhenShown(std::move(imagePath));
    return page;
}

QObject *ContextPages::addAccountFromLink(QString link)
{
    auto *page = new AddAccountController(m_ctx, m_services.accounts,
                                          {m_account.api, m_account.vault, m_account.notifications}, m_screen, false);
    // As if pasted: the link fills the whole form, or its refusal is shown.
    page->setService(link);
    return page;
}

QObject *ContextPages::showQr(QString base32Secret, const OTPAccount &account)
{
    // The account is taken apart into its fields here, so the controller is given no OTPAccount.
    return new ShowQrController(m_ctx, m_services.otp, std::move(base32Secret), account.secret, account.service,
                                account.issuer, account.accountLabel, account.parameters);
}

QObject *ContextPages::settings()
{
    // The factory hands itself over last, as SettingsPages, so pages requested from the settings
    // are built from the same context and clients. `backups` and `encryption` are pointers that
    // may be null and are passed on as they are.
    return new SettingsController(m_ctx,
                                  {m_account.api, m_account.auth, m_account.vault, m_account.backupCodes,
                                   m_account.notifications, m_services.currentUser, m_services.random,
                                   m_services.updates, m_services.timers, m_services.accounts,
                                   m_services.secureStorage, m_services.ratings, m_services.backups,
                                   m_services.encryption},
                                  *this);
}

QObject *ContextPages::profile()
{
    return new ProfileController(m_ctx, m_account.api, m_services.secureStorage);
}

QObject *ContextPages::deviceSessions()
{
    return new DeviceSessionsController(m_ctx, m_account.devices);
}

QObject *ContextPages::notifications()
{
    return new NotificationsController(m_ctx, m_account.notifications);
}

QObject *ContextPages::legalDocument(QString type, QString title)
{
    return new LegalDocumentController(m_ctx, m_services.documents, std::move(type), std::move(title));
}
