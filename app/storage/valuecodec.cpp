/*
 * Writes typed values as a kind byte followed by their content, and reads them back. Both
 * directions recurse through records: the adapter found by type id turns a record into fields or
 * fields into a record, and each field is coded as a value of its own one level deeper. ByteReader
 * keeps the position that the whole recursion shares, so values must be read in exactly the order
 * they were written. Failures found here surface as StoreError.
 */
#include "storage/valuecodec.h"

#include "storage/storeerror.h"
#include "storage/typeadapter.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// Records may hold records; a bound keeps hostile input from exhausting the stack.
constexpr int maxNesting = 16;

// Being noreturn lets callers end a branch with it, as requireText does without a final return.
[[noreturn]] void fail(const QString &message)
{
    throw StoreError(message);
}

// A stored double as a whole number, truncated toward zero as the format reads
// integers. NaN, infinities and values beyond `limit` are refused: converting them
// would be undefined.
qint64 wholeNumber(double value, double limit, const char *what)
{
    // Written as a negated range test because comparisons with NaN are false; testing for value <
    // -limit or value > limit would let NaN through to the cast.
    if (!(value >= -limit && value <= limit))
        fail(QStringLiteral("%1 out of range").arg(QLatin1StringView(what)));
    return static_cast<qint64>(value);
}

// The largest double below 2^63, so every accepted integer fits into qint64.
constexpr double maxStoredInteger = 9223372036854774784.0;

} // namespace

void ByteReader::require(qsizetype count) const
{
    // Compares with what is left instead of adding count to m_pos, a sum that could overflow for a
    // huge count.
    if (count < 0 || count > remaining())
        fail(QStringLiteral("value ends early (%1 bytes needed at offset %2, %3 left)")
                 .arg(count)
                 .arg(m_pos)
                 .arg(remaining()));
}

quint8 ByteReader::readU8()
{
    require(1);
    return static_cast<quint8>(m_data[m_pos++]);
}

quint32 ByteReader::readU32()
{
    require(4);
    const auto value = qFromLittleEndian<quint32>(m_data + m_pos);
    m_pos += 4;
    return value;
}

double ByteReader::readF64()
{
    require(8);
    const auto bits = qFromLittleEndian<quint64>(m_data + m_pos);
    m_pos += 8;
    double value = 0;
    // Copies the bit pattern, so the number comes back exactly, without a numeric conversion.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArrayView ByteReader::readBytes(qsizetype count)
{
    require(count);
    // No bytes are copied; the text case of decodeFrom builds its QString from the view while the
    // input still exists.
    const QByteArrayView view(m_data + m_pos, count);
    m_pos += count;
    return view;
}

void ValueCodec::encode(const Value &value, QByteArray &out) const
{
    // Bytes go straight to the end of `out`, so a throw midway leaves those already appended
    // there.
    ByteWriter writer(out);
    encodeInto(value, writer, 0);
}

void ValueCodec::encodeInto(const Value &value, ByteWriter &writer, int depth) const
{
    // The outermost value has depth 0 and a record's fields are one deeper, so depth 16 still
    // passes and 17 fails.
    if (depth > maxNesting)
        fail(QStringLiteral("records nested deeper than %1 levels").arg(maxNesting));

    if (std::holds_alternative<std::monostate>(value)) {
        writer.writeU8(ValueKind::Null);
    } else if (const auto *integer = std::get_if<qint64>(&value)) {
        // Above 2^53 a double can no longer hold every integer: 2^53 + 1 would come back as 2^53.
        if (*integer > maxExactInteger || *integer < -maxExactInteger)
            fail(QStringLiteral("integer %1 cannot be stored exactly").arg(*integer));
        writer.writeU8(ValueKind::Integer);
        writer.writeF64(static_cast<double>(*integer));
    } else if (const auto *number = std::get_if<double>(&value)) {
        writer.writeU8(ValueKind::Double);
        writer.writeF64(*number);
    } else if (const auto *truth = std::get_if<bool>(&value)) {
        writer.writeU8(ValueKind::Bool);
        writer.writeU8(*truth ? 1 : 0);
    } else if (const auto *text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        writer.writeU8(ValueKind::Text);
        // The length counts UTF-8 bytes, not characters: "é" is stored with length 2.
        writer.writeU32(static_cast<quint32>(utf8.size()));
        writer.writeBytes(utf8);
    } else if (const auto *time = std::get_if<StoredDateTime>(&value)) {
        if (time->msSinceEpoch > maxDateTimeMs || time->msSinceEpoch < -maxDateTimeMs)
            fail(QStringLiteral("point in time out of range"));
        writer.writeU8(time->isUtc ? ValueKind::DateTimeWithZone : ValueKind::DateTime);
        writer.writeF64(static_cast<double>(time->msSinceEpoch));
        // Only the zoned kind carries this extra byte; decodeFrom reads it for that kind alone, so
        // writing it for the other would shift everything after it.
        if (time->isUtc)
            writer.writeU8(1);
    } else {
        // Cannot fail on a valid variant, since the branches above have covered the other six
        // alternatives.
        const auto &record = std::get<StoredRecord>(value);
        if (record.typeId < 0 || record.typeId > ValueKind::MaxTypeId)
            fail(QStringLiteral("record type id %1 is outside 0..%2").arg(record.typeId).arg(ValueKind::MaxTypeId));
        const TypeAdapter *adapter = m_lookup ? m_lookup(record.typeId) : nullptr;
        if (!adapter)
            fail(QStringLiteral("no adapter is registered for record type %1").arg(record.typeId));

        QList<std::pair<int, Value>> fields;
        try {
            // A record object of another C++ type makes the adapter's any_cast throw; the handler
            // turns that into the StoreError callers expect.
            fields = adapter->toFields(record.object);
        } catch (const std::bad_any_cast &) {
            fail(QStringLiteral("the record does not match the adapter of type %1").arg(record.typeId));
        }
        // The count is stored in one byte, so 256 fields would wrap to 0.
        if (fields.size() > 255)
            fail(QStringLiteral("a record holds at most 255 fields"));
        // Gives index order whatever order the adapter lists its fields in; fields with equal
        // indexes keep their relative order.
        std::stable_sort(fields.begin(), fields.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });

        // Type id 1 becomes kind 33, and the highest id, 223, becomes 255, the last value a byte
        // can hold.
        writer.writeU8(static_cast<quint8>(ValueKind::FirstRecord + record.typeId));
        writer.writeU8(static_cast<quint8>(fields.size()));
        for (const auto &[index, field] : std::as_const(fields)) {
            if (index < 0 || index > 255)
                fail(QStringLiteral("field index %1 is outside 0..255").arg(index));
            writer.writeU8(static_cast<quint8>(index));
            encodeInto(field, writer, depth + 1);
        }
    }
}

Value ValueCodec::decode(QByteArrayView bytes) const
{
    ByteReader reader(bytes);
    return decodeFrom(reader, 0);
}

Value ValueCodec::decodeFrom(ByteReader &reader, int depth) const
{
    if (depth > maxNesting)
        fail(QStringLiteral("records nested deeper than %1 levels").arg(maxNesting));

    const quint8 kind = reader.readU8();
    switch (kind) {
    case ValueKind::Null:
        return std::monostate{};
    case ValueKind::Integer:
        return wholeNumber(reader.readF64(), maxStoredInteger, "integer");
    case ValueKind::Double:
        return reader.readF64();
    case ValueKind::Bool:
        return reader.readU8() != 0;
    case ValueKind::Text: {
        const quint32 length = reader.readU32();
        // The length comes from the input and may claim up to 4 GiB; readBytes checks it against
        // the bytes left before any text is built. Where qsizetype has 32 bits, a large length
        // turns negative and is refused too.
        const QByteArrayView utf8 = reader.readBytes(static_cast<qsizetype>(length));
        return QString::fromUtf8(utf8);
    }
    case ValueKind::DateTime:
    case ValueKind::DateTimeWithZone: {
        StoredDateTime time;
        time.msSinceEpoch = wholeNumber(reader.readF64(), static_cast<double>(maxDateTimeMs), "point in time");
        if (kind == ValueKind::DateTimeWithZone)
            time.isUtc = reader.readU8() != 0;
        return time;
    }
    default:
        break;
    }

    // Reached by the unassigned kinds 5 to 15, 17 and 19 to 31.
    if (kind < ValueKind::FirstRecord)
        fail(QStringLiteral("unsupported value kind %1").arg(kind));

    const int typeId = kind - ValueKind::FirstRecord;
    const TypeAdapter *adapter = m_lookup ? m_lookup(typeId) : nullptr;
    // Fields are not decoded for an unknown type, so one such nested record makes the whole value
    // fail.
    if (!adapter)
        fail(QStringLiteral("no adapter is registered for record type %1").arg(typeId));

    QMap<int, Value> fields;
    const quint8 count = reader.readU8();
    for (int i = 0; i < count; ++i) {
        // Read in its own statement because the evaluation order of function arguments is
        // unspecified, and the index must leave the reader before its value.
        const quint8 index = reader.readU8();
        // A repeated index replaces the earlier value, so the last one wins.
        fields.insert(index, decodeFrom(reader, depth + 1));
    }
    // Which fields must be present is left to the adapter, whose StoreError passes through to the
    // caller.
    return StoredRecord{typeId, adapter->fromFields(fields)};
}

QString RecordFields::requireText(const QMap<int, Value> &fields, int index, const char *member)
{
    if (const auto *text = find<QString>(fields, index))
        return *text;
    fail(QStringLiteral("field %1 (%2) is missing or not a text").arg(index).arg(QLatin1StringView(member)));
}

std::optional<QDateTime> RecordFields::localTimeFromMs(qint64 ms)
{
    // The same bound as for stored points in time, checked first so that a wild number yields
    // nullopt and not an odd date.
    if (ms > ValueCodec::maxDateTimeMs || ms < -ValueCodec::maxDateTimeMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}
