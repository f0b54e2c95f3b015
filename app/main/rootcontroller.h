#pragma once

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
class Clock;
class Navigator;
class QmlDialogHost;
class QWindow;

// Starts the root's one-shot and periodic timers; tests fire them by hand.
class TimerSource
{
public:
    virtual ~TimerSource() = default;
    // Runs `task` after `interval`, once or (repeat) every `interval`, until
    // `context` is destroyed.
    virtual void start(std::chrono::milliseconds interval, bool repeat, QObject *context,
                       std::function<void()> task) = 0;
};

// Timers of the event loop.
class QtTimerSource final : public TimerSource
{
public:
    void start(std::chrono::milliseconds interval, bool repeat, QObject *context,
               std::function<void()> task) override;
};

// What the root asks of the app lock; the lock service answers here.
class LockGate
{
public:
    virtual ~LockGate() = default;
    // The system's verification first, the app PIN as fallback. True: unlocked.
    virtual QCoro::Task<bool> authenticateToUnlock() = 0;
    virtual QCoro::Task<bool> authenticateWithPinOnly() = 0;
    // Notes the moment of an unlock or of a move to the background.
    virtual void recordAppActivity() = 0;
};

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
    Q_PROPERTY(bool locked READ isLocked NOTIFY stateChanged)
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY stateChanged)
    Q_PROPERTY(bool unlocking READ isUnlocking NOTIFY stateChanged)

public:
    // The gate screens, first match wins.
    enum class Screen { Launch, Home };
    Q_ENUM(Screen)

    // The desktop's app-lifecycle: hidden means minimised or unmapped.
    enum class Lifecycle { Hidden, Resumed };

    static constexpr std::chrono::milliseconds startupLogoDuration{1250};
    static constexpr std::chrono::milliseconds updateInterval{300'000};
    static constexpr std::chrono::milliseconds heartbeatInterval{5000};
    static constexpr qint64 backgroundLockMs = 2000;
    static constexpr auto legalConsentKey = "legal_consent_accepted_v1";
    static constexpr auto onboardingKey = "onboarding_completed_v1";

    using HomeFactory = std::function<QObject *(QObject *parent)>;

    struct Dependencies
    {
        AppCore &core;
        const Clock &clock;
        AuthProvider &auth;
        Navigator &navigator;
        QmlDialogHost &dialogs;
        LockGate &lock;
        TimerSource &timers;
    };

    // Starts the launch timer and the update and heartbeat timers.
    RootController(Dependencies deps, HomeFactory homeFactory, QObject *parent = nullptr);
    ~RootController() override;

    // Follows the window's visibility: minimised or hidden is the background.
    void watchWindow(QWindow *window);
    // The first frame is on screen: start-up runs once, from here.
    void onFirstFrame();
    void appLifecycleChanged(Lifecycle state);

    // The lock screen's two actions.
    Q_INVOKABLE void unlockApp();
    Q_INVOKABLE void unlockWithPin();
    // The consent and onboarding screens' answers.
    Q_INVOKABLE void acceptLegalConsent();
    Q_INVOKABLE void completeOnboarding();

    [[nodiscard]] Screen screen() const { return m_screen; }
    [[nodiscard]] QObject *homeController() const { return m_homeController; }
    [[nodiscard]] QString homeScopeKey() const { return m_homeScopeKey; }
    [[nodiscard]] bool isInitialized() const { return m_isInitialized; }
    [[nodiscard]] bool isLocked() const { return m_isLocked; }
    [[nodiscard]] bool isUnlocking() const { return m_isUnlocking; }
    [[nodiscard]] bool isSessionReady() const { return m_isSessionReady; }
    [[nodiscard]] bool legalConsentAccepted() const { return m_legalConsentAccepted; }
    [[nodiscard]] bool onboardingCompleted() const { return m_onboardingCompleted; }
    [[nodiscard]] bool startupLogoDone() const { return m_startupLogoDone; }
    [[nodiscard]] std::optional<qint64> backgroundedAt() const { return m_backgroundedAt; }

Q_SIGNALS:
    void screenChanged();
    void homeControllerChanged();
    void stateChanged();

private:
    QCoro::Task<> _initializeApp();
    void _finishStartupLogo();
    void _loadFirstRunState();
    [[nodiscard]] bool _isFirstRunInstall();
    void _restoreSession();
    QCoro::Task<> _refreshUpdateStatus();
    QCoro::Task<> _runSessionHeartbeat();
    QCoro::Task<> _unlock(bool pinOnly);

    void lock();
    void changed();
    [[nodiscard]] Screen decideScreen() const;
    void syncHomeController();

    AppCore &m_core;
    const Clock &m_clock;
    AuthProvider &m_auth;
    Navigator &m_navigator;
    QmlDialogHost &m_dialogs;
    LockGate &m_lock;
    HomeFactory m_homeFactory;

    bool m_isInitialized = false;
    bool m_isLocked = true;
    bool m_isUnlocking = false;
    bool m_isCheckingUpdate = false;
    bool m_isHeartbeatRunning = false;
    bool m_isSessionReady = false;
    bool m_legalConsentAccepted = true;
    bool m_onboardingCompleted = true;
    bool m_startupLogoDone = false;
    bool m_initStarted = false;
    std::optional<qint64> m_backgroundedAt;

    Screen m_screen = Screen::Launch;
    QPointer<QObject> m_homeController;
    QString m_homeScopeKey;
    bool m_windowInBackground = false;
};
