// authdesk: creates the window, loads the app library from the "data" folder beside
// the executable and runs the event loop.
#include "main/appentry.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>
#include <cstdio>

namespace {

QString appLibraryPath()
{
    const QDir dataDir(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
#if defined(Q_OS_WIN)
    return dataDir.filePath(QStringLiteral("app.dll"));
#else
    return dataDir.filePath(QStringLiteral("libapp.so"));
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvantix Authenticator"));
    QGuiApplication::setOrganizationName(QStringLiteral("Corvantix"));

    QLibrary library(appLibraryPath());
    const auto start = reinterpret_cast<CorvantixAppMain>(library.resolve("corvantix_app_main"));
    if (!start) {
        std::fprintf(stderr, "authdesk: cannot load the app library: %s\n", qPrintable(library.errorString()));
        return 1;
    }

    QQuickView view;
    view.setTitle(QStringLiteral("Corvantix Authenticator"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    view.setMinimumSize(QSize(800, 600));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (!start(&view, &arguments))
        return 1;
    view.show();
    const int code = QGuiApplication::exec();
    return code == 0 ? 0 : 1;
}
