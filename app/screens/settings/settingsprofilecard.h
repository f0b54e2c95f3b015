#pragma once

#include "platform/uicontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AccountApiClient;
class ProfileClient;

// The card at the top of the settings screen: who is signed in, the profile photo
// and whether the vault syncs.
// Not final: Qt 6.4's QML registration derives from every registered type.
class SettingsProfileCard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings screen")
    Q_DISABLE_COPY_MOVE(SettingsProfileCard)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString pill READ pill NOTIFY changed)
    Q_PROPERTY(QString photoUrl READ photoUrl NOTIFY changed)

public:
    SettingsProfileCard(const UiContext &ctx, AccountApiClient &api, QObject *parent = nullptr);
    ~SettingsProfileCard() override;

    [[nodiscard]] bool signedIn() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString pill() const;
    // The photo's address; empty while no photo path is known.
    [[nodiscard]] QString photoUrl() const;
    [[nodiscard]] const std::optional<QString> &photoPath() const { return m_photoPath; }

    // Reads the photo path from the profile; forgets it without a session.
    QCoro::Task<> loadPhotoFlow();

Q_SIGNALS:
    void changed();

private:
    UiContext m_ctx;
    AccountApiClient &m_api;
    std::optional<QString> m_photoPath;
    // Shared with a running profile fetch, which must outlive the screen.
    std::shared_ptr<ProfileClient> m_profile;
};
