#include "web/processlauncher.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <optional>
#include <utility>

#include <QCoro/QCoroSignal>

namespace {

// Enough of an installer's last error line to say what went wrong.
constexpr qsizetype kMaxErrorText = 400;

QString lastLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last().trimmed()).left(kMaxErrorText);
}

// Says once that a process has ended, whether it ran or could not start at all
// (QProcess then reports an error but never that it finished).
class ProcessEnd final : public QObject
{
    Q_OBJECT

public:
    explicit ProcessEnd(QProcess *process) : QObject(process)
    {
        connect(process, &QProcess::finished, this, &ProcessEnd::ended);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                Q_EMIT ended();
        });
    }

Q_SIGNALS:
    void ended();
};

} // namespace

QCoro::Task<ProcessLauncher::Finished> SystemProcessLauncher::run(QString program, QStringList arguments)
{
    Finished result;
    QPointer<QProcess> process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    // The output is not needed; only the last error line is kept.
    process->setStandardOutputFile(QProcess::nullDevice());

    // Listening before the start: a program that cannot start may say so at once.
    auto *end = new ProcessEnd(process);
    auto ended = qCoro(end, &ProcessEnd::ended);
    process->start(QIODevice::ReadOnly);
    // No time limit: the installer waits for the user at the system's password prompt.
    co_await ended;
    if (!process)
        co_return result;
    if (process->error() == QProcess::FailedToStart) {
        result.errorText = process->errorString();
    } else {
        result.started = true;
        result.crashed = process->exitStatus() == QProcess::CrashExit;
        result.exitCode = process->exitCode();
        result.errorText = lastLine(process->readAllStandardError());
    }
    process->deleteLater();
    co_return result;
}

bool SystemProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

namespace {

// What starts once the application object is on its way out; a post routine takes
// no arguments.
struct PendingStart
{
    QString program;
    QStringList arguments;
};
Q_GLOBAL_STATIC(std::optional<PendingStart>, pendingStart)

void startPendingProgram()
{
    const std::optional<PendingStart> start = std::exchange(*pendingStart(), std::nullopt);
    if (start && !QProcess::startDetached(start->program, start->arguments))
        qCWarning(lcApp).noquote() << "Could not start" << start->program << "after the update";
}

} // namespace

void SystemProcessLauncher::startAfterExit(const QString &program, const QStringList &arguments)
{
    // Post routines run as the application object goes, after every window and the
    // vault are closed (so the new instance finds nothing still held) and before Qt
    // waits for its own background work, which the runner may cut short.
    if (!QCoreApplication::instance()) {
        QProcess::startDetached(program, arguments);
        return;
    }
    const bool first = !pendingStart()->has_value();
    *pendingStart() = PendingStart{program, arguments};
    if (first)
        qAddPostRoutine(startPendingProgram);
}

#include "processlauncher.moc"
