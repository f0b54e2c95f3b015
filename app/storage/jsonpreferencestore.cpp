#include "storage/jsonpreferencestore.h"

#include "platform/logging.h"
#include "platform/privatefiles.h"
#include "storage/storeerror.h"

#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

JsonPreferenceStore::JsonPreferenceStore(const QString &folder)
    : m_folder(folder)
    , m_path(QDir(folder).filePath(QString::fromLatin1(fileName)))
{
    load();
}

void JsonPreferenceStore::load()
{
    if (const QString problem = PrivateFiles::linkProblem(m_path, QStringLiteral("The preference file"));
        !problem.isEmpty())
        throw StoreError(problem);
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Leave an unreadable file where it is: it may be a passing permission
        // problem, not damage.
        qCWarning(lcPrefs).noquote() << QStringLiteral("Cannot read %1 (%2); starting empty")
                                            .arg(m_path, file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        setAsideDamaged(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
        return;
    }
    if (!document.isObject()) {
        setAsideDamaged(QStringLiteral("not a JSON object"));
        return;
    }
    m_values = document.object();
}

void JsonPreferenceStore::setAsideDamaged(const QString &reason)
{
    // Moved rather than copied: a copy would be made again at every start until
    // the next write replaced the file.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; PrivateFiles::pathTaken(target); ++n)
        target = m_path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);

    const bool kept = QFile::rename(m_path, target) || QFile::copy(m_path, target);
    if (kept)
        PrivateFiles::makePathPrivate(target);   // a rename keeps the old mode, a copy takes it
    qCWarning(lcPrefs).noquote() << QStringLiteral("Preference file is damaged (%1); %2, starting empty")
                                        .arg(reason,
                                             kept ? QStringLiteral("kept as ") + QFileInfo(target).fileName()
                                                  : QStringLiteral("could not keep a copy"));
}

std::optional<QString> JsonPreferenceStore::getString(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> JsonPreferenceStore::getBool(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> JsonPreferenceStore::getInt(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isDouble())
        return std::nullopt;
    // JSON numbers are all "Double" to QJsonValue; the CBOR view tells whether the
    // parser kept a whole number (3) or a fraction (1.5).
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (!number.isInteger())
        return std::nullopt;
    return number.toInteger();
}

bool JsonPreferenceStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

QStringList JsonPreferenceStore::keys() const
{
    return m_values.keys();
}

bool JsonPreferenceStore::setString(const QString &key, const QString &value)
{
    return set(key, QJsonValue(value));
}

bool JsonPreferenceStore::setBool(const QString &key, bool value)
{
    return set(key, QJsonValue(value));
}

bool JsonPreferenceStore::setInt(const QString &key, qint64 value)
{
    return set(key, QJsonValue(value));
}

bool JsonPreferenceStore::remove(const QString &key)
{
    if (!m_values.contains(key))
        return true;
    QJsonObject next = m_values;
    next.remove(key);
    return commit(std::move(next));
}

bool JsonPreferenceStore::set(const QString &key, const QJsonValue &value)
{
    QJsonObject next = m_values;
    next.insert(key, value);
    return commit(std::move(next));
}

bool JsonPreferenceStore::commit(QJsonObject next)
{
    // The folder may not exist yet on a first run.
    if (!PrivateFiles::createFolder(m_folder)) {
        qCWarning(lcPrefs).noquote() << QStringLiteral("Cannot create folder %1").arg(m_folder);
        return false;
    }
    // QSaveFile would write through a link to wherever it points.
    if (const QString problem = PrivateFiles::linkProblem(m_path, QStringLiteral("The preference file"));
        !problem.isEmpty()) {
        qCWarning(lcPrefs).noquote() << problem;
        return false;
    }
    QSaveFile file(m_path);
    // Private before the first byte: QSaveFile would give the new file the old one's mode.
    if (!file.open(QIODevice::WriteOnly) || !PrivateFiles::makePrivate(file)) {
        qCWarning(lcPrefs).noquote() << QStringLiteral("Cannot save %1 (%2)").arg(m_path, file.errorString());
        return false;
    }
    const QByteArray bytes = QJsonDocument(next).toJson(QJsonDocument::Indented);
    if (const QString problem = PrivateFiles::writeAndCommit(file, bytes); !problem.isEmpty()) {
        qCWarning(lcPrefs).noquote() << QStringLiteral("Cannot save %1 (%2)").arg(m_path, problem);
        return false;
    }
    m_values = std::move(next);
    return true;
}
