#pragma once

#include "storage/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QMap>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <optional>

class TypeAdapter;

// Reads little-endian numbers and byte runs from bytes it does not own; every read
// is bounds-checked and throws StoreError when the input is too short.
class ByteReader final
{
public:
    explicit ByteReader(QByteArrayView bytes) : m_data(bytes.data()), m_size(bytes.size()) {}

    [[nodiscard]] qsizetype position() const { return m_pos; }
    [[nodiscard]] qsizetype remaining() const { return m_size - m_pos; }

    [[nodiscard]] quint8 readU8();
    [[nodiscard]] quint32 readU32();
    [[nodiscard]] double readF64();
    // A view into the reader's bytes; valid as long as they are.
    [[nodiscard]] QByteArrayView readBytes(qsizetype count);

private:
    void require(qsizetype count) const;

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// Appends little-endian numbers and byte runs to a byte array.
class ByteWriter final
{
public:
    explicit ByteWriter(QByteArray &out) : m_out(out) {}

    void writeU8(quint8 value) { m_out.append(static_cast<char>(value)); }
    void writeU32(quint32 value)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_out.append(bytes, 4);
    }
    void writeF64(double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        char bytes[8];
        qToLittleEndian(bits, bytes);
        m_out.append(bytes, 8);
    }
    void writeBytes(QByteArrayView bytes) { m_out.append(bytes.data(), bytes.size()); }

private:
    QByteArray &m_out;
};

// The type bytes of the store's typed values.
namespace ValueKind {
inline constexpr quint8 Null = 0;
inline constexpr quint8 Integer = 1;
inline constexpr quint8 Double = 2;
inline constexpr quint8 Bool = 3;
inline constexpr quint8 Text = 4;
inline constexpr quint8 DateTime = 16;
inline constexpr quint8 DateTimeWithZone = 18;
inline constexpr quint8 FirstRecord = 32;   // record kind = 32 + type id
inline constexpr int MaxTypeId = 223;
} // namespace ValueKind

// Finds the adapter of a record type id; nullptr when none is registered.
using AdapterLookup = std::function<const TypeAdapter *(int typeId)>;

// Turns typed values into their stored bytes and back. Decoding is safe on any
// input: malformed bytes give StoreError, never a crash.
//   text "GitHub":   04 06 00 00 00 47 69 74 48 75 62
//   integer 1700:    01 00 00 00 00 00 90 9A 40   (the number as a double)
//   record type 0:   20 06 00 <value> 01 <value> ... (count byte, index/value pairs)
class ValueCodec final
{
public:
    explicit ValueCodec(AdapterLookup lookup) : m_lookup(std::move(lookup)) {}

    // Appends the value's bytes. Throws StoreError for a value the format cannot
    // hold (an integer beyond 2^53, a record type without adapter, a field index
    // outside 0..255).
    void encode(const Value &value, QByteArray &out) const;

    // Decodes one value from the start of `bytes`; bytes after it are ignored.
    [[nodiscard]] Value decode(QByteArrayView bytes) const;

    // Largest magnitude an integer keeps exactly when stored as a double.
    static constexpr qint64 maxExactInteger = qint64(1) << 53;
    // Range of a storable point in time, in ms either side of 1970 (100 million days).
    static constexpr qint64 maxDateTimeMs = 8'640'000'000'000'000;

private:
    void encodeInto(const Value &value, ByteWriter &writer, int depth) const;
    [[nodiscard]] Value decodeFrom(ByteReader &reader, int depth) const;

    AdapterLookup m_lookup;
};

// Typed access to the fields of a record as adapters read them.
namespace RecordFields {
// The text at `index`; throws StoreError naming `member` when it is missing or not a text.
[[nodiscard]] QString requireText(const QMap<int, Value> &fields, int index, const char *member);
// The value at `index` when it holds a T, else nullptr.
template<class T>
[[nodiscard]] const T *find(const QMap<int, Value> &fields, int index)
{
    const auto it = fields.constFind(index);
    return it == fields.constEnd() ? nullptr : std::get_if<T>(&*it);
}
// Local time from ms since 1970 UTC; absent outside the storable range.
[[nodiscard]] std::optional<QDateTime> localTimeFromMs(qint64 ms);
} // namespace RecordFields
