#pragma once

#include <QtGlobal>

#include <vector>

// The frame layout of a box file and the checks that find whole frames in it, also
// past damage. See box.cpp for the layout.
namespace BoxFrames {

inline constexpr quint32 minFrameLength = 8;
inline constexpr quint8 intKeyType = 0;
inline constexpr quint8 textKeyType = 1;

// CRC-32 (zlib) of `length` bytes.
[[nodiscard]] quint32 frameCrc(const char *data, qsizetype length);

// Where the key of the frame at `offset` ends (the value starts), or -1 when the
// bytes between the length field and `crcAt` do not start with a whole key.
[[nodiscard]] qsizetype keyEndOf(const uchar *data, qsizetype offset, qsizetype crcAt);

// A frame as found at an offset: whole (length and key end) or why not.
struct FrameCheck
{
    qsizetype length = 0;     // 0: no good frame here
    qsizetype keyEnd = 0;
    const char *why = nullptr;
};

// Reads the frame at `offset` of `size` bytes: its length field, the checksum and the key.
[[nodiscard]] FrameCheck checkFrame(const char *data, qsizetype size, qsizetype offset);

// Looks past damage for the next offset where a good frame starts: its length
// fits in what is left, its key is whole and its checksum holds.
//
// Every offset is a candidate, and its length field may name any size up to the
// rest of the file, so checksumming each candidate directly would cost
// O(remaining) per offset: quadratic on a garbage tail whose bytes keep naming long
// frames (a run of 00 00 10 00 names a 1 MiB frame at every fourth offset). Instead
// a candidate longer than `directLimit` is checked from running checksums, without
// reading its bytes: with C(i) the CRC-32 of the bytes from the first scanned offset
// up to i, the CRC-32 of the bytes from p to q is C(q) xor C(p) shifted over q - p
// zero bytes, and that shift is zlib's crc32_combine(C(p), 0, q - p), O(log(q - p)).
// The running checksums (4 bytes per byte scanned) are built once, on the first long
// candidate. A scan thus costs at most a short checksum or one combine per offset it
// passes (4 MiB of that worst case take about a second); in real damage the length
// check alone turns away nearly every offset and no long candidate comes up.
class FrameScanner final
{
public:
    FrameScanner(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    // The first offset at or after `from` where a good frame starts, or the size.
    [[nodiscard]] qsizetype next(qsizetype from);

private:
    static constexpr qsizetype directLimit = 512;

    quint32 crcOf(qsizetype at, qsizetype length);
    void buildRunning();

    const char *m_data;
    qsizetype m_size;
    qsizetype m_base = -1;
    std::vector<quint32> m_running;   // CRC-32 of the bytes from m_base up to each offset
};

} // namespace BoxFrames
