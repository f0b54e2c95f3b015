#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "account/sessionkeeper.h"
#include "storage/preferencekeys.h"
#include "web/appupdateinfo.h"
#include <chrono>
#include <functional>
#include <optional>

class AppCore;
class AuthProvider;
class Clock;
class Messenger;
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

// What the root asks of the app lock; the lock service answers here. `context` is
// the flow's owner: the lock's dialogs stop once it is gone.
class LockGate
{
public:
    virtual ~LockGate() = default;
    // The one-time explanation, and a PIN where the system offers no verification.
    virtual QCoro::Task<> ensureMandatoryLock(QPointer<QObject> context) = 0;
    // The system's verification first, the app PIN as fallback. True: unlocked.
    virtual QCoro::Task<bool> authenticateToUnlock(QPointer<QObject> context) = 0;
    virtual QCoro::Task<bool> authenticateWithPinOnly(QPointer<QObject> context) = 0;
    // Notes the moment of an unlock or of a move to the background.
    virtual void recordAppActivity() = 0;
};

// What the root asks of the update client; the update service answers here.
class UpdateGate
{
public:
    virtual ~UpdateGate() = default;
    // The service's answer, or the last one kept when the check failed; never throws
    // for a network failure.
    virtual QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate() = 0;
    virtual QCoro::Task<AppSelfUpdateResult> installUpdate(AppUpdateInfo info,
                                                           std::function<void(const AppDownloadProgress &)> onProgress) = 0;
    // Installs the prepared update and ends the app; false when it was not
    // installed, and lastLaunchError() says why.
    virtual QCoro::Task<bool> launchPreparedUpdateAndExit() = 0;
    [[nodiscard]] virtual QString lastLaunchError() const { return {}; }
    // Opens the manual download page; false when nothing could open it.
    virtual bool openUpdate(const AppUpdateInfo &info) = 0;
};

// What the root asks of the signed-in session; the session keeper answers here.
class SessionGate
{
public:
    virtual ~SessionGate() = default;
    // The stored session, validated with the service; not signed in: offline.
    virtual QCoro::Task<SessionKeeper::Restored> restoreSession() = 0;
    virtual QCoro::Task<> restoreCloudDataInBackground() = 0;
    // Absent while one runs already; false when the service ended the session.
    virtual QCoro::Task<std::optional<bool>> runSessionHeartbeat() = 0;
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
    // The controllers of the consent and onboarding screens while they are due.
    Q_PROPERTY(QObject *consentController READ consentController NOTIFY gateControllersChanged)
    Q_PROPERTY(QObject *onboardingController READ onboardingController NOTIFY gateControllersChanged)
    Q_PROPERTY(bool locked READ isLocked NOTIFY stateChanged)
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY stateChanged)
    Q_PROPERTY(bool unlocking READ isUnlocking NOTIFY stateChanged)
    // The demanded update (AppUpdateInfo's map; empty when none), its installation
    // and the latest download report (AppDownloadProgress's map, or empty).
    Q_PROPERTY(QVariantMap requiredUpdate READ requiredUpdateMap NOTIFY stateChanged)
    Q_PROPERTY(bool installingUpdate READ isInstallingUpdate NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap updateProgress READ updateProgressMap NOTIFY updateProgressChanged)

public:
    // The gate screens, first match wins.
    enum class Screen { Launch, RequiredUpdate, LegalConsent, Onboarding, Locked, Home };
    Q_ENUM(Screen)

    // The desktop's app-lifecycle: hidden means minimised or unmapped.
    enum class Lifecycle { Hidden, Resumed };

    static constexpr std::chrono::milliseconds startupLogoDuration{1250};
    static constexpr std::chrono::milliseconds updateInterval{300'000};
    static constexpr std::chrono::milliseconds heartbeatInterval{5000};
    static constexpr qint64 backgroundLockMs = 2000;
    static constexpr auto legalConsentKey = PreferenceKeys::legalConsentAccepted.name;
    static constexpr auto onboardingKey = PreferenceKeys::onboardingCompleted.name;

    using HomeFactory = std::function<QObject *(QObject *parent)>;
    // Builds the consent screen's controller; it calls `onAccepted` once accepted.
    using ConsentFactory = std::function<QObject *(QObject *parent, std::function<void()> onAccepted)>;
    // Resumes once the frame being prepared has been drawn.
    using FrameWait = std::function<QCoro::Task<>()>;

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
        // Without one every start is the offline vault.
        SessionGate *session = nullptr;
        FrameWait endOfFrame = {};
        // Where a gate that could not be passed says why; without one it is only logged.
        Messenger *messenger = nullptr;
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
    // The required-update screen's two actions.
    Q_INVOKABLE void openRequiredUpdate();
    Q_INVOKABLE void refreshUpdateStatus();
    // The consent and onboarding screens' answers.
    Q_INVOKABLE void acceptLegalConsent();
    Q_INVOKABLE void completeOnboarding();
    // The onboarding's completion: stores the flag, sets up the mandatory lock, locks.
    QCoro::Task<> _completeOnboarding();

    [[nodiscard]] Screen screen() const { return m_screen; }
    [[nodiscard]] QObject *homeController() const { return m_homeController; }
    [[nodiscard]] QObject *consentController() const { return m_consentController; }
    [[nodiscard]] QObject *onboardingController() const { return m_onboardingController; }
    [[nodiscard]] QString homeScopeKey() const { return m_homeScopeKey; }
    [[nodiscard]] bool isInitialized() const { return m_isInitialized; }
    [[nodiscard]] bool isLocked() const { return m_isLocked; }
    [[nodiscard]] bool isUnlocking() const { return m_isUnlocking; }
    [[nodiscard]] bool isSessionReady() const { return m_isSessionReady; }
    [[nodiscard]] bool legalConsentAccepted() const { return m_legalConsentAccepted; }
    [[nodiscard]] bool onboardingCompleted() const { return m_onboardingCompleted; }
    [[nodiscard]] bool startupLogoDone() const { return m_startupLogoDone; }
    [[nodiscard]] std::optional<qint64> backgroundedAt() const { return m_backgroundedAt; }
    [[nodiscard]] const std::optional<AppUpdateInfo> &requiredUpdate() const { return m_requiredUpdate; }
    [[nodiscard]] QVariantMap requiredUpdateMap() const;
    [[nodiscard]] bool isInstallingUpdate() const { return m_isInstallingUpdate; }
    [[nodiscard]] QVariantMap updateProgressMap() const;
    [[nodiscard]] bool isCheckingUpdate() const { return m_isCheckingUpdate; }

    QCoro::Task<> _refreshUpdateStatus();
    QCoro::Task<> _openRequiredUpdate();

Q_SIGNALS:
    void screenChanged();
    void homeControllerChanged();
    void gateControllersChanged();
    void stateChanged();
    void updateProgressChanged();

private:
    QCoro::Task<> _initializeApp();
    void _finishStartupLogo();
    void _loadFirstRunState();
    [[nodiscard]] bool _isFirstRunInstall();
    QCoro::Task<> _restoreSession();
    QCoro::Task<> _runSessionHeartbeat();
    QCoro::Task<> _unlock(bool pinOnly);
    // Stores a gate's flag as true; false (and a message bar) when it could not be.
    [[nodiscard]] bool storeGateFlag(const char *key, const QString &failureText);

    void lock();
    void changed();
    [[nodiscard]] Screen decideScreen() const;
    void syncHomeController();
    void syncGateControllers();

    AppCore &m_core;
    const Clock &m_clock;
    AuthProvider &m_auth;
    Navigator &m_navigator;
    QmlDialogHost &m_dialogs;
    LockGate &m_lock;
    UpdateGate &m_updates;
    SessionGate *m_session;
    Messenger *m_messenger;
    HomeFactory m_homeFactory;
    ConsentFactory m_consentFactory;
    FrameWait m_endOfFrame;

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
    std::optional<AppUpdateInfo> m_requiredUpdate;
    std::optional<AppDownloadProgress> m_updateProgress;
    bool m_isInstallingUpdate = false;

    Screen m_screen = Screen::Launch;
    QPointer<QObject> m_homeController;
    QString m_homeScopeKey;
    QPointer<QObject> m_consentController;
    QPointer<QObject> m_onboardingController;
    bool m_windowInBackground = false;
};
