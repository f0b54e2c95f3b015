#include "storage/otpaccountadapter.h"

#include "platform/clock.h"
#include "sealing/vaultkeyholder.h"
#include "storage/storeerror.h"
#include "storage/valuecodec.h"

#include <limits>

namespace {

std::optional<QString> nonEmptyText(const QMap<int, Value> &fields, int index)
{
    const auto *text = RecordFields::find<QString>(fields, index);
    if (!text || text->isEmpty())
        return std::nullopt;
    return *text;
}

// A whole number at `index` that fits in an int; absent otherwise.
std::optional<int> smallInteger(const QMap<int, Value> &fields, int index)
{
    const auto *number = RecordFields::find<qint64>(fields, index);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

// The counter as an integer, or as decimal text when a double cannot hold it exactly.
std::optional<qint64> counterAt(const QMap<int, Value> &fields, int index)
{
    if (const auto *number = RecordFields::find<qint64>(fields, index))
        return *number;
    if (const auto *text = RecordFields::find<QString>(fields, index)) {
        bool ok = false;
        const qint64 number = text->toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

} // namespace

OTPAccountAdapter::OTPAccountAdapter() : m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

OTPAccountAdapter::OTPAccountAdapter(const Clock &clock, const VaultKeyHolder *keys)
    : m_nowMs([&clock] { return clock.nowMs(); })
    , m_keys(keys)
{
}

OTPAccountAdapter::OTPAccountAdapter(std::function<qint64()> nowMs) : m_nowMs(std::move(nowMs)) {}

OTPAccount OTPAccountAdapter::read(const QMap<int, Value> &fields) const
{
    QString id = RecordFields::requireText(fields, 0, "id");
    QString service = RecordFields::requireText(fields, 1, "service");
    QString secret = RecordFields::requireText(fields, 2, "secret");
    if (VaultCipher::isSealed(secret) && m_keys && m_keys->hasKey()) {
        std::optional<QString> opened = VaultCipher::open(*m_keys->key(), secret, VaultCipher::recordContext(id));
        if (!opened)
            throw StoreError(QStringLiteral("The secret of \"%1\" does not open with the vault key").arg(id));
        secret = *std::move(opened);
    }
    OTPAccount account(std::move(id), std::move(service), std::move(secret), nonEmptyText(fields, 3),
                       readCreatedAt(fields), nonEmptyText(fields, 5));
    account.parameters = readParameters(fields);
    return account;
}

OtpParameters OTPAccountAdapter::readParameters(const QMap<int, Value> &fields)
{
    OtpParameters p;
    if (const auto *name = RecordFields::find<QString>(fields, kTypeIndex))
        p.type = OtpParameters::typeFromName(*name).value_or(p.type);
    // Steam's values are fixed; a record need not repeat them.
    if (p.type == OtpParameters::Type::Steam)
        p = OtpParameters::steam();
    if (const auto *name = RecordFields::find<QString>(fields, kAlgorithmIndex))
        p.algorithm = OtpParameters::algorithmFromName(*name).value_or(p.algorithm);
    p.digits = smallInteger(fields, kDigitsIndex).value_or(p.digits);
    p.period = smallInteger(fields, kPeriodIndex).value_or(p.period);
    p.counter = counterAt(fields, kCounterIndex).value_or(p.counter);
    // Half a set (say SHA-256 kept, 11 digits dropped) would give wrong codes
    // without notice; the default set at least matches what older versions showed.
    return p.isValid() ? p : OtpParameters();
}

void OTPAccountAdapter::writeParameters(const OtpParameters &p, QList<std::pair<int, Value>> &fields)
{
    const OtpParameters defaults;
    if (p.type != defaults.type)
        fields.append({kTypeIndex, OtpParameters::typeName(p.type)});
    if (p.algorithm != defaults.algorithm)
        fields.append({kAlgorithmIndex, OtpParameters::algorithmName(p.algorithm)});
    if (p.digits != defaults.digits)
        fields.append({kDigitsIndex, qint64(p.digits)});
    if (p.period != defaults.period)
        fields.append({kPeriodIndex, qint64(p.period)});
    if (p.counter != defaults.counter) {
        const bool exact = p.counter >= -ValueCodec::maxExactInteger && p.counter <= ValueCodec::maxExactInteger;
        fields.append({kCounterIndex, exact ? Value(p.counter) : Value(QString::number(p.counter))});
    }
}

// Older versions stored the creation time in several forms; a record whose time
// cannot be read still opens, dated to the moment of reading.
QDateTime OTPAccountAdapter::readCreatedAt(const QMap<int, Value> &fields) const
{
    if (const auto *stored = RecordFields::find<StoredDateTime>(fields, 4))
        return QDateTime::fromMSecsSinceEpoch(stored->msSinceEpoch, stored->isUtc ? Qt::UTC : Qt::LocalTime);
    if (const auto *ms = RecordFields::find<qint64>(fields, 4)) {
        if (std::optional<QDateTime> time = RecordFields::localTimeFromMs(*ms))
            return *time;
    }
    if (const auto *text = RecordFields::find<QString>(fields, 4)) {
        QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QDateTime::fromString(*text, Qt::ISODate);
        if (time.isValid())
            return time;
    }
    return QDateTime::fromMSecsSinceEpoch(m_nowMs(), Qt::LocalTime);
}

QString OTPAccountAdapter::sealedSecret(const OTPAccount &record) const
{
    // A secret read while no key was held stays in its sealed form, never wrapped twice.
    if (!m_keys || !m_keys->hasKey() || record.secret.isEmpty() || VaultCipher::isSealed(record.secret))
        return record.secret;
    return VaultCipher::seal(*m_keys->key(), record.secret, VaultCipher::recordContext(record.id));
}

QList<std::pair<int, Value>> OTPAccountAdapter::write(const OTPAccount &record) const
{
    // An invalid time has no millisecond form; null reads back as the time of reading.
    const Value createdAt = record.createdAt.isValid() ? Value(record.createdAt.toMSecsSinceEpoch())
                                                       : Value(std::monostate{});
    const Value label = record.accountLabel ? Value(*record.accountLabel) : Value(std::monostate{});
    QList<std::pair<int, Value>> fields{
        {0, record.id},
        {1, record.service},
        {2, sealedSecret(record)},
        {3, record.issuer.value_or(QString())},
        {4, createdAt},
        {5, label},
    };
    writeParameters(record.parameters, fields);
    return fields;
}
