#pragma once

#include "storage/preferencekeys.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <array>
#include <chrono>

class BiometricService;
class Clock;
class DialogHost;
class PreferenceStore;

// The mandatory app lock's policy: which method unlocks first, when a PIN must be
// created, the one-time explanation, PIN changes and the last-activity time.
class AppLockService final
{
public:
    static constexpr auto introShownKey = PreferenceKeys::appLockIntroShown.name;
    static constexpr auto lastActiveKey = PreferenceKeys::lastActiveTime.name;
    static constexpr auto autoLockKey = PreferenceKeys::autoLockMinutes.name;
    // The "Auto-lock after" choices, in minutes without input; 0 is never.
    static constexpr std::array<int, 4> autoLockChoices{0, 1, 5, 15};
    // The "Clear copied codes" choices, in seconds; 0 keeps copies.
    static constexpr std::array<int, 5> clipboardClearChoices{0, 15, 30, 60, 120};

    AppLockService(BiometricService &biometric, PreferenceStore &prefs, const Clock &clock, DialogHost &dialogs);

    // After start-up and onboarding: the explanation once, then a forced PIN where
    // the system offers no verification and no PIN exists.
    QCoro::Task<> ensureMandatoryLock(QPointer<QObject> context);
    // System verification first, the PIN when it is unavailable, refused or fails.
    QCoro::Task<bool> authenticateToUnlock(QPointer<QObject> context);
    // The PIN only. Without a PIN: where the system can verify the user, a notice
    // that sends them there, and false; elsewhere a first PIN is created, then asked for.
    QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject> context);
    // The set-or-change dialog; true when a new PIN was stored. Without a PIN yet,
    // the system's verification must pass first where it is available.
    QCoro::Task<bool> setupAppPinFromSettings(QPointer<QObject> context);
    // A PIN is stored that this login cannot read: the system's verification still
    // unlocks, but no PIN is asked for and no dialog offers to set a new one.
    [[nodiscard]] bool isPinUnreadable() const;
    // Stores the clock's time in ms under "last_active_time".
    void recordAppActivity();
    // How long without input before the app locks; zero: never. A stored value
    // that is not one of the choices counts as never.
    [[nodiscard]] std::chrono::minutes autoLockAfter() const;
    // Stores one of the choices; false for any other value or when it was not saved.
    bool setAutoLockAfter(std::chrono::minutes after);
    // Seconds before a copied code leaves the clipboard; 0: it stays. A stored value
    // that is not one of the choices counts as the default, 30.
    [[nodiscard]] int clipboardClearSeconds() const;
    // Stores one of the choices; false for any other value or when it was not saved.
    bool setClipboardClearSeconds(int seconds);

    QCoro::Task<> _showMandatoryLockIntroIfNeeded(QPointer<QObject> context);
    // The create-a-PIN dialog, without a way out; true when a PIN was stored.
    QCoro::Task<bool> _showForceSetAppPinDialog(QPointer<QObject> context);

    [[nodiscard]] BiometricService &biometric();

private:
    // The PIN path when no PIN is set; `systemAvailable`: the system can verify the user.
    QCoro::Task<bool> _unlockWithoutPin(QPointer<QObject> context, bool systemAvailable);

    BiometricService &m_biometric;
    PreferenceStore &m_prefs;
    const Clock &m_clock;
    DialogHost &m_dialogs;
};
