#include "main/appentry.h"

#include "main/appcore.h"
#include "main/vaultlistmodel.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/hostinfo.h"
#include "platform/logging.h"
#include "platform/randomsource.h"
#include "services/vaultaccounts.h"
#include "storage/storeerror.h"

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
        , vaultModel(new VaultListModel(this))
    {
    }

    SystemClock clock;
    SystemFolders folders;
    SystemHostInfo host;
    SystemRandomSource random;
    AppCore core;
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
    view->setInitialProperties({{QStringLiteral("vaultModel"), QVariant::fromValue(app->vaultModel)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvantix/App/main/Main.qml")));
    if (view->status() != QQuickView::Ready) {
        for (const QQmlError &error : view->errors())
            qCCritical(lcApp) << error.toString();
        return false;
    }
    return true;
}
