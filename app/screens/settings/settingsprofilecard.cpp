/*
 * Turns the sign-in state into a card's texts and fetches the photo path that goes with them. The
 * texts are worked out from the auth provider on each read, so the photo path is the one piece of
 * account data stored here. A single changed() signal covers both sources: the provider's own
 * change and the end of loadPhotoFlow().
 */
#include "screens/settings/settingsprofilecard.h"

#include "account/accountapiclient.h"
#include "account/profileclient.h"
#include "account/profilerecord.h"
#include "providers/authprovider.h"

#include <QPointer>

SettingsProfileCard::SettingsProfileCard(const UiContext &ctx, AccountApiClient &api, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_api(api)
    , m_profile(std::make_shared<ProfileClient>(api))
{
    connect(&m_ctx.auth, &AuthProvider::changed, this, &SettingsProfileCard::changed);
}

SettingsProfileCard::~SettingsProfileCard() = default;

bool SettingsProfileCard::signedIn() const
{
    return m_ctx.auth.isSignedIn();
}

QString SettingsProfileCard::title() const
{
    if (!signedIn())
        return QStringLiteral("Offline vault");
    return m_ctx.auth.email().value_or(QStringLiteral("Signed in"));
}

QString SettingsProfileCard::subtitle() const
{
    return signedIn() ? QStringLiteral("Automatic sync enabled") : QStringLiteral("Local codes only");
}

QString SettingsProfileCard::pill() const
{
    return signedIn() ? QStringLiteral("Synced") : QStringLiteral("Offline");
}

QString SettingsProfileCard::photoUrl() const
{
    if (!m_photoPath || m_photoPath->isEmpty())
        return {};
    return ProfileRecord::photoUrl(m_api.http().baseUrl(), *m_photoPath);
}

QCoro::Task<> SettingsProfileCard::loadPhotoFlow()
{
    QPointer<SettingsProfileCard> self(this);
    std::optional<QString> photo;
    if (m_api.isLoggedIn()) {
        // This copy keeps the client alive through the await, even if the card and its m_profile
        // are destroyed meanwhile.
        const std::shared_ptr<ProfileClient> profiles = m_profile;
        const std::optional<nlohmann::ordered_json> profile = co_await profiles->getProfile();
        if (!self)
            co_return;
        if (profile)
            photo = ProfileRecord::photoPath(*profile);
    }
    // Without a session or a profile `photo` is still empty, so the former path is dropped.
    m_photoPath = std::move(photo);
    Q_EMIT changed();
}
