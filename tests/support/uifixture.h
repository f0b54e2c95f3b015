#pragma once

#include "lock/applockservice.h"
#include "lock/biometricservice.h"
#include "lock/pinforms.h"
#include "platform/uicontext.h"
#include "support/accountclients.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "support/corefixture.h"
#include "support/fakeplatform.h"
#include "support/scriptedui.h"
#include "support/scriptedverifier.h"

// A real core in a temporary folder with recording UI seams, and the context a
// screen controller is built from.
struct UiFixture
{
    CoreFixture fx;
    ScriptedDialogHost dialogs;
    RecordingNavigator navigator;
    RecordingMessenger messenger;
    RecordingClipboard clipboard;
    ThemeProvider theme{fx.core->preferences()};
    AuthProvider auth;
    RecordingUrlLauncher urls;
    ScriptedFilePicker files;
    ScriptedUserVerifier verifier;
    SeededRandomSource random;
    BiometricService biometric{verifier, fx.core->secureStorage(), fx.core->preferences(), dialogs, random, fx.clock};
    AppLockService lock{biometric, fx.core->preferences(), fx.clock, dialogs};
    // Against a dead loopback port unless a test points it at a fake service.
    AccountClientSet sync{fx, QUrl(QStringLiteral("http://127.0.0.1:9/api/")), std::chrono::seconds(2)};
    UiContext ctx{fx.clock, dialogs, navigator, messenger, clipboard, theme, auth, urls, files, lock};

    // Stores `pin` as the app PIN and answers every "Enter PIN" dialog with `typed`.
    void answerPinDialogsWith(const QString &pin, const QString &typed)
    {
        QVERIFY(biometric.setAppPin(pin));
        dialogs.responder = [typed](const ScriptedDialogHost::Request &request) -> QVariant {
            auto *form = qobject_cast<EnterPinForm *>(request.args.value(QStringLiteral("form")).value<QObject *>());
            return form && form->submit(typed) ? QVariant(true) : QVariant(false);
        };
    }
};
