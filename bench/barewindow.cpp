// A reference for the UI measurements: the smallest Qt Quick window of the same size,
// with one rectangle and one line of text, reporting its first frame the same way.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

qint64 msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return nowMs - fields.at(19).toLongLong() * 1000 / sysconf(_SC_CLK_TCK);
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication application(argc, argv);
    // The same scene graph the runner picks, so the two are compared like for like.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickView view;
    view.setTitle(QStringLiteral("bare"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    auto reported = std::make_shared<std::atomic_bool>(false);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [reported, sinceMain] {
            if (reported->exchange(true))
                return;
            std::fprintf(stderr, "first frame: %lld ms after process start, %lld ms after main\n",
                         static_cast<long long>(msSinceProcessStart()), static_cast<long long>(sinceMain.elapsed()));
            std::fflush(stderr);
        },
        Qt::DirectConnection);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\n"
                      "Rectangle { color: '#f4f7fb'; Text { anchors.centerIn: parent; text: 'Bare window' } }",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "bare window: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, root);
    view.show();
    return QGuiApplication::exec();
}
