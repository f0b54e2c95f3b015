/*
 * Backs the profile page and its bio editor. The constructor reads the e-mail and user name from
 * secure storage, then starts fetching the photo path and bio from the account service. A picked
 * photo is uploaded and, if accepted, followed by a reload; a saved bio is sent and then copied
 * into m_bio without one. The flows share the client in m_profile and test a QPointer before using
 * members after a wait, as the page may have closed by then.
 */
#include "screens/profile/profilecontroller.h"

#include "account/accountapiclient.h"
#include "account/profileclient.h"
#include "account/profilerecord.h"
#include "platform/dialoghost.h"
#include "platform/filepicker.h"
#include "platform/logging.h"
#include "platform/messenger.h"
#include "platform/navigator.h"
#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"

#include <QPointer>
#include <QUrl>

ProfileController::ProfileController(const UiContext &ctx, AccountApiClient &api, SecureStorageService &secureStorage,
                                     QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_api(api)
    , m_secureStorage(secureStorage)
    , m_profile(std::make_shared<ProfileClient>(api))
{
    loadUserData();
    QCoro::connect(loadProfileFlow(), this, [] {});
}

ProfileController::~ProfileController() = default;

QString ProfileController::photoSource() const
{
    // A picked file wins over the stored path and stays set after the upload, so the reload that
    // follows does not change the picture shown.
    if (m_pickedImage)
        return QUrl::fromLocalFile(*m_pickedImage).toString();
    if (m_photoPath && !m_photoPath->isEmpty())
        return ProfileRecord::photoUrl(m_api.http().baseUrl(), *m_photoPath);
    return {};
}

QString ProfileController::bioText() const
{
    return m_bio.isEmpty() ? QStringLiteral("No bio yet. Tap edit to add one.") : m_bio;
}

void ProfileController::setBioInput(const QString &text)
{
    // Stops a signal loop when the view writes back the text it was just given.
    if (m_bioInput == text)
        return;
    m_bioInput = text;
    Q_EMIT bioInputChanged();
}

void ProfileController::loadUserData()
{
    // The fallback texts stand in only for absent entries; a stored empty string is shown as
    // empty.
    m_email = m_secureStorage.read(PreferenceKeys::userEmail.key()).value_or(QStringLiteral("No email"));
    m_userName = m_secureStorage.read(PreferenceKeys::currentUser.key()).value_or(QStringLiteral("User"));
    Q_EMIT identityChanged();
}

void ProfileController::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

void ProfileController::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

// A reload replaces the photo path, the bio and the editor's text; a missing
// record leaves them as they were.
QCoro::Task<> ProfileController::loadProfileFlow()
{
    QPointer<ProfileController> self(this);
    // m_loading starts out true, so the first load emits nothing here. A later reload does signal,
    // provided the first has ended.
    setLoading(true);
    // This local shared pointer keeps the client alive until the request returns, even if the
    // controller is destroyed first.
    const std::shared_ptr<ProfileClient> profiles = m_profile;
    const std::optional<nlohmann::ordered_json> record = co_await profiles->getProfile();
    if (!self)
        co_return;
    if (record) {
        m_photoPath = ProfileRecord::photoPath(*record);
        // A record without a bio gives an empty string, which hasBio() and bioText() treat as no
        // bio.
        m_bio = ProfileRecord::bio(*record).value_or(QString());
        Q_EMIT photoChanged();
        Q_EMIT bioChanged();
        // Brings the editor in line with the loaded bio, so Save without an edit takes the
        // unchanged path in updateBioFlow.
        setBioInput(m_bio);
    }
    setLoading(false);
}

void ProfileController::pickImage()
{
    // Stays open while busy: a second photo may replace the first.
    QCoro::connect(pickImageFlow(), this, [] {});
}

// A file dialog has no image quality setting; the file is sent as it is.
QCoro::Task<> ProfileController::pickImageFlow()
{
    QPointer<ProfileController> self(this);
    std::optional<QString> chosen;
    // A failure inside the picker is rethrown at the co_await, so the wait itself has to sit in
    // the try block. The log line needs no member; the message does, hence the check of self.
    try {
        FilePickRequest request;
        request.title = QStringLiteral("Choose a profile photo");
        request.nameFilters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)")};
        chosen = co_await m_ctx.files.pickFile(std::move(request));
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "Profile: the file picker failed:" << error.what();
        if (self)
            m_ctx.messenger.show(Message::lasting(Message::Kind::Warning, QStringLiteral("Select a file to upload")));
        co_return;
    }
    if (!self || !chosen)
        co_return;
    // The picture changes before the upload starts, so the user sees the choice at once.
    m_pickedImage = std::move(chosen);
    Q_EMIT photoChanged();
    co_await uploadProfilePhotoFlow();
}

QCoro::Task<> ProfileController::uploadProfilePhotoFlow()
{
    if (!m_pickedImage)
        co_return;
    QPointer<ProfileController> self(this);
    setBusy(true);
    const std::shared_ptr<ProfileClient> profiles = m_profile;
    // A copy, because another pick may replace m_pickedImage while this upload is still waiting.
    const QString file = *m_pickedImage;
    const bool ok = co_await profiles->updateProfilePhoto(file);
    if (!self)
        co_return;
    setBusy(false);
    if (!ok) {
        // The picked image stays on display.
        m_ctx.messenger.show(Message::lasting(Message::Kind::Error, QStringLiteral("Failed to update photo")));
        co_return;
    }
    // Awaited so that the success message comes after the reload. It does not depend on the
    // reload's result: the upload has already succeeded.
    co_await loadProfileFlow();
    if (self)
        m_ctx.messenger.show(Message::lasting(Message::Kind::Success, QStringLiteral("Profile photo updated!")));
}

void ProfileController::editBio()
{
    // The controller itself serves as the dialog's form. The dialog's result is ignored, since
    // saving runs through saveBio() and closing through bioEditorCloseRequested().
    QCoro::connect(m_ctx.dialogs.showForm(Ui::DialogKind::EditBio, this), this, [](const QVariant &) {});
}

void ProfileController::saveBio()
{
    QCoro::connect(updateBioFlow(), this, [] {});
}

QCoro::Task<> ProfileController::updateBioFlow()
{
    // Unchanged text closes the editor without a request; this includes an empty bio left empty.
    if (m_bioInput == m_bio) {
        Q_EMIT bioEditorCloseRequested();
        co_return;
    }
    QPointer<ProfileController> self(this);
    setBusy(true);
    const std::shared_ptr<ProfileClient> profiles = m_profile;
    // m_bio later takes this copy, so it matches what was sent even if the editor's text changed
    // during the wait.
    const QString text = m_bioInput;
    const bool ok = co_await profiles->updateBio(text);
    if (!self)
        co_return;
    setBusy(false);
    if (!ok) {
        // The editor stays open with the typed text.
        m_ctx.messenger.show(Message::lasting(Message::Kind::Error, QStringLiteral("Failed to update bio")));
        co_return;
    }
    m_bio = text;
    Q_EMIT bioChanged();
    m_ctx.messenger.show(Message::lasting(Message::Kind::Success, QStringLiteral("Bio updated!")));
    Q_EMIT bioEditorCloseRequested();
}

void ProfileController::close()
{
    m_ctx.navigator.pop();
}
