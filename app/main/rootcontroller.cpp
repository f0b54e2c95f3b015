#include "main/rootcontroller.h"

#include "main/appcore.h"
#include "main/idlewatch.h"
#include "main/qmldialoghost.h"
#include "platform/clock.h"
#include "platform/desktopsession.h"
#include "platform/logging.h"
#include "platform/navigator.h"
#include "platform/timersource.h"
#include "providers/authprovider.h"
#include "vaultkey/vaultkeyservice.h"

#include <QJSEngine>
#include <QWindow>

RootController::RootController(Dependencies deps, HomeFactory homeFactory, QObject *parent)
    : QObject(parent)
    , m_clock(deps.clock)
    , m_auth(deps.auth)
    , m_navigator(deps.navigator)
    , m_dialogs(deps.dialogs)
    , m_lock(deps.lock)
    , m_homeFactory(std::move(homeFactory))
    , m_consentFactory(std::move(deps.consentFactory))
    , m_onboardingFactory(std::move(deps.onboardingFactory))
    , m_firstRun(deps.core.preferences(), deps.core.secureStorage(), deps.core.recordStore(), deps.messenger)
    , m_sessions(deps.session, deps.auth, deps.timers)
    , m_lockScreen(deps.lock, std::move(deps.endOfFrame), &deps.core.platform().host)
    , m_requiredUpdate(deps.updates, deps.dialogs, deps.timers, deps.clipboard)
    , m_vaultKeys(deps.vaultKeys)
    , m_keyringWait(deps.vaultKeys)
{
    deps.timers.start(startupLogoDuration, false, this, [this] {
        m_startupLogoDone = true;
        changed();
    });
    // A change of user (or between signed in and offline) gets a fresh home screen.
    connect(&m_auth, &AuthProvider::changed, this, &RootController::syncHomeController);
    connect(&m_sessions, &SessionMonitor::sessionEnded, this, &RootController::changed);
    connect(&m_requiredUpdate, &RequiredUpdateController::requiredChanged, this, &RootController::changed);
    connect(&m_lockScreen, &LockScreenController::unlocked, this, [this] {
        m_isLocked = false;
        m_backgroundedAt.reset();
    });
    connect(&m_lockScreen, &LockScreenController::unlockingChanged, this, &RootController::changed);
    m_lockScreen.setAfterUnlock([this]() -> QCoro::Task<> { return _afterUnlock(); });
    connect(&m_keyringWait, &KeyringWaitController::stateChanged, this, &RootController::changed);
    connect(&m_keyringWait, &KeyringWaitController::opened, this,
            [this] { QCoro::connect(_startUp(), this, [] {}); });
    if (deps.desktop) {
        connect(deps.desktop, &DesktopSession::sessionLocked, this, [this] { lockNow("the desktop session locked"); });
        connect(deps.desktop, &DesktopSession::goingToSleep, this, [this] { lockNow("the computer goes to sleep"); });
    }
    if (IdleWatch *idle = deps.idle) {
        connect(idle, &IdleWatch::idle, this, [this] { lockNow("no input for the chosen time"); });
        // The unlock may have been typed into the system's prompt, not this window.
        connect(&m_lockScreen, &LockScreenController::unlocked, idle, &IdleWatch::reset);
    }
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
    if (m_lockScreen.isUnlocking() || !m_isInitialized)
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
        QCoro::connect(m_requiredUpdate.refresh(), this, [] {});
        QCoro::connect(m_sessions.beat(), this, [] {});
        return;
    }
}

void RootController::lockNow(const char *why)
{
    // An unlock under way is the user at the keyboard; a locked app stays as it is.
    if (!m_isInitialized || m_isLocked || m_lockScreen.isUnlocking())
        return;
    qCDebug(lcApp) << "Locking:" << why;
    m_backgroundedAt.reset();
    lock();
}

void RootController::acceptLegalConsent()
{
    if (m_firstRun.acceptLegalConsent())
        changed();
}

QCoro::Task<> RootController::_completeOnboarding()
{
    QPointer<RootController> self(this);
    if (!m_firstRun.storeOnboardingCompleted())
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
    m_firstRun.setOnboardingCompleted();
    lock();
}

bool RootController::unlocksWithPassword() const
{
    return m_vaultKeys && m_vaultKeys->protection() == VaultKeyService::Protection::Password;
}

QCoro::Task<> RootController::_initializeApp()
{
    QPointer<RootController> self(this);
    // The vault key before anything reads the vault: a keyring that does not answer
    // keeps its screen up (with Try again) and the vault untouched.
    bool opened = false;
    try {
        opened = co_await m_keyringWait.open();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "Vault key error:" << e.what();
    }
    if (!self)
        co_return;
    if (!opened) {
        changed();
        co_return;
    }
    co_await _startUp();
}

QCoro::Task<> RootController::_afterUnlock()
{
    if (!m_restoreAfterUnlock)
        co_return;
    m_restoreAfterUnlock = false;
    co_await m_sessions.restore();
}

QCoro::Task<> RootController::_startUp()
{
    QPointer<RootController> self(this);
    // A password-wrapped key opens at the unlock: the protected values (the signed-in
    // session among them) are read only after it.
    const bool keyAtUnlock = m_vaultKeys && m_vaultKeys->protection() == VaultKeyService::Protection::Password
        && !m_vaultKeys->hasKey();
    const bool encrypted = m_vaultKeys && m_vaultKeys->protection() != VaultKeyService::Protection::Off;
    try {
        m_firstRun.load(encrypted);
        co_await m_requiredUpdate.refresh();
        if (!self)
            co_return;
        if (m_firstRun.legalConsentAccepted() && m_firstRun.onboardingCompleted()) {
            QPointer<QObject> context = this;
            co_await m_lock.ensureMandatoryLock(std::move(context));
            if (!self)
                co_return;
        }
        if (keyAtUnlock) {
            m_restoreAfterUnlock = true;
            m_sessions.markReady();
        } else {
            co_await m_sessions.restore();
        }
        if (!self)
            co_return;
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "App init error:" << e.what();
        m_sessions.markReady();
    }
    if (!self)
        co_return;
    m_isInitialized = true;
    m_isLocked = true;
    m_sessions.start();
    changed();
    co_await m_sessions.beat();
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
        if (!m_onboardingController && m_onboardingFactory) {
            m_onboardingController = m_onboardingFactory(this, [self = QPointer<RootController>(this)]() -> QCoro::Task<> {
                if (self)
                    co_await self->_completeOnboarding();
            });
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
    if (!m_startupLogoDone)
        return Screen::Launch;
    if (m_keyringWait.waiting())
        return Screen::KeyringUnavailable;
    if (!m_isInitialized || !m_sessions.isReady())
        return Screen::Launch;
    if (m_requiredUpdate.isRequired())
        return Screen::RequiredUpdate;
    if (!m_firstRun.legalConsentAccepted())
        return Screen::LegalConsent;
    if (!m_firstRun.onboardingCompleted())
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
    // The pages and dialogs of a signed-in session show that account: they go with
    // its home screen. Signing in keeps the offline pages, so the page that asked for
    // it (settings) gets the user back.
    if (m_homeController && m_wasSignedIn) {
        m_navigator.popToRoot();
        m_dialogs.dismissAll();
    }
    m_wasSignedIn = m_auth.isSignedIn();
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
