#pragma once

#include "screens/update/updategate.h"
#include "widgets/copyableaddress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

class Clipboard;
class DialogHost;
class TimerSource;

// The required-update gate: asks the service every few minutes whether it demands
// a newer build, and runs the required-update screen's install flow with its
// download progress.
class RequiredUpdateController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the root")
    Q_DISABLE_COPY_MOVE(RequiredUpdateController)
    Q_PROPERTY(QString reasonText READ reasonText NOTIFY requiredChanged)
    Q_PROPERTY(QString notesText READ notesText NOTIFY requiredChanged)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY requiredChanged)
    Q_PROPERTY(QString latestLabel READ latestLabel NOTIFY requiredChanged)
    Q_PROPERTY(bool installing READ isInstalling NOTIFY installingChanged)
    // The latest download report; none until the first one comes.
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY progressChanged)
    Q_PROPERTY(bool hasRatio READ hasRatio NOTIFY progressChanged)
    Q_PROPERTY(double ratio READ ratio NOTIFY progressChanged)
    Q_PROPERTY(QString percentLabel READ percentLabel NOTIFY progressChanged)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY progressChanged)
    Q_PROPERTY(QString sizeLabel READ sizeLabel NOTIFY progressChanged)
    // Why the last "Update now" did not install, and the download page to open by
    // hand; both empty until an update fails.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureChanged)
    Q_PROPERTY(CopyableAddress *downloadPage READ downloadPage CONSTANT)

public:
    static constexpr std::chrono::milliseconds checkInterval{300'000};

    // Starts the periodic check; its first run is the root's, at start-up. Without a
    // clipboard the download page's address is only selectable.
    RequiredUpdateController(UpdateGate &updates, DialogHost &dialogs, TimerSource &timers,
                             Clipboard *clipboard = nullptr, QObject *parent = nullptr);

    // The screen's two actions.
    Q_INVOKABLE void install();
    Q_INVOKABLE void checkAgain();

    // Asks the service; a failed check changes nothing.
    QCoro::Task<> refresh();
    // Downloads and prepares the update, then offers to install it; where that
    // fails, the manual download page opens and the screen says why, with the
    // page's address to copy (no browser may be there to open it).
    QCoro::Task<> _install();

    [[nodiscard]] const std::optional<AppUpdateInfo> &requiredUpdate() const { return m_required; }
    [[nodiscard]] bool isRequired() const { return m_required.has_value(); }
    [[nodiscard]] bool isChecking() const { return m_checking; }
    [[nodiscard]] bool isInstalling() const { return m_installing; }
    [[nodiscard]] QString reasonText() const;
    [[nodiscard]] QString notesText() const;
    [[nodiscard]] QString currentLabel() const;
    [[nodiscard]] QString latestLabel() const;
    [[nodiscard]] bool hasProgress() const { return m_progress.has_value(); }
    [[nodiscard]] bool hasRatio() const { return m_progress && m_progress->ratio(); }
    [[nodiscard]] double ratio() const;
    [[nodiscard]] QString percentLabel() const;
    [[nodiscard]] QString speedLabel() const;
    [[nodiscard]] QString sizeLabel() const;
    [[nodiscard]] QString failureText() const { return m_failure; }
    [[nodiscard]] CopyableAddress *downloadPage() { return &m_downloadPage; }

Q_SIGNALS:
    // A check ended (the demand may have come or gone).
    void requiredChanged();
    void installingChanged();
    void progressChanged();
    void failureChanged();

private:
    void setProgress(std::optional<AppDownloadProgress> progress);
    void setFailure(QString why);
    // Shows why the update did not install and, under `note`, the page to open by hand.
    void offerManualDownload(const QString &why, QString note);

    UpdateGate &m_updates;
    DialogHost &m_dialogs;
    std::optional<AppUpdateInfo> m_required;
    std::optional<AppDownloadProgress> m_progress;
    QString m_failure;
    CopyableAddress m_downloadPage;
    bool m_checking = false;
    bool m_installing = false;
};
