#pragma once

#include "main/contextpages.h"
#include "support/accountclients.h"
#include "support/manualtimers.h"
#include "support/uifixture.h"
#include "web/appratingservice.h"
#include "web/appupdateservice.h"
#include "web/legaldocumentservice.h"

#include <QTemporaryDir>

// The app's page factory over a UI context and a set of account clients, with its
// own legal documents, offline update service and hand-fired timers.
struct PagesFixture
{
    PagesFixture(UiFixture &ui, const UiContext &ctx, AccountClientSet &clients)
        : pages(ctx, {clients.api, clients.auth, clients.vault, clients.devices, clients.notifications, clients.backupCodes},
                {ui.fx.core->secureStorage(), ui.fx.core->currentUser(), ui.random, ui.fx.core->accounts(),
                 ui.fx.core->otp(), documents, updates, ratings, timers})
    {
    }

    QTemporaryDir downloads;
    LegalDocumentService documents;
    AppUpdateService updates{downloads.path(), {}};
    AppRatingService ratings;
    ManualTimers timers;
    ContextPages pages;
};
