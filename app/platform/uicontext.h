#pragma once

class AppLockService;
class AuthProvider;
class Clipboard;
class Clock;
class DialogHost;
class FilePicker;
class Messenger;
class Navigator;
class ThemeProvider;
class UrlLauncher;

// The UI seams every screen controller may reach. Core services are not here: each
// controller takes the ones it uses in its constructor. Built once by the
// composition root; tests build one over fakes.
struct UiContext
{
    const Clock &clock;
    DialogHost &dialogs;
    Navigator &navigator;
    Messenger &messenger;
    Clipboard &clipboard;
    ThemeProvider &theme;
    AuthProvider &auth;
    UrlLauncher &urls;
    FilePicker &files;
    // The app lock: PIN checks for screens that reveal secrets.
    AppLockService &lock;
};
