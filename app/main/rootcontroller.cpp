#include "main/rootcontroller.h"

#include "main/appcore.h"
#include "main/qmldialoghost.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/navigator.h"
#include "providers/authprovider.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"

#include <QJSEngine>
#include <QTimer>
#include <QWindow>

void QtTimerSource::start(std::chrono::milliseconds interval, bool repeat, QObject *context,
                          std::function<void()> task)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(!repeat);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, context, [timer, repeat, task = std::move(task)] {
        if (!repeat)
            timer->deleteLater();
        task();
    });
    timer->start();
}

RootController::RootController(Dependencies deps, HomeFactory homeFactory, QObject *parent)
    : QObject(parent)
    , m_core(deps.core)
    , m_clock(deps.clock)
    , m_auth(deps.auth)
    , m_navigator(deps.navigator)
    , m_dialogs(deps.dialogs)
    , m_lock(deps.lock)
    , m_homeFactory(std::move(homeFactory))
{
    deps.timers.start(updateInterval, true, this, [this] { QCoro::connect(_refreshUpdateStatus(), this, [] {}); });
    deps.timers.start(heartbeatInterval, true, this, [this] { QCoro::connect(_runSessionHeartbeat(), this, [] {}); });
    deps.timers.start(startupLogoDuration, false, this, [this] { _finishStartupLogo(); });
    // A change of user (or between signed in and offline) gets a fresh home screen.
    connect(&m_auth, &AuthProvider::changed, this, &RootController::syncHomeController);
}

RootController::~RootController()
{
    delete m_homeController;
}

void RootController::watchWindow(QWindow *window)
{
    const auto inBackground = [](QWindow::Visibility visibility) {
        return visibility == QWindow::Minimized || visibility == QWindow::Hidden;
    };
    m_windowInBackground = inBackground(window->visibility());
    connect(window, &QWindow::visibilityChanged, this, [this, inBackground](QWindow::Visibility visibility) {
        // Focus moving to another window is not the background; minimising or hiding is.
        const bool background = inBackground(visibility);
        if (background == m_windowInBackground)
            return;
        m_windowInBackground = background;
        qCDebug(lcApp) << (background ? "Window went to the background" : "Window came back");
        appLifecycleChanged(background ? Lifecycle::Hidden : Lifecycle::Resumed);
    });
}

void RootController::onFirstFrame()
{
    if (m_initStarted)
        return;
    m_initStarted = true;
    QCoro::connect(_initializeApp(), this, [] {});
}

void RootController::appLifecycleChanged(Lifecycle state)
{
    // The system's own verification prompt must not lock the app again.
    if (m_isUnlocking || !m_isInitialized)
        return;
    switch (state) {
    case Lifecycle::Hidden:
        if (!m_isLocked) {
            m_backgroundedAt = m_clock.nowMs();
            m_lock.recordAppActivity();
        }
        return;
    case Lifecycle::Resumed:
        if (m_backgroundedAt) {
            const qint64 elapsed = m_clock.nowMs() - *m_backgroundedAt;
            m_backgroundedAt.reset();
            if (elapsed >= backgroundLockMs) {
                qCDebug(lcApp) << "Locking after" << elapsed << "ms in the background";
                lock();
            }
        }
        QCoro::connect(_refreshUpdateStatus(), this, [] {});
        QCoro::connect(_runSessionHeartbeat(), this, [] {});
        return;
    }
}

void RootController::unlockApp()
{
    QCoro::connect(_unlock(false), this, [] {});
}

void RootController::unlockWithPin()
{
    QCoro::connect(_unlock(true), this, [] {});
}

void RootController::acceptLegalConsent()
{
    m_core.preferences().setBool(QString::fromLatin1(legalConsentKey), true);
    m_legalConsentAccepted = true;
    changed();
}

void RootController::completeOnboarding()
{
    m_core.preferences().setBool(QString::fromLatin1(onboardingKey), true);
    m_onboardingCompleted = true;
    lock();
}

QCoro::Task<> RootController::_initializeApp()
{
    QPointer<RootController> self(this);
    try {
        _loadFirstRunState();
        co_await _refreshUpdateStatus();
        if (!self)
            co_return;
        // The one-time lock explanation joins here with the lock service.
        _restoreSession();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "App init error:" << e.what();
        m_isSessionReady = true;
    }
    if (!self)
        co_return;
    m_isInitialized = true;
    m_isLocked = true;
    changed();
    co_await _runSessionHeartbeat();
}

void RootController::_finishStartupLogo()
{
    m_startupLogoDone = true;
    changed();
}

void RootController::_loadFirstRunState()
{
    PreferenceStore &prefs = m_core.preferences();
    const QString consentKey = QString::fromLatin1(legalConsentKey);
    const QString onboardKey = QString::fromLatin1(onboardingKey);
    const std::optional<bool> consent = prefs.getBool(consentKey);
    const std::optional<bool> onboarded = prefs.getBool(onboardKey);
    const bool firstRun = _isFirstRunInstall();
    m_legalConsentAccepted = consent.value_or(!firstRun);
    m_onboardingCompleted = onboarded.value_or(!firstRun);
    // Users of earlier versions never see these screens.
    if (!firstRun) {
        if (!consent)
            prefs.setBool(consentKey, true);
        if (!onboarded)
            prefs.setBool(onboardKey, true);
    }
}

bool RootController::_isFirstRunInstall()
{
    SecureStorageService &secure = m_core.secureStorage();
    for (const auto *key : {"access_token", "current_user", "local_vault_user"}) {
        const std::optional<QString> value = secure.read(QString::fromLatin1(key));
        if (value && !value->isEmpty())
            return false;
    }
    RecordStore &store = m_core.recordStore();
    if (store.openBox(QStringLiteral("otp_accounts")).size() > 0)
        return false;
    try {
        if (store.openBox(QStringLiteral("otp_accounts_default")).size() > 0)
            return false;
    } catch (const StoreError &e) {
        qCWarning(lcApp) << "First-run default vault check failed:" << e.message();
    }
    return true;
}

void RootController::_restoreSession()
{
    // Signing in arrives with the account service; until then every start is the
    // offline vault, whatever an earlier version left behind.
    m_auth.continueOffline();
    m_isSessionReady = true;
}

QCoro::Task<> RootController::_refreshUpdateStatus()
{
    if (m_isCheckingUpdate)
        co_return;
    m_isCheckingUpdate = true;
    // The update service answers here once it exists; no check means no demanded update.
    m_isCheckingUpdate = false;
}

QCoro::Task<> RootController::_runSessionHeartbeat()
{
    if (!m_isInitialized || !m_isSessionReady || m_isHeartbeatRunning || !m_auth.isSignedIn())
        co_return;
    m_isHeartbeatRunning = true;
    // The account service's heartbeat plugs in here.
    m_isHeartbeatRunning = false;
}

QCoro::Task<> RootController::_unlock(bool pinOnly)
{
    if (m_isUnlocking)
        co_return;
    m_isUnlocking = true;
    changed();
    QPointer<RootController> self(this);
    bool unlocked = false;
    try {
        if (pinOnly)
            unlocked = co_await m_lock.authenticateWithPinOnly();
        else
            unlocked = co_await m_lock.authenticateToUnlock();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Unlock error:" << e.what();
    }
    if (!self)
        co_return;
    if (unlocked) {
        m_lock.recordAppActivity();
        m_isLocked = false;
        m_backgroundedAt.reset();
    }
    m_isUnlocking = false;
    changed();
}

void RootController::lock()
{
    // Nothing opened above the home screen stays over the lock.
    m_isLocked = true;
    m_navigator.popToRoot();
    m_dialogs.dismissAll();
    changed();
}

void RootController::changed()
{
    Q_EMIT stateChanged();
    const Screen next = decideScreen();
    if (next != m_screen) {
        m_screen = next;
        syncHomeController();
        Q_EMIT screenChanged();
    }
}

RootController::Screen RootController::decideScreen() const
{
    if (!m_startupLogoDone || !m_isInitialized || !m_isSessionReady)
        return Screen::Launch;
    // The required-update, consent, onboarding and lock gates join here with their screens.
    return Screen::Home;
}

void RootController::syncHomeController()
{
    if (m_screen != Screen::Home || !m_homeFactory)
        return;
    const QString key = m_auth.sessionScopeKey();
    if (m_homeController && key == m_homeScopeKey)
        return;
    // The pages and dialogs of the previous session go with its home screen.
    m_navigator.popToRoot();
    m_dialogs.dismissAll();
    QObject *previous = m_homeController;
    m_homeScopeKey = key;
    m_homeController = m_homeFactory(this);
    if (m_homeController)
        QJSEngine::setObjectOwnership(m_homeController, QJSEngine::CppOwnership);
    Q_EMIT homeControllerChanged();
    // After the views let go of it: their removal was queued first.
    if (previous)
        previous->deleteLater();
}
