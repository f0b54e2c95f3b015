#pragma once

class AppCore;
class AppLockService;
class AuthProvider;
class Clipboard;
class Clock;
class DialogHost;
class Messenger;
class Navigator;
class ThemeProvider;
class UrlLauncher;

// What a screen controller may reach: the core services and the UI seams. Built
// once by the composition root; tests build one over fakes.
struct UiContext
{
    AppCore &core;
    const Clock &clock;
    DialogHost &dialogs;
    Navigator &navigator;
    Messenger &messenger;
    Clipboard &clipboard;
    ThemeProvider &theme;
    AuthProvider &auth;
    UrlLauncher &urls;
    // The app lock: PIN checks for screens that reveal secrets.
    AppLockService &lock;
};
