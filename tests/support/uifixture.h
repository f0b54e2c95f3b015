#pragma once

#include "main/uicontext.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "support/corefixture.h"
#include "support/scriptedui.h"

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
    UiContext ctx{*fx.core, fx.clock, dialogs, navigator, messenger, clipboard, theme, auth, urls};
};
