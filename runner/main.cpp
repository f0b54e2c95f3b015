// authdesk: creates the window, loads the app library from its "data" folder and
// runs the event loop.
#include "instancechannel.h"
#include "main/appentry.h"
#include "platform/folders.h"
#include "platform/processhardening.h"
#include "quitsignals.h"
#include "startlink.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibrary>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(Q_OS_WIN)
#include <QAbstractNativeEventFilter>
#include <cstdio>
#include <dwmapi.h>
#include <objbase.h>
#include <windows.h>
#endif

#if defined(Q_OS_LINUX)
#include <QFile>
#include <ctime>
#include <unistd.h>
#endif

namespace {

const QSize initialSize(1280, 720);
// Small enough to sit beside another window on a laptop screen; every screen lays
// out for it (scrolling where it must) without clipping.
const QSize minimumSize(400, 480);

// The "data" folder beside the executable (the build tree, a portable copy), else
// the installed one, found relative to the executable so any prefix works.
QString appLibraryPath()
{
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("app.dll");
#else
    const QString name = QStringLiteral("libapp.so");
#endif
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(QStringLiteral("data/") + name);
#if defined(CORVANTIX_INSTALLED_DATA_DIR)
    if (!QFileInfo::exists(beside))
        return QDir::cleanPath(here.filePath(QStringLiteral(CORVANTIX_INSTALLED_DATA_DIR "/") + name));
#endif
    return beside;
}

// The icon of every window, and the desktop entry that names the app (taskbars
// match windows to it; on Wayland it is the window's app id).
void setDesktopIdentity()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/com.corvantix.Authenticator.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.corvantix.Authenticator"));
}

// Centred in the work area of the screen under the mouse pointer.
void centreUnderPointer(QWindow &window)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window.size().boundedTo(area.size()).expandedTo(window.minimumSize());
    window.resize(size);
    window.setPosition(area.x() + qMax(0, (area.width() - size.width()) / 2),
                       area.y() + qMax(0, (area.height() - size.height()) / 2));
}

// Measured under Xvfb without a GPU (bench/measure-ui.sh): the software scene graph
// draws our flat components with about 60 MB where OpenGL on llvmpipe takes about
// 155 MB, reaches the first frame sooner, and repaints only what changed, so the
// home screen's one-second tick costs a fraction of the idle CPU. The views use no
// shader effects, so they look the same either way. QT_QUICK_BACKEND still decides
// when it is set ("rhi" for the GPU path).
void chooseSceneGraph()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// Milliseconds since the process began, taken from the kernel's record of its start
// so the dynamic loading before main() counts too; -1 where that is unknown.
qint64 msSinceProcessStart()
{
#if defined(Q_OS_LINUX)
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Field 22 (starttime, clock ticks after boot) counts from after the ")" that
    // closes the command name, which may itself hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const qint64 startTicks = fields.at(19).toLongLong();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return nowMs - startTicks * 1000 / sysconf(_SC_CLK_TCK);
#else
    return -1;
#endif
}

// Qt's teardown waits for every host-name lookup still running in the system
// resolver, and those cannot be cancelled: on a network whose name server does not
// answer, a closed window left the process behind for as long as the resolver kept
// retrying (a minute and more). Called once the app's own objects are gone (vault
// locks released, every file written), it ends the process if the rest of the
// teardown does not finish within a short grace period.
void endIfTeardownStalls(int code)
{
    constexpr auto gracePeriod = std::chrono::seconds(3);
    std::thread([code, gracePeriod] {
        std::this_thread::sleep_for(gracePeriod);
        std::fputs("authdesk: shutdown still waiting after 3 s (a pending network name lookup); ending now\n", stderr);
        std::fflush(stderr);
        std::_Exit(code);
    }).detach();
}

// One window per data folder: true when an instance with the same folder runs and
// took this start's link (or a request to be shown); this process then ends.
// Otherwise `channel` listens for later starts, where it can.
bool handedOver(InstanceChannel &channel, const QStringList &arguments, const QString &link)
{
    const QString key = InstanceChannel::keyFor(SystemFolders(SystemFolders::dataDirOverride(arguments)).applicationSupport());
    switch (channel.listen(key)) {
    case InstanceChannel::Listen::Listening:
        return false;
    case InstanceChannel::Listen::Taken:
        if (InstanceChannel::handOver(key, link))
            return true;
        // Hung, or ending right now: this start goes on, and the vault's own lock
        // says whether the folder is free.
        std::fputs("authdesk: the instance running with this data folder did not answer\n", stderr);
        return false;
    case InstanceChannel::Listen::Failed:
        std::fprintf(stderr, "authdesk: cannot listen for later starts (%s); each start opens its own window\n",
                     qPrintable(channel.failure()));
        return false;
    }
    return false;
}

// A later start asked for the window: shown, in front and focused.
void bringToFront(QWindow &window)
{
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

#if defined(Q_OS_WIN)
// Uses the parent's console when started from one; opens one under a debugger.
void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) {
        FILE *unused = nullptr;
        freopen_s(&unused, "CONOUT$", "w", stdout);
        freopen_s(&unused, "CONOUT$", "w", stderr);
        std::ios::sync_with_stdio();
    }
}

// The title bar follows the system's app theme: dark when "AppsUseLightTheme" is 0.
void applyTitleBarTheme(HWND window)
{
    DWORD light = 1;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    constexpr DWORD immersiveDarkMode = 20;
    DwmSetWindowAttribute(window, immersiveDarkMode, &dark, sizeof(dark));
}

// Re-applies the title-bar theme when the system's colours change.
class TitleBarThemeFilter final : public QAbstractNativeEventFilter
{
public:
    explicit TitleBarThemeFilter(HWND window) : m_window(window) {}
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd == m_window && (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED || msg->message == WM_SETTINGCHANGE))
            applyTitleBarTheme(m_window);
        return false;
    }

private:
    HWND m_window;
};
#endif

} // namespace

int main(int argc, char *argv[])
{
    // Before the app library opens the vault: no core dump, and no other process of
    // this user reads this one's memory.
    ProcessHardening::apply();
    QElapsedTimer sinceMain;
    sinceMain.start();
#if defined(Q_OS_WIN)
    attachConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    int code = 1;
    {
        QGuiApplication application(argc, argv);
        const QuitSignals quitSignals;
        chooseSceneGraph();
        QGuiApplication::setApplicationName(QStringLiteral("Corvantix Authenticator"));
        QGuiApplication::setOrganizationName(QStringLiteral("Corvantix"));
        setDesktopIdentity();

        // The program name is the runner's; the app gets only the arguments, and
        // an otpauth:// link among them as the application's start link.
        QStringList arguments = QCoreApplication::arguments();
        if (!arguments.isEmpty())
            arguments.removeFirst();
        const QString link = StartLink::take(arguments);

        // Decided before the app library loads: a start that hands over opens nothing.
        InstanceChannel channel;
        QLibrary library(appLibraryPath());
        if (handedOver(channel, arguments, link)) {
            code = 0;
        } else if (const auto start = reinterpret_cast<CorvantixAppMain>(library.resolve("corvantix_app_main"));
                   !start) {
            std::fprintf(stderr, "authdesk: cannot load the app library: %s\n", qPrintable(library.errorString()));
        } else {
            QQuickView view;
            view.setTitle(QStringLiteral("Corvantix Authenticator"));
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.setMinimumSize(minimumSize);
            view.resize(initialSize);
            centreUnderPointer(view);

            if (qEnvironmentVariableIntValue("CORVANTIX_REPORT_FIRST_FRAME") == 1) {
                // frameSwapped arrives on the render thread: report from there, once.
                auto reported = std::make_shared<std::atomic_bool>(false);
                QObject::connect(
                    &view, &QQuickWindow::frameSwapped, &view,
                    [reported, sinceMain] {
                        if (reported->exchange(true))
                            return;
                        std::fprintf(stderr, "first frame: %lld ms after process start, %lld ms after main\n",
                                     static_cast<long long>(msSinceProcessStart()),
                                     static_cast<long long>(sinceMain.elapsed()));
                        std::fflush(stderr);
                    },
                    Qt::DirectConnection);
            }

            // A link is the application's start link, from this start or a later one.
            if (!link.isEmpty())
                application.setProperty(StartLink::propertyName, link);
            QObject::connect(&channel, &InstanceChannel::linkReceived, &application,
                             [&application](const QString &received) {
                                 application.setProperty(StartLink::propertyName, received);
                             });
            QObject::connect(&channel, &InstanceChannel::showRequested, &view, [&view] { bringToFront(view); });
            if (start(&view, &arguments)) {
#if defined(Q_OS_WIN)
                const HWND hwnd = reinterpret_cast<HWND>(view.winId());
                applyTitleBarTheme(hwnd);
                TitleBarThemeFilter titleBarFilter(hwnd);
                application.installNativeEventFilter(&titleBarFilter);
#endif
                // The app loaded the stored theme before this first show, so the first
                // frame is already in it.
                view.show();
                code = QGuiApplication::exec() == 0 ? 0 : 1;
            }
        }
        endIfTeardownStalls(code);
    }
#if defined(Q_OS_WIN)
    CoUninitialize();
#endif
    return code;
}
