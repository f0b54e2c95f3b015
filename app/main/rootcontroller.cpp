#include "main/rootcontroller.h"

#include "main/appcore.h"
#include "main/qmldialoghost.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "screens/onboarding/onboardingcontroller.h"
#include "providers/authprovider.h"
#include "services/securestorageservice.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"

#include <QCoro/QCoroTimer>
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
    , m_updates(deps.updates)
    , m_session(deps.session)
    , m_messenger(deps.messenger)
    , m_homeFactory(std::move(homeFactory))
    , m_consentFactory(std::move(deps.consentFactory))
    , m_endOfFrame(std::move(deps.endOfFrame))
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
    delete m_consentController;
    delete m_onboardingController;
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

bool RootController::storeGateFlag(const char *key, const QString &failureText)
{
    bool stored = false;
    try {
        stored = m_core.preferences().setBool(QString::fromLatin1(key), true);
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("Saving %1 failed: %2").arg(QLatin1String(key), QString::fromUtf8(e.what()));
    }
    if (stored)
        return true;
    // Passing the gate unsaved would show it again at the next start, after the
    // user had gone on: it stays until its answer is kept.
    qCWarning(lcApp).noquote() << QStringLiteral("Could not save %1; the screen stays").arg(QLatin1String(key));
    if (m_messenger) {
        Message message = Message::error(failureText);
        message.durationMs = 6000;
        m_messenger->show(std::move(message));
    }
    return false;
}

void RootController::acceptLegalConsent()
{
    if (!storeGateFlag(legalConsentKey, QStringLiteral("Your agreement could not be saved. Check that Corvantix can "
                                                       "write to its data folder, then try again.")))
        return;
    m_legalConsentAccepted = true;
    changed();
}

void RootController::completeOnboarding()
{
    QCoro::connect(_completeOnboarding(), this, [] {});
}

QCoro::Task<> RootController::_completeOnboarding()
{
    QPointer<RootController> self(this);
    if (!storeGateFlag(onboardingKey, QStringLiteral("The setup could not be saved. Check that Corvantix can write "
                                                     "to its data folder, then try again.")))
        co_return;
    // The explanation and any forced PIN show over the onboarding, before the lock.
    try {
        QPointer<QObject> context = this;
        co_await m_lock.ensureMandatoryLock(std::move(context));
    } catch (const std::exception &e) {
        // The lock screen still comes: its unlock asks for a PIN where none exists.
        qCWarning(lcApp) << "Lock set-up error:" << e.what();
    }
    if (!self)
        co_return;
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
        if (m_legalConsentAccepted && m_onboardingCompleted) {
            QPointer<QObject> context = this;
            co_await m_lock.ensureMandatoryLock(std::move(context));
            if (!self)
                co_return;
        }
        co_await _restoreSession();
        if (!self)
            co_return;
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
    for (const PreferenceKeys::TextKey *key :
         {&PreferenceKeys::accessToken, &PreferenceKeys::currentUser, &PreferenceKeys::localVaultUser}) {
        const std::optional<QString> value = secure.read(key->key());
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

QCoro::Task<> RootController::_restoreSession()
{
    QPointer<RootController> self(this);
    if (m_session) {
        try {
            const SessionKeeper::Restored restored = co_await m_session->restoreSession();
            if (!self)
                co_return;
            if (restored.signedIn) {
                m_auth.setUserData(restored.username, restored.email, restored.userId);
                if (restored.hasSyncKey)
                    QCoro::connect(m_session->restoreCloudDataInBackground(), this, [] {});
                else
                    qCInfo(lcApp) << "Cloud encryption key missing on startup; keeping user signed in and "
                                     "skipping cloud restore.";
            } else {
                m_auth.continueOffline();
            }
        } catch (const std::exception &e) {
            qCWarning(lcApp) << "Session restore error:" << e.what();
            if (self && !m_auth.isSignedIn())
                m_auth.continueOffline();
        }
    } else {
        m_auth.continueOffline();
    }
    if (self)
        m_isSessionReady = true;
}

void RootController::refreshUpdateStatus()
{
    QCoro::connect(_refreshUpdateStatus(), this, [] {});
}

void RootController::openRequiredUpdate()
{
    QCoro::connect(_openRequiredUpdate(), this, [] {});
}

QVariantMap RootController::requiredUpdateMap() const
{
    return m_requiredUpdate ? m_requiredUpdate->toVariantMap() : QVariantMap();
}

QVariantMap RootController::updateProgressMap() const
{
    return m_updateProgress ? m_updateProgress->toVariantMap() : QVariantMap();
}

QCoro::Task<> RootController::_refreshUpdateStatus()
{
    if (m_isCheckingUpdate)
        co_return;
    QPointer<RootController> self(this);
    m_isCheckingUpdate = true;
    try {
        const std::optional<AppUpdateInfo> answer = co_await m_updates.checkForUpdate();
        if (self) {
            if (answer && answer->updateAvailable && answer->forceUpdate)
                m_requiredUpdate = answer;
            else
                m_requiredUpdate.reset();
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Update check error:" << e.what();
    }
    if (!self)
        co_return;
    m_isCheckingUpdate = false;
    changed();
}

QCoro::Task<> RootController::_openRequiredUpdate()
{
    if (!m_requiredUpdate || m_isInstallingUpdate)
        co_return;
    QPointer<RootController> self(this);
    m_isInstallingUpdate = true;
    m_updateProgress.reset();
    changed();
    Q_EMIT updateProgressChanged();
    try {
        // Arguments of an awaited call are named locals: GCC 12 mishandles
        // temporaries that live across a suspension.
        AppUpdateInfo info = *m_requiredUpdate;
        std::function<void(const AppDownloadProgress &)> onProgress = [self](const AppDownloadProgress &progress) {
            if (!self)
                return;
            self->m_updateProgress = progress;
            Q_EMIT self->updateProgressChanged();
        };
        const AppSelfUpdateResult result = co_await m_updates.installUpdate(std::move(info), std::move(onProgress));
        if (!self)
            co_return;
        if (result.success) {
            ConfirmRequest ready;
            ready.title = QStringLiteral("Update Ready");
            ready.text = result.message;
            ready.cancelLabel = QStringLiteral("Later");
            ready.confirmLabel = QStringLiteral("OK");
            const bool launch = co_await m_dialogs.confirm(std::move(ready));
            bool launched = false;
            if (self && launch)
                launched = co_await m_updates.launchPreparedUpdateAndExit();
            if (self && launch && !launched) {
                // The screen stays; say why nothing happened.
                const QString why = m_updates.lastLaunchError();
                qCWarning(lcApp).noquote() << "Self-update failed:" << why;
                ConfirmRequest failed;
                failed.title = QStringLiteral("Update Failed");
                failed.text = (why.isEmpty() ? QStringLiteral("The installer could not be started.") : why)
                              + QStringLiteral(" Try again, or download the update from the web site.");
                failed.cancelLabel = QString();
                co_await m_dialogs.confirm(std::move(failed));
            }
        } else {
            qCWarning(lcApp).noquote() << "Self-update failed:" << result.message;
            if (self && m_requiredUpdate && !m_updates.openUpdate(*m_requiredUpdate))
                qCWarning(lcApp) << "Failed to open manual update download page.";
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Self-update error:" << e.what();
    }
    if (!self)
        co_return;
    m_isInstallingUpdate = false;
    m_updateProgress.reset();
    Q_EMIT updateProgressChanged();
    changed();
}

QCoro::Task<> RootController::_runSessionHeartbeat()
{
    if (!m_session || !m_isInitialized || !m_isSessionReady || m_isHeartbeatRunning || !m_auth.isSignedIn())
        co_return;
    QPointer<RootController> self(this);
    m_isHeartbeatRunning = true;
    std::optional<bool> alive;
    try {
        alive = co_await m_session->runSessionHeartbeat();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Session heartbeat error:" << e.what();
    }
    if (!self)
        co_return;
    m_isHeartbeatRunning = false;
    // The service ended this device's session: offline from here on. A locked app
    // stays locked; the home screen after the unlock is the offline one.
    if (alive && !*alive) {
        m_auth.continueOffline();
        changed();
    }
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
        // A named argument: GCC 12 mishandles temporaries across a suspension.
        QPointer<QObject> context = this;
        if (pinOnly)
            unlocked = co_await m_lock.authenticateWithPinOnly(std::move(context));
        else
            unlocked = co_await m_lock.authenticateToUnlock(std::move(context));
        if (self) {
            // Unlock once the frame under way is drawn, so the prompt's last frame
            // never shows the vault.
            if (m_endOfFrame)
                co_await m_endOfFrame();
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Unlock error:" << e.what();
        unlocked = false;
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
        // A demanded update covers everything: no page stays above it.
        if (next == Screen::RequiredUpdate)
            m_navigator.popToRoot();
        m_screen = next;
        syncGateControllers();
        syncHomeController();
        Q_EMIT screenChanged();
    }
}

void RootController::syncGateControllers()
{
    bool changedAny = false;
    // A gate's controller lives while its screen is due, and a new one is made each
    // time the gate comes back.
    // A dropped controller goes once the views have let go of its screen; no
    // notification, so the leaving screen never sees it as null.
    const auto drop = [](QPointer<QObject> &controller) {
        if (controller) {
            controller->deleteLater();
            controller = nullptr;
        }
    };
    if (m_screen == Screen::LegalConsent) {
        if (!m_consentController && m_consentFactory) {
            m_consentController = m_consentFactory(this, [self = QPointer<RootController>(this)] {
                if (self)
                    self->acceptLegalConsent();
            });
            QJSEngine::setObjectOwnership(m_consentController, QJSEngine::CppOwnership);
            changedAny = true;
        }
    } else {
        drop(m_consentController);
    }
    if (m_screen == Screen::Onboarding) {
        if (!m_onboardingController) {
            m_onboardingController = new OnboardingController(
                [self = QPointer<RootController>(this)]() -> QCoro::Task<> {
                    if (self)
                        co_await self->_completeOnboarding();
                },
                this);
            QJSEngine::setObjectOwnership(m_onboardingController, QJSEngine::CppOwnership);
            changedAny = true;
        }
    } else {
        drop(m_onboardingController);
    }
    if (changedAny)
        Q_EMIT gateControllersChanged();
}

RootController::Screen RootController::decideScreen() const
{
    if (!m_startupLogoDone || !m_isInitialized || !m_isSessionReady)
        return Screen::Launch;
    if (m_requiredUpdate)
        return Screen::RequiredUpdate;
    if (!m_legalConsentAccepted)
        return Screen::LegalConsent;
    if (!m_onboardingCompleted)
        return Screen::Onboarding;
    if (m_isLocked)
        return Screen::Locked;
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
