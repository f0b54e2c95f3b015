#pragma once

#include "platform/messenger.h"
#include "platform/uicontext.h"
#include "web/appupdateinfo.h"
#include "widgets/copyableaddress.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

class AppUpdateService;

// The live state of the download dialog: the latest progress report as labels, and
// its "Cancel". The flow asks the view to close through closeRequested.
class UpdateProgressForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateProgressForm)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString percentLabel READ percentLabel NOTIFY progressChanged)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY progressChanged)
    Q_PROPERTY(QString etaLabel READ etaLabel NOTIFY progressChanged)
    Q_PROPERTY(QString sizeLabel READ sizeLabel NOTIFY progressChanged)
    // The bar's fill; below 0 while it has none (the bar then moves on its own).
    Q_PROPERTY(double ratio READ ratio NOTIFY progressChanged)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)

public:
    UpdateProgressForm(AppUpdateService &service, QString latestLabel, QObject *parent = nullptr);

    [[nodiscard]] QString title() const { return QStringLiteral("Downloading ") + m_latestLabel; }
    [[nodiscard]] static QString description();
    [[nodiscard]] QString percentLabel() const;
    [[nodiscard]] QString speedLabel() const;
    [[nodiscard]] QString etaLabel() const;
    [[nodiscard]] QString sizeLabel() const;
    [[nodiscard]] double ratio() const;
    [[nodiscard]] static QString cancelText() { return QStringLiteral("Cancel"); }
    [[nodiscard]] const std::optional<AppDownloadProgress> &progress() const { return m_progress; }

    void setProgress(const AppDownloadProgress &progress);
    // Stops the download and closes the dialog.
    Q_INVOKABLE void cancel();
    // Asks the view once: a cancel closes before the download's end does.
    void close();

Q_SIGNALS:
    void progressChanged();
    void closeRequested();

private:
    AppUpdateService &m_service;
    QString m_latestLabel;
    std::optional<AppDownloadProgress> m_progress;
    bool m_closed = false;
};

// A dialog without buttons that the flow closes: the view listens to closeRequested.
class DialogCloser final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogCloser)

public:
    using QObject::QObject;
    void close() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void closeRequested();
};

// The settings' update rows: the check when the screen opens, the "App Updates"
// row's subtitle and badge, the download-and-install flow with its dialogs, and the
// installed version's release notes.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsUpdates : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsUpdates)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // "spinner", "refresh", "required" or "update".
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    // The downloads page's address, shown once no browser opened it.
    Q_PROPERTY(CopyableAddress *downloadPage READ downloadPage CONSTANT)

public:
    SettingsUpdates(const UiContext &ctx, AppUpdateService &service, QObject *parent = nullptr);

    // The pause between the installing notice and the installer's start.
    static constexpr std::chrono::milliseconds launchDelay{300};

    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString badge() const;
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] bool downloading() const { return m_downloading; }
    [[nodiscard]] const std::optional<AppUpdateInfo> &info() const { return m_info; }
    [[nodiscard]] CopyableAddress *downloadPage() { return &m_downloadPage; }
    // Opens the downloads page of `info` (the site's when it names none); when no
    // browser opens it, its address stays on the screen to copy. False then.
    bool openDownloadPage(const AppUpdateInfo &info);
    // The open download dialog's state, or null.
    [[nodiscard]] UpdateProgressForm *progressForm() const { return m_progressForm; }

    // Intents of the view.
    Q_INVOKABLE void openUpdate();
    Q_INVOKABLE void showReleaseNotes();

    // The flows; tests await them.
    QCoro::Task<> refreshFlow();
    QCoro::Task<> updateFlow();
    QCoro::Task<> releaseNotesFlow();

Q_SIGNALS:
    void changed();

private:
    void showFloating(Message::Kind kind, QString text);
    void setChecking(bool checking);
    void setDownloading(bool downloading);
    // The ready-to-close question, the installing notice and the installer's start.
    QCoro::Task<> readyToLaunchFlow(QString message);

    UiContext m_ctx;
    AppUpdateService &m_service;
    std::optional<AppUpdateInfo> m_info;
    bool m_checking = false;
    bool m_downloading = false;
    QPointer<UpdateProgressForm> m_progressForm;
    CopyableAddress m_downloadPage;
};
