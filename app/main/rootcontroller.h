#pragma once

#include "main/firstrunstate.h"
#include "main/sessionmonitor.h"
#include "screens/encryption/keyringwaitcontroller.h"
#include "screens/lock/lockgate.h"
#include "screens/lock/lockscreencontroller.h"
#include "screens/update/requiredupdatecontroller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

class AppCore;
class AuthProvider;
class Clipboard;
class Clock;
class DesktopSession;
class IdleWatch;
class Messenger;
class Navigator;
class QmlDialogHost;
class QWindow;
class TimerSource;
class VaultKeyService;

// The application root: decides which one screen fills the window from the start-up
// gates and the lock state, and locks the app on a return from the background.
class RootController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the composition root")
    Q_DISABLE_COPY_MOVE(RootController)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    // The home page's controller, made anew for every session scope.
    Q_PROPERTY(QObject *homeController READ homeController NOTIFY homeControllerChanged)
    // The controllers of the consent and onboarding screens while they are due.
    Q_PROPERTY(QObject *consentController READ consentController NOTIFY gateControllersChanged)
    Q_PROPERTY(QObject *onboardingController READ onboardingController NOTIFY gateControllersChanged)
    // The lock and required-update screens' controllers, for the app's whole life.
    Q_PROPERTY(LockScreenController *lockScreen READ lockScreen CONSTANT)
    Q_PROPERTY(RequiredUpdateController *requiredUpdate READ requiredUpdate CONSTANT)
    // The screen of a vault whose key the keyring did not hand over.
    Q_PROPERTY(KeyringWaitController *keyringWait READ keyringWait CONSTANT)
    // The vault key is wrapped with a password: the lock screen asks for it alone.
    Q_PROPERTY(bool unlocksWithPassword READ unlocksWithPassword NOTIFY screenChanged)

public:
    // The gate screens, first match wins.
    enum class Screen { Launch, RequiredUpdate, LegalConsent, Onboarding, Locked, Home, KeyringUnavailable };
    Q_ENUM(Screen)

    // The desktop's app-lifecycle: hidden means minimised or unmapped.
    enum class Lifecycle { Hidden, Resumed };

    static constexpr std::chrono::milliseconds startupLogoDuration{1250};
    static constexpr qint64 backgroundLockMs = 2000;

    using HomeFactory = std::function<QObject *(QObject *parent)>;
    // Builds the consent screen's controller; it calls `onAccepted` once accepted.
    using ConsentFactory = std::function<QObject *(QObject *parent, std::function<void()> onAccepted)>;
    // Builds the onboarding screen's controller; it awaits `complete` when done.
    using OnboardingFactory = std::function<QObject *(QObject *parent, std::function<QCoro::Task<>()> complete)>;

    struct Dependencies
    {
        AppCore &core;
        const Clock &clock;
        AuthProvider &auth;
        Navigator &navigator;
        QmlDialogHost &dialogs;
        LockGate &lock;
        UpdateGate &updates;
        TimerSource &timers;
        ConsentFactory consentFactory = {};
        OnboardingFactory onboardingFactory = {};
        // Without one every start is the offline vault.
        SessionGate *session = nullptr;
        LockScreenController::FrameWait endOfFrame = {};
        // Where a gate that could not be passed says why; without one it is only logged.
        Messenger *messenger = nullptr;
        // The desktop's session lock and sleep, and the time without input: each
        // locks an unlocked app at once. Either may be absent.
        DesktopSession *desktop = nullptr;
        IdleWatch *idle = nullptr;
        // Where the required-update screen copies the download page's address.
        Clipboard *clipboard = nullptr;
        // Where the vault key lives; without one the vault is never encrypted.
        VaultKeyService *vaultKeys = nullptr;
    };

    // Starts the launch timer and the update and heartbeat timers.
    RootController(Dependencies deps, HomeFactory homeFactory, QObject *parent = nullptr);
    ~RootController() override;

    // Follows the window's visibility: minimised or hidden is the background.
    void watchWindow(QWindow *window);
    // The first frame is on screen: start-up runs once, from here.
    void onFirstFrame();
    void appLifecycleChanged(Lifecycle state);
    // Locks an unlocked app now, as a long absence in the background does: the
    // desktop locked, the computer goes to sleep, or no input for the chosen time.
    void lockNow(const char *why);
    // Ctrl+L on the home screen.
    Q_INVOKABLE void lockFromKeyboard() { lockNow("the user asked with the keyboard"); }

    [[nodiscard]] Screen screen() const { return m_screen; }
    [[nodiscard]] QObject *homeController() const { return m_homeController; }
    [[nodiscard]] QObject *consentController() const { return m_consentController; }
    [[nodiscard]] QObject *onboardingController() const { return m_onboardingController; }
    [[nodiscard]] LockScreenController *lockScreen() { return &m_lockScreen; }
    [[nodiscard]] RequiredUpdateController *requiredUpdate() { return &m_requiredUpdate; }
    [[nodiscard]] KeyringWaitController *keyringWait() { return &m_keyringWait; }
    [[nodiscard]] bool unlocksWithPassword() const;
    [[nodiscard]] const FirstRunState &firstRun() const { return m_firstRun; }
    [[nodiscard]] const SessionMonitor &sessions() const { return m_sessions; }
    [[nodiscard]] QString homeScopeKey() const { return m_homeScopeKey; }
    [[nodiscard]] bool isInitialized() const { return m_isInitialized; }
    [[nodiscard]] bool isLocked() const { return m_isLocked; }
    [[nodiscard]] std::optional<qint64> backgroundedAt() const { return m_backgroundedAt; }

Q_SIGNALS:
    void screenChanged();
    void homeControllerChanged();
    void gateControllersChanged();

private:
    QCoro::Task<> _initializeApp();
    // The start-up once the vault key is held (or not needed before the unlock).
    QCoro::Task<> _startUp();
    // After an unlock: the session restore a password-wrapped key held back.
    QCoro::Task<> _afterUnlock();
    // The onboarding's completion: stores the flag, sets up the mandatory lock, locks.
    QCoro::Task<> _completeOnboarding();
    void acceptLegalConsent();

    void lock();
    void changed();
    [[nodiscard]] Screen decideScreen() const;
    void syncHomeController();
    void syncGateControllers();

    const Clock &m_clock;
    AuthProvider &m_auth;
    Navigator &m_navigator;
    QmlDialogHost &m_dialogs;
    LockGate &m_lock;
    HomeFactory m_homeFactory;
    ConsentFactory m_consentFactory;
    OnboardingFactory m_onboardingFactory;
    FirstRunState m_firstRun;
    SessionMonitor m_sessions;
    LockScreenController m_lockScreen;
    RequiredUpdateController m_requiredUpdate;
    VaultKeyService *m_vaultKeys;
    KeyringWaitController m_keyringWait;
    // The session restore waits for the first unlock, which opens the vault key.
    bool m_restoreAfterUnlock = false;

    bool m_isInitialized = false;
    bool m_isLocked = true;
    bool m_startupLogoDone = false;
    bool m_initStarted = false;
    std::optional<qint64> m_backgroundedAt;

    Screen m_screen = Screen::Launch;
    QPointer<QObject> m_homeController;
    QString m_homeScopeKey;
    // The home screen shown belongs to a signed-in session.
    bool m_wasSignedIn = false;
    QPointer<QObject> m_consentController;
    QPointer<QObject> m_onboardingController;
    bool m_windowInBackground = false;
};
