#include "main/appentry.h"
#include "main/keyringseam.h"

#include "lock/backoffcopy.h"
#include "lock/biometricservice.h"
#include "lock/polkituserverifier.h"
#include "main/appcore.h"
#include "main/applockgate.h"
#include "main/appupdategate.h"
#include "main/contextpages.h"
#include "main/desktopurllauncher.h"
#include "main/idlewatch.h"
#include "main/logindsession.h"
#include "main/qmldialoghost.h"
#include "main/qmlmessenger.h"
#include "main/qmlnavigator.h"
#include "main/qmlfilepicker.h"
#include "main/rootcontroller.h"
#include "platform/timersource.h"
#include "main/systemclipboard.h"
#include "main/forgetfulclipboard.h"
#include "main/tabfence.h"
#include "main/themebridge.h"
#include "main/timedateclocksync.h"
#include "platform/uicontext.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/hostinfo.h"
#include "platform/logging.h"
#include "platform/privatefiles.h"
#include "platform/randomsource.h"
#include "providers/authprovider.h"
#include "providers/themeprovider.h"
#include "screens/encryption/vaultencryptionflows.h"
#include "screens/encryption/vaultpasswordgate.h"
#include "screens/encryption/vaultpasswordthrottle.h"
#include "screens/home/homecontroller.h"
#include "screens/legal/legalconsentcontroller.h"
#include "screens/onboarding/onboardingcontroller.h"
#include "screens/showqr/qrimageprovider.h"
#include "services/vaultrepository.h"
#include "storage/preferencestore.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"
#include "transfer/backupservice.h"
#include "vaultkey/keyring.h"
#include "vaultkey/secretservicekeyring.h"
#include "vaultkey/vaultkeyservice.h"
#include "account/accountapi.h"
#include "account/accountapiclient.h"
#include "account/authclient.h"
#include "account/backupcodeclient.h"
#include "account/deviceclient.h"
#include "account/notificationclient.h"
#include "account/removalquestion.h"
#include "account/vaultsync.h"
#include "web/appratingservice.h"
#include "web/legaldocumentservice.h"
#include "web/webclient.h"
#include "widgets/faviconcache.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <atomic>

namespace {

Keyring *testKeyring = nullptr;


// The root's session gate answered by the session keeper.
class KeeperSessionGate final : public SessionGate
{
public:
    explicit KeeperSessionGate(SessionKeeper &keeper) : m_keeper(keeper) {}
    QCoro::Task<SessionKeeper::Restored> restoreSession() override { return m_keeper.restoreSession(); }
    QCoro::Task<> restoreCloudDataInBackground() override { return m_keeper.restoreCloudDataInBackground(); }
    QCoro::Task<std::optional<bool>> runSessionHeartbeat() override { return m_keeper.runSessionHeartbeat(); }

private:
    SessionKeeper &m_keeper;
};

// Everything the running app owns; a child of the view, so it ends with the UI.
// Declared so that users go before what they use: the root (and the home controller
// it owns) first, the core last.
class AppInstance final : public QObject
{
public:
    AppInstance(const QStringList &arguments, QObject *parent)
        : QObject(parent)
        , folders(SystemFolders::dataDirOverride(arguments))
        , core(Platform{clock, folders, host, random})
        , theme(core.preferences())
        , themeBridge(theme)
        , backoffCopy(core.recordStore().openBox(QStringLiteral("settings")))
        , biometric(verifier, core.secureStorage(), core.preferences(), dialogs, random, clock, &backoffCopy)
        , lock(biometric, core.preferences(), clock, dialogs)
        , lockGate(lock)
        , accountApi(AccountDependencies{core.secureStorage(), core.preferences(), clock, host, core.otp()},
                     AccountApi::baseUrl())
        , vaultSync(accountApi, core.recordStore(), core.vault())
        , authClient(accountApi, vaultSync)
        , notifications(accountApi)
        , sessionKeeper(accountApi, authClient, vaultSync)
        , sessionGate(sessionKeeper)
        , context{clock, dialogs, navigator, messenger, clipboard, theme, auth, urls, filePicker, lock}
        , legalDocuments(&web)
        , updates(AppUpdateService::defaultDownloadsFolder(), updateOptions())
        , updateGate(updates)
        , root(rootDependencies(), [this](QObject *owner) { return makeHomeController(owner); })
    {
        // An otpauth link the desktop opened the app with, or handed to it while it
        // runs (the runner keeps it as this property): the add page, filled from it,
        // once the vault is unlocked.
        QObject::connect(&root, &RootController::homeControllerChanged, this, &AppInstance::takeStartLink);
        QObject::connect(&root, &RootController::screenChanged, this, &AppInstance::takeStartLink);
        qApp->installEventFilter(this);
        // Deletions from the service that would remove many accounts ask first.
        vaultSync.setRemovalGuard(&removalQuestion);
        vaultSync.setBackupBeforeRemoval([this] { return backups.backupIfSetUp(); });
        QObject::connect(&root, &RootController::screenChanged, &clipboard, [this] {
            if (root.screen() == RootController::Screen::Locked)
                clipboard.forget();
        });
        // Vault encryption is offered once, on the home screen after the first unlock.
        QObject::connect(&root, &RootController::screenChanged, this, [this] {
            if (root.screen() == RootController::Screen::Home)
                QCoro::connect(encryption.offerOnce(&root), this, [] {});
        });
        // A session the service ended (failed refresh, revoked) makes the app offline.
        QObject::connect(&accountApi, &AccountApiClient::sessionEnded, &auth, [this] {
            if (auth.isSignedIn())
                auth.continueOffline();
        });
    }

    ~AppInstance() override { qApp->removeEventFilter(this); }

    // Opens the add page for the start link, if there is one and the home screen is
    // showing; otherwise the link waits for the next unlock.
    void takeStartLink()
    {
        auto *home = qobject_cast<HomeController *>(root.homeController());
        const QString link = qApp->property(startLinkProperty).toString();
        if (!home || root.screen() != RootController::Screen::Home || link.isEmpty())
            return;
        qApp->setProperty(startLinkProperty, QVariant());
        home->addAccountFromLink(link);
    }

    // A link a later start handed over arrives as a change of the property.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == startLinkProperty)
            takeStartLink();
        return QObject::eventFilter(watched, event);
    }

    static constexpr char startLinkProperty[] = "corvantixStartLink";

    AppUpdateService::Options updateOptions()
    {
        AppUpdateService::Options options;
        options.urls = &urls;
        options.web = &web;
        return options;
    }

    RootController::Dependencies rootDependencies()
    {
        RootController::Dependencies deps{core, clock, auth, navigator, dialogs, vaultLock, updateGate, timers};
        deps.vaultKeys = &vaultKeys;
        deps.session = &sessionGate;
        deps.messenger = &messenger;
        deps.desktop = &desktopSession;
        deps.idle = &idleWatch;
        deps.clipboard = &clipboard;
        deps.consentFactory = [this](QObject *owner, std::function<void()> onAccepted) -> QObject * {
            auto *consent = new LegalConsentController(context, legalDocuments, owner);
            QObject::connect(consent, &LegalConsentController::accepted, consent, std::move(onAccepted));
            return consent;
        };
        deps.onboardingFactory = [](QObject *owner, std::function<QCoro::Task<>()> complete) -> QObject * {
            return new OnboardingController(std::move(complete), owner);
        };
        return deps;
    }

    QObject *makeHomeController(QObject *owner)
    {
        return new HomeController(context,
                                  HomeServices{core.vault(), core.currentUser(), core.otp(), core.preferences(), &clockSync,
                                               &backups},
                                  {accountApi, authClient, vaultSync, notifications}, pages, owner);
    }

    SystemClock clock;
    SystemFolders folders;
    SystemHostInfo host;
    SystemRandomSource random;
    AppCore core;
    ThemeProvider theme;
    AuthProvider auth;
    ThemeBridge themeBridge;
    SystemClipboard systemClipboard;
    DesktopUrlLauncher urls;
    QmlMessenger messenger;
    QmlDialogHost dialogs;
    QmlNavigator navigator;
    QmlFilePicker filePicker;
    PolkitUserVerifier verifier;
    // The wrong-PIN counters' second home, beside the preference file's.
    BoxBackoffCopy backoffCopy;
    BiometricService biometric;
    AppLockService lock;
    AppLockGate lockGate;
    // The vault key: in the desktop's keyring (or the one a test handed in), or
    // wrapped with a password asked at every unlock.
    std::unique_ptr<Keyring> desktopKeyring{testKeyring ? nullptr : std::make_unique<SecretServiceKeyring>()};
    VaultKeyService vaultKeys{core, testKeyring ? *testKeyring : *desktopKeyring};
    BoxBackoffCopy passwordBackoffCopy{core.recordStore().openBox(QStringLiteral("settings")),
                                       QStringLiteral("vault_password_backoff")};
    VaultPasswordThrottle passwordThrottle{core.preferences(), host, random, clock, &passwordBackoffCopy};
    PasswordGenerator passwordGenerator{random};
    VaultPasswordGate vaultLock{lockGate, vaultKeys, dialogs, passwordThrottle, passwordGenerator};
    VaultEncryptionFlows encryption{vaultKeys, passwordThrottle, dialogs, messenger, core.preferences(), random};
    AccountApiClient accountApi;
    VaultSync vaultSync;
    RemovalQuestion removalQuestion{dialogs};
    AuthClient authClient;
    NotificationClient notifications;
    DeviceClient devices{accountApi};
    BackupCodeClient backupCodes{accountApi, folders};
    SessionKeeper sessionKeeper;
    KeeperSessionGate sessionGate;
    QtTimerSource timers;
    // Copies leave the clipboard after the chosen time, on lock and when the app ends.
    ForgetfulClipboard clipboard{systemClipboard, timers, [this] { return lock.clipboardClearSeconds(); }};
    UiContext context;
    WebClient web;
    LegalDocumentService legalDocuments;
    AppUpdateService updates;
    AppUpdateGate updateGate;
    AppRatingService ratings{&web};
    // After every change of the vault, an encrypted backup into the folder the user chose.
    BackupService backups{core.recordStore(), core.vault(), core.secureStorage(), core.preferences(), clock};
    ContextPages pages{context,
                       {accountApi, authClient, vaultSync, devices, notifications, backupCodes},
                       {core.secureStorage(), core.currentUser(), random, core.accounts(), core.otp(), legalDocuments,
                        updates, ratings, timers, &backups, &encryption}};
    TimedateClockSync clockSync;
    LogindSession desktopSession;
    IdleWatch idleWatch{timers, clock, [this] { return lock.autoLockAfter(); }};
    RootController root;
};

} // namespace

namespace {

// The window says why the vault could not be opened, instead of the app not
// appearing at all; its Quit (and Escape) closes the window, which ends the app.
bool showStartProblem(QQuickView *view, const QString &problem)
{
    QObject::connect(view->engine(), &QQmlEngine::quit, view, &QWindow::close, Qt::QueuedConnection);
    view->setColor(Qt::white);
    view->setInitialProperties({{QStringLiteral("problem"), problem}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/main/StartProblem.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const QQmlError &error : view->errors())
            qCCritical(lcApp) << error.toString();
        return false;
    }
    return true;
}

} // namespace

void corvantix_use_keyring(Keyring *keyring)
{
    testKeyring = keyring;
}

bool corvantix_app_main(QQuickView *view, const QStringList *arguments)
{
    // Before the stores open: nothing this process creates (the favicon disk cache,
    // Qt's lock and temporary files included) is open to group or others. The
    // stores set 0600/0700 themselves as well.
    PrivateFiles::restrictProcessUmask();
    AppInstance *app = nullptr;
    try {
        app = new AppInstance(arguments ? *arguments : QStringList(), view);
    } catch (const StoreError &e) {
        qCCritical(lcApp) << "Could not open the vault:" << e.message();
        delete app;
        return showStartProblem(view, e.message());
    }
    // Before the first frame, so that frame is already in the stored theme.
    app->theme.loadPreferences();
    app->themeBridge.refresh();
    ThemeBridge::registerForQml(&app->themeBridge);
    view->setColor(app->themeBridge.colors().background);

    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->engine()->addImageProvider(QrImageProvider::providerId(), new QrImageProvider);   // the engine owns it
    FaviconCache::install(*view->engine(), app->folders.applicationSupport() + QStringLiteral("/favicons"));
    view->setInitialProperties({{QStringLiteral("root"), QVariant::fromValue(&app->root)},
                                {QStringLiteral("navigator"), QVariant::fromValue(&app->navigator)},
                                {QStringLiteral("dialogs"), QVariant::fromValue(&app->dialogs)},
                                {QStringLiteral("messenger"), QVariant::fromValue(&app->messenger)},
                                {QStringLiteral("filePicker"), QVariant::fromValue(&app->filePicker)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/main/Main.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const QQmlError &error : view->errors())
            qCCritical(lcApp) << error.toString();
        return false;
    }

    app->root.watchWindow(view);
    new TabFence(view);   // the window owns it
    // Input anywhere in the app counts, dialogs and pages included.
    app->idleWatch.watch(QCoreApplication::instance());
    QCoro::connect(app->desktopSession.start(), &app->desktopSession, [](bool) {});
    // frameSwapped comes from the render thread: hop to the UI thread, once.
    auto started = std::make_shared<std::atomic_bool>(false);
    QObject::connect(
        view, &QQuickWindow::frameSwapped, &app->root,
        [started, root = &app->root] {
            if (!started->exchange(true))
                QMetaObject::invokeMethod(root, &RootController::onFirstFrame, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return true;
}
