/*
 * Validates frames made of a 4-byte little-endian length, a key, a value and a 4-byte CRC-32; the
 * length counts the whole frame and the checksum covers all before itself. checkFrame tests one
 * offset and names the reason when it fails, while FrameScanner::next slides byte by byte to the
 * next offset that passes the same tests. Both take the key's bounds from keyEndOf.
 */
#include "storage/boxframes.h"

#include <QtEndian>

#include <zlib.h>

namespace BoxFrames {

quint32 frameCrc(const char *data, qsizetype length)
{
    return static_cast<quint32>(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data), static_cast<uInt>(length)));
}

qsizetype keyEndOf(const uchar *data, qsizetype offset, qsizetype crcAt)
{
    const qsizetype keyAt = offset + 4;
    // A frame of the minimum length 8 at offset 0 has crcAt 4 and keyAt 4: no key byte, so reading
    // on would take checksum bytes for a key.
    if (keyAt >= crcAt)
        return -1;
    const qsizetype room = crcAt - keyAt;
    if (data[keyAt] == intKeyType && room >= 5)
        return keyAt + 5;
    // With room 7 a text of 5 bytes just fits and the value is empty; 6 is refused.
    if (data[keyAt] == textKeyType && room >= 2 && room - 2 >= data[keyAt + 1])
        return keyAt + 2 + data[keyAt + 1];
    return -1;
}

FrameCheck checkFrame(const char *data, qsizetype size, qsizetype offset)
{
    const auto *udata = reinterpret_cast<const uchar *>(data);
    const qsizetype left = size - offset;
    if (left < 4)
        return {0, 0, "a length field cut short at the end"};
    const quint32 length = qFromLittleEndian<quint32>(udata + offset);
    if (length < minFrameLength)
        return {0, 0, "frame length below 8"};
    if (length > left)
        return {0, 0, "frame runs past the end of the file"};
    const qsizetype crcAt = offset + length - 4;
    if (qFromLittleEndian<quint32>(udata + crcAt) != frameCrc(data + offset, crcAt - offset))
        return {0, 0, "checksum mismatch"};
    const qsizetype keyEnd = keyEndOf(udata, offset, crcAt);
    if (keyEnd < 0)
        return {0, 0, "malformed key"};
    return {qsizetype(length), keyEnd, nullptr};
}

qsizetype FrameScanner::next(qsizetype from)
{
    const auto *udata = reinterpret_cast<const uchar *>(m_data);
    if (m_base < 0)
        m_base = from;
    Q_ASSERT(from >= m_base);
    for (qsizetype p = from; p + qsizetype(minFrameLength) <= m_size; ++p) {
        const quint32 length = qFromLittleEndian<quint32>(udata + p);
        if (length < minFrameLength || length > m_size - p)
            continue;
        const qsizetype crcAt = p + length - 4;
        // Tested before the checksum because it reads at most two bytes.
        if (keyEndOf(udata, p, crcAt) < 0)
            continue;
        if (qFromLittleEndian<quint32>(udata + crcAt) == crcOf(p, crcAt - p))
            return p;
    }
    return m_size;
}

quint32 FrameScanner::crcOf(qsizetype at, qsizetype length)
{
    if (length <= directLimit)
        return frameCrc(m_data + at, length);
    if (m_running.empty())
        buildRunning();
    // Entry k covers the first k bytes from m_base: with m_base 100, at 700 and length 600, these
    // are entries 600 and 1200.
    const quint32 before = m_running[size_t(at - m_base)];
    const quint32 through = m_running[size_t(at + length - m_base)];
    return through ^ quint32(::crc32_combine(before, 0, z_off_t(length)));
}

void FrameScanner::buildRunning()
{
    const z_crc_t *table = ::get_crc_table();
    // One entry more than bytes, so a range ending at m_size has its entry too.
    m_running.resize(size_t(m_size - m_base + 1));
    quint32 reg = 0xffffffffu;   // the CRC register; each running CRC-32 is its inverse
    m_running[0] = 0;
    const auto *udata = reinterpret_cast<const uchar *>(m_data);
    for (qsizetype i = m_base; i < m_size; ++i) {
        reg = quint32(table[(reg ^ udata[i]) & 0xffu]) ^ (reg >> 8);
        m_running[size_t(i - m_base + 1)] = ~reg;
    }
}

} // namespace BoxFrames
