#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// Starts the programs an update needs: the installer, waited for, and the new
// version of the app. Programs and arguments are given directly, never to a shell.
class ProcessLauncher
{
public:
    // How a program that was waited for ended.
    struct Finished
    {
        bool started = false;   // false: it could not be started, `errorText` says why
        bool crashed = false;
        int exitCode = -1;
        QString errorText;      // why it did not start, or the last line it wrote to stderr
    };

    virtual ~ProcessLauncher() = default;
    // Runs `program` and waits, without blocking the event loop, until it ends.
    virtual QCoro::Task<Finished> run(QString program, QStringList arguments) = 0;
    // Starts `program` on its own and returns once it runs; false when it could not.
    [[nodiscard]] virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Starts `program` on its own once this process has let go of what it holds
    // (the vault's locks among them), as the application object goes.
    virtual void startAfterExit(const QString &program, const QStringList &arguments) = 0;
};

// Programs started with QProcess.
class SystemProcessLauncher final : public QObject, public ProcessLauncher
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemProcessLauncher)

public:
    explicit SystemProcessLauncher(QObject *parent = nullptr) : QObject(parent) {}

    QCoro::Task<Finished> run(QString program, QStringList arguments) override;
    [[nodiscard]] bool startDetached(const QString &program, const QStringList &arguments) override;
    void startAfterExit(const QString &program, const QStringList &arguments) override;
};
