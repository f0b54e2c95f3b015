/*
 * Reads, checks, writes and removes the small JSON file that says how the vault's key is kept.
 * Reading separates three cases: no file at all, a usable file, and a file that is there but
 * cannot be used, the last with a reason for the user. Each field is checked before it is taken
 * over, so a VaultKeyFile handed out has a known mode, a known conversion state and, in password
 * mode, a complete password part. Writing and removing both end by syncing the folder.
 */
#include "vaultkey/vaultkeyfile.h"

#include "platform/privatefiles.h"
#include "sealing/encryptionservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 maxFileSize = 64 * 1024;

// These words must stay equal to the ones read() compares with, or a written file would be refused
// on the next start.
QString modeName(VaultKeyFile::Mode mode)
{
    return mode == VaultKeyFile::Mode::Password ? QStringLiteral("password") : QStringLiteral("keyring");
}

// A rename or removal is recorded in the folder, not in the file, so on Unix the folder itself is
// synced to make it last through a power loss. If the folder cannot be opened the step is skipped
// without an error, as the change itself is already made.
void syncFolder(const QString &path)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

// Gives nullopt for a missing field and for one that is not a string, as well as for text the
// strict decoder refuses.
std::optional<QByteArray> base64Field(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1StringView(name));
    if (!value.isString())
        return std::nullopt;
    return EncryptionService::decodeBase64Strict(value.toString());
}

// JSON numbers arrive as doubles, so only whole numbers from 1 to 2^53 are taken, the range in
// which a double holds each integer exactly. 268435456 passes; 0 is below the range, and 2.5 fails
// because the cast gives 2. The range is tested before the cast, since casting a double that does
// not fit is undefined.
std::optional<quint64> positiveInteger(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1StringView(name));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 1 || number > 9007199254740992.0 || number != double(qint64(number)))
        return std::nullopt;
    return quint64(number);
}

} // namespace

VaultKeyFile::ReadResult VaultKeyFile::read(const QString &path)
{
    QFile file(path);
    // exists() follows links and is false for a dangling one. The second test keeps such a link
    // from counting as "no file", which would mean encryption is off.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::monostate{};
    const auto damaged = [&path](const QString &why) {
        return QStringLiteral("The vault's key file \"%1\" cannot be used: %2").arg(QFileInfo(path).fileName(), why);
    };
    if (QFileInfo(path).isSymLink())
        return damaged(QStringLiteral("it is a symbolic link"));
    if (!file.open(QIODevice::ReadOnly))
        return damaged(file.errorString());
    // Asking for one byte more than the limit tells a file of exactly 65536 bytes, which is
    // accepted, from a longer one, without loading the rest.
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize)
        return damaged(QStringLiteral("it is too large"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isObject())
        return damaged(QStringLiteral("it is not a JSON object"));
    const QJsonObject object = document.object();
    // A missing or non-integer version becomes 0 and ends in "no known version", while 2 is
    // reported as coming from a newer program.
    const int fileVersion = object.value(QLatin1StringView("version")).toInt(0);
    if (fileVersion > version)
        return damaged(QStringLiteral("it was written by a newer version of Corvantix Authenticator"));
    if (fileVersion != version)
        return damaged(QStringLiteral("it has no known version"));

    VaultKeyFile out;
    const QString mode = object.value(QLatin1StringView("mode")).toString();
    if (mode == QLatin1StringView("keyring"))
        out.mode = Mode::Keyring;
    else if (mode == QLatin1StringView("password"))
        out.mode = Mode::Password;
    else
        return damaged(QStringLiteral("its mode is neither \"keyring\" nor \"password\""));

    out.fingerprint = object.value(QLatin1StringView("fingerprint")).toString();
    if (out.fingerprint.size() != 32)
        return damaged(QStringLiteral("it holds no key fingerprint"));

    // Only an absent field means no conversion. A null or a boolean is not undefined and gives an
    // empty string, so it is refused.
    const QJsonValue conversion = object.value(QLatin1StringView("conversion"));
    if (conversion.isUndefined())
        out.conversion = Conversion::None;
    else if (conversion.toString() == QLatin1StringView("on"))
        out.conversion = Conversion::On;
    else if (conversion.toString() == QLatin1StringView("off"))
        out.conversion = Conversion::Off;
    else
        return damaged(QStringLiteral("its conversion is neither \"on\" nor \"off\""));

    if (out.mode == Mode::Password) {
        const QJsonObject password = object.value(QLatin1StringView("password")).toObject();
        PasswordWrap::Wrapped wrapped;
        const std::optional<quint64> ops = positiveInteger(password, "opslimit");
        const std::optional<quint64> mem = positiveInteger(password, "memlimit");
        const std::optional<QByteArray> salt = base64Field(password, "salt");
        const std::optional<QByteArray> sealed = base64Field(password, "wrapped_key");
        if (password.value(QLatin1StringView("kdf")).toString() != QLatin1StringView("argon2id13") || !ops || !mem
            || !salt || !sealed)
            return damaged(QStringLiteral("its password part is incomplete"));
        // The limits are checked while reading, so unwrapping is never started with values that
        // PasswordWrap rules out.
        if (!PasswordWrap::limitsAreUsable(*ops, *mem))
            return damaged(QStringLiteral("its key derivation limits are out of range"));
        wrapped.opsLimit = *ops;
        wrapped.memLimit = *mem;
        wrapped.salt = *salt;
        wrapped.sealedKey = *sealed;
        out.password = wrapped;
    }
    return out;
}

QString VaultKeyFile::write(const QString &path) const
{
    QJsonObject object{
        {QStringLiteral("version"), version},
        {QStringLiteral("mode"), modeName(mode)},
        {QStringLiteral("fingerprint"), fingerprint},
    };
    if (conversion != Conversion::None)
        object.insert(QStringLiteral("conversion"),
                      conversion == Conversion::On ? QStringLiteral("on") : QStringLiteral("off"));
    // The password part is written only in password mode, so a wrapped key still set in keyring
    // mode does not reach the disk.
    if (mode == Mode::Password && password) {
        object.insert(QStringLiteral("password"),
                      QJsonObject{
                          {QStringLiteral("kdf"), QStringLiteral("argon2id13")},
                          {QStringLiteral("opslimit"), qint64(password->opsLimit)},
                          {QStringLiteral("memlimit"), qint64(password->memLimit)},
                          {QStringLiteral("salt"), QString::fromLatin1(password->salt.toBase64())},
                          {QStringLiteral("wrapped_key"), QString::fromLatin1(password->sealedKey.toBase64())},
                      });
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

    // The order in the condition matters: the temporary file is made private before any byte is
    // written to it, and commit() replaces the old file only after a full write. If an earlier
    // step fails, the old file stays as it was.
    QSaveFile save(path);
    // QSaveFile gives the new file the old one's mode; it is made private instead.
    if (!save.open(QIODevice::WriteOnly) || !PrivateFiles::makePrivate(save) || save.write(bytes) != bytes.size()
        || !save.commit())
        return QStringLiteral("The vault's key file cannot be written: %1").arg(save.errorString());
    syncFolder(path);
    return {};
}

QString VaultKeyFile::remove(const QString &path)
{
    QFile file(path);
    // A dangling link counts as present here too, and it is the link that gets removed.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    if (!file.remove())
        return QStringLiteral("The vault's key file cannot be removed: %1").arg(file.errorString());
    syncFolder(path);
    return {};
}
