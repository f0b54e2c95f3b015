#pragma once

#include "account/accounthttpclient.h"

#include <QString>
#include <QCoroTask>

#include <optional>

class AccountApiClient;
class VaultSync;

// Opening, keeping and ending a session with the account service: the e-mailed
// second factor, sign-in, registration, password reset and change, sign-out and
// the heartbeat. Failures are reported through the result and lastError().
class AuthClient final
{
public:
    // `vault` turns sync on and prepares the vault after a sign-in, and reseals
    // the cloud copy on a password change.
    AuthClient(AccountApiClient &api, VaultSync &vault);

    [[nodiscard]] const std::optional<QString> &lastError() const;

    [[nodiscard]] QCoro::Task<bool> send2FACode(QString username, QString password);
    [[nodiscard]] QCoro::Task<bool> verify2FACode(QString username, QString code);
    [[nodiscard]] QCoro::Task<bool> verifyLoginWithRecoveryCode(QString username, QString password,
                                                                QString recoveryCode);
    [[nodiscard]] QCoro::Task<bool> login(QString username, QString password);
    // "register" is a C++ keyword.
    [[nodiscard]] QCoro::Task<bool> registerUser(QString username, QString email, QString password);
    [[nodiscard]] QCoro::Task<bool> sendPasswordResetCode(QString email);
    [[nodiscard]] QCoro::Task<bool> resetPassword(QString email, QString code, QString newPassword);
    [[nodiscard]] QCoro::Task<bool> resetPasswordWithRecoveryCode(QString email, QString recoveryCode,
                                                                  QString newPassword);
    [[nodiscard]] QCoro::Task<bool> checkRecoveryEmailExists(QString email);
    [[nodiscard]] QCoro::Task<bool> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> logout(bool notifyServer = true);
    [[nodiscard]] QCoro::Task<bool> heartbeatSession();
    [[nodiscard]] QCoro::Task<bool> validateCurrentSession();

    // How a step words a request failure.
    enum class Wording {
        Shaped,       // the shaped message (the service's text first, sign-in wording)
        ServiceText,  // the service's text, else the fallback
        ErrorField,   // the text form of the answer's "error", else the fallback
    };
    struct Step
    {
        QString fallback;
        Wording wording = Wording::Shaped;
    };

private:
    // Sends a request that needs no session; lastError cleared first and set in
    // the step's wording when no answer came.
    [[nodiscard]] QCoro::Task<std::optional<HttpResponse>> post(HttpRequest request, Step step);
    // True when the answer says "success": true; else sets the refusal in the
    // step's wording.
    bool confirmed(const HttpResponse &answer, const Step &step);
    // Stores the session keys of a sign-in answer; false when "access" or
    // "refresh" is not text (keys stored before that stay, as on the service).
    // `typedUsername` stands in for a missing "user" -> "username". Throws StoreError.
    [[nodiscard]] bool storeSessionFromAnswer(const HttpBody &body, const QString &typedUsername,
                                              const std::optional<QString> &emailOverride);
    // The session of a sign-in or registration answer stored and its sync key
    // made; `storeKey` false holds the key only. False with lastError set.
    bool openSession(const HttpBody &body, const QString &username, const QString &password,
                     const std::optional<QString> &emailOverride, bool storeKey, const Step &step);
    // The session of a recovery-code reset answer stored, keyed by the new password.
    bool openRecoveredSession(const HttpBody &body, const QString &email, const QString &newPassword,
                              const Step &step);
    // Runs `work`; a thrown error is logged and sets the step's fallback.
    template<typename Work>
    bool guarded(const Step &step, Work &&work);
    // The vault made ready after a sign-in: migration, box, cloud restore.
    QCoro::Task<> prepareVaultAfterSignIn();

    AccountApiClient &m_api;
    VaultSync &m_vault;
};
