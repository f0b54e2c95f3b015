/*
 * Fetches the state of the account's backup codes as JSON, or their PDF, which is then written to
 * a local folder. Both requests go through fetchSignedIn with their own set of messages, and an
 * empty answer ends the call at once. For the PDF, the stored user name and the clock give the
 * file name, the folder is resolved, and the bytes are saved in one step. Error text is kept in
 * the AccountApiClient, not here.
 */
#include "account/backupcodeclient.h"

#include "account/accountapiclient.h"
#include "account/signedinrequest.h"
#include "account/synclog.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/privatefiles.h"
#include "services/securestorageservice.h"
#include "storage/preferencekeys.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

namespace {

const QString saveFailed = QStringLiteral("Unable to save backup codes on this device.");
const OperationTexts statusTexts{.notSignedIn = QStringLiteral("You need to be signed in to view recovery code status."),
                                 .unexpected = QStringLiteral("Could not load recovery code status."),
                                 .fallback = QStringLiteral("Could not load recovery code status.")};
const OperationTexts downloadTexts{.notSignedIn = QStringLiteral("You need to be signed in to download backup codes."),
                                   .unexpected = QStringLiteral("Backup code PDF download failed."),
                                   .fallback = QStringLiteral("Unable to download backup codes right now."),
                                   .serviceText = false,
                                   .broken = saveFailed};

} // namespace

const std::optional<QString> &BackupCodeClient::lastError() const
{
    return m_api.lastError();
}

// GET backup-codes/status/ -> {"has_codes": true, "remaining_codes": 8, "total_codes": 10, "last_used_at": null}
QCoro::Task<std::optional<nlohmann::ordered_json>> BackupCodeClient::getBackupCodeStatus()
{
    HttpRequest request = HttpRequest::get(QStringLiteral("backup-codes/status/"));
    const std::optional<HttpResponse> answer = co_await fetchSignedIn(m_api, std::move(request), statusTexts, AnswerShape::Object);
    if (!answer)
        co_return std::nullopt;
    co_return answer->body.json;
}

// GET backup-codes/download/ -> raw PDF bytes, saved as
// <Downloads>/corvantix_backup_codes_<user>_<local time>.pdf
QCoro::Task<std::optional<QString>> BackupCodeClient::downloadBackupCodesPdf()
{
    HttpRequest request = HttpRequest::get(QStringLiteral("backup-codes/download/"));
    request.wantBytes = true;
    const std::optional<HttpResponse> answer = co_await fetchSignedIn(m_api, std::move(request), downloadTexts, AnswerShape::Bytes);
    if (!answer)
        co_return std::nullopt;
    // From here on the failures are local: an exception from reading the user name or saving is
    // logged in detail, while lastError gets only the general save message. A failed fetch has
    // already returned above, so its own message is not overwritten.
    try {
        const std::optional<QString> user = m_api.deps().secureStorage.read(PreferenceKeys::currentUser.key());
        co_return saveBackupCodesPdf(answer->body.bytes, backupCodesFileName(user.value_or(QStringLiteral("user"))));
    } catch (const std::exception &error) {
        qCWarning(lcSync) << "Could not save the backup codes:" << error.what();
    }
    m_api.setLastError(saveFailed);
    co_return std::nullopt;
}

QString BackupCodeClient::backupCodesFileName(const QString &userName)
{
    QString safe = userName;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'-';
        if (!allowed)
            c = u'_';
    }
    // Local ISO 8601 cut before the fraction, ":" made "-" (not allowed in Windows file names).
    const QString stamp = m_api.deps().clock.now().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
    return QStringLiteral("corvantix_backup_codes_") + safe + u'_' + stamp + QStringLiteral(".pdf");
}

QString BackupCodeClient::resolveBackupCodesDirectory()
{
    // Documents is the fallback when no downloads folder is known. The result can still be empty,
    // which the caller must check.
    const QString downloads = m_folders.downloads();
    return downloads.isEmpty() ? m_folders.documents() : downloads;
}

QString BackupCodeClient::saveBackupCodesPdf(const QByteArray &bytes, const QString &fileName)
{
    const QString folder = resolveBackupCodesDirectory();
    // An empty folder has to be refused first, since QDir would take it as the working directory.
    // mkpath also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("the backup codes folder cannot be created");
    const QString path = QDir(folder).filePath(fileName);
    // Written beside and renamed over: a file of that name is replaced whole, never
    // half; 0600 before the first byte, since the codes let anyone into the account.
    QSaveFile file(path);
    // The order matters: each step runs only if the one before succeeded, and a short write counts
    // as failure. Without the commit, QSaveFile drops its temporary file and leaves an existing
    // target untouched.
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::makePrivate(file) || file.write(bytes) != bytes.size()
        || !file.commit())
        throw std::runtime_error("the backup codes file cannot be written: " + file.errorString().toStdString());
    return QDir::toNativeSeparators(path);
}
