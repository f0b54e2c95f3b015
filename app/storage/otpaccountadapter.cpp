#include "storage/otpaccountadapter.h"

#include "platform/clock.h"
#include "storage/valuecodec.h"

namespace {

std::optional<QString> nonEmptyText(const QMap<int, Value> &fields, int index)
{
    const auto *text = RecordFields::find<QString>(fields, index);
    if (!text || text->isEmpty())
        return std::nullopt;
    return *text;
}

} // namespace

OTPAccountAdapter::OTPAccountAdapter() : m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

OTPAccountAdapter::OTPAccountAdapter(const Clock &clock) : m_nowMs([&clock] { return clock.nowMs(); }) {}

OTPAccountAdapter::OTPAccountAdapter(std::function<qint64()> nowMs) : m_nowMs(std::move(nowMs)) {}

OTPAccount OTPAccountAdapter::read(const QMap<int, Value> &fields) const
{
    QString id = RecordFields::requireText(fields, 0, "id");
    QString service = RecordFields::requireText(fields, 1, "service");
    QString secret = RecordFields::requireText(fields, 2, "secret");
    return OTPAccount(std::move(id), std::move(service), std::move(secret), nonEmptyText(fields, 3),
                      readCreatedAt(fields), nonEmptyText(fields, 5));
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

QList<std::pair<int, Value>> OTPAccountAdapter::write(const OTPAccount &record) const
{
    // An invalid time has no millisecond form; null reads back as the time of reading.
    const Value createdAt = record.createdAt.isValid() ? Value(record.createdAt.toMSecsSinceEpoch())
                                                       : Value(std::monostate{});
    const Value label = record.accountLabel ? Value(*record.accountLabel) : Value(std::monostate{});
    return {
        {0, record.id},
        {1, record.service},
        {2, record.secret},
        {3, record.issuer.value_or(QString())},
        {4, createdAt},
        {5, label},
    };
}
