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
class SecureStorageService;

// The profile page: the signed-in user's photo and bio kept by the account service,
// and the e-mail and user name stored on this device. Replaces the photo with a
// picked image and edits the bio; it is also the bio editor's form.
class ProfileController final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the screen that opens the profile")
    Q_DISABLE_COPY_MOVE(ProfileController)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString email READ email NOTIFY identityChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY identityChanged)
    // What the round picture shows: the picked file, else the stored photo's
    // address; empty for the person icon.
    Q_PROPERTY(QString photoSource READ photoSource NOTIFY photoChanged)
    Q_PROPERTY(QString bio READ bio NOTIFY bioChanged)
    Q_PROPERTY(bool hasBio READ hasBio NOTIFY bioChanged)
    // The bio card's text: the bio, or the grey hint while there is none.
    Q_PROPERTY(QString bioText READ bioText NOTIFY bioChanged)
    // The bio editor's text; kept between openings of the editor.
    Q_PROPERTY(QString bioInput READ bioInput WRITE setBioInput NOTIFY bioInputChanged)

public:
    ProfileController(const UiContext &ctx, AccountApiClient &api, SecureStorageService &secureStorage,
                      QObject *parent = nullptr);
    ~ProfileController() override;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString email() const { return m_email; }
    [[nodiscard]] QString userName() const { return m_userName; }
    [[nodiscard]] QString photoSource() const;
    [[nodiscard]] QString bio() const { return m_bio; }
    [[nodiscard]] bool hasBio() const { return !m_bio.isEmpty(); }
    [[nodiscard]] QString bioText() const;
    [[nodiscard]] QString bioInput() const { return m_bioInput; }
    void setBioInput(const QString &text);

    // Intents of the views.
    Q_INVOKABLE void pickImage();
    Q_INVOKABLE void editBio();
    // The editor's Save.
    Q_INVOKABLE void saveBio();
    Q_INVOKABLE void close();

    // The flows behind the intents, one each.
    QCoro::Task<> loadProfileFlow();
    QCoro::Task<> pickImageFlow();
    QCoro::Task<> uploadProfilePhotoFlow();
    QCoro::Task<> updateBioFlow();

Q_SIGNALS:
    void loadingChanged();
    void busyChanged();
    void identityChanged();
    void photoChanged();
    void bioChanged();
    void bioInputChanged();
    // The bio editor closes: the bio was saved or left unchanged.
    void bioEditorCloseRequested();

private:
    void loadUserData();
    void setLoading(bool on);
    void setBusy(bool on);

    UiContext m_ctx;
    AccountApiClient &m_api;
    SecureStorageService &m_secureStorage;
    // Shared with a running request, which must outlive the screen.
    std::shared_ptr<ProfileClient> m_profile;
    std::optional<QString> m_pickedImage;
    std::optional<QString> m_photoPath;
    QString m_bio;
    QString m_bioInput;
    QString m_email;
    QString m_userName;
    bool m_loading = true;
    bool m_busy = false;
};
