#include "main/appentry.h"

#include "main/appcore.h"
#include "main/vaultlistmodel.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/hostinfo.h"
#include "platform/logging.h"
#include "platform/randomsource.h"
#include "providers/themeprovider.h"
#include "services/vaultaccounts.h"
#include "storage/storeerror.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickView>

namespace {

// Everything the running app owns; a child of the view, so it ends with the UI.
class AppInstance final : public QObject
{
public:
    AppInstance(const QStringList &arguments, QObject *parent)
        : QObject(parent)
        , folders(SystemFolders::dataDirOverride(arguments))
        , core(Platform{clock, folders, host, random})
        , theme(new ThemeProvider(core.preferences(), this))
        , vaultModel(new VaultListModel(this))
    {
        // Loaded before the first frame, so it is drawn in the stored theme.
        theme->loadPreferences();
    }

    SystemClock clock;
    SystemFolders folders;
    SystemHostInfo host;
    SystemRandomSource random;
    AppCore core;
    ThemeProvider *theme;
    VaultListModel *vaultModel;
};

} // namespace

bool corvantix_app_main(QQuickView *view, const QStringList *arguments)
{
    AppInstance *app = nullptr;
    try {
        app = new AppInstance(arguments ? *arguments : QStringList(), view);
        app->vaultModel->setAccounts(app->core.accounts().accountsNewestFirst());
    } catch (const StoreError &e) {
        qCCritical(lcApp) << "Could not open the vault:" << e.message();
        delete app;
        return false;
    }

    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Qt 6.4 has no colour-scheme hint; a dark window palette is the system's word.
    const bool systemDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    view->setInitialProperties({{QStringLiteral("vaultModel"), QVariant::fromValue(app->vaultModel)},
                                {QStringLiteral("theme"), QVariant::fromValue(app->theme)},
                                {QStringLiteral("systemDark"), systemDark}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/main/Main.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const QQmlError &error : view->errors())
            qCCritical(lcApp) << error.toString();
        return false;
    }
    return true;
}
