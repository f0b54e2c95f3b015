#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QtGlobal>

#include <cstring>
#include <utility>
#include <vector>

// The in-memory index of a box file (see box.cpp): each key's latest frame, found
// by the key's stored bytes. Used by Box alone.
namespace BoxIndex {

// A key as its stored bytes (key type byte and key), pointing into a frame that
// the box keeps alive; compared byte for byte, so no key is decoded when opening.
struct RawKey
{
    const char *data = nullptr;
    qsizetype size = 0;

    friend bool operator==(RawKey a, RawKey b) noexcept
    {
        return a.size == b.size && std::memcmp(a.data, b.data, size_t(a.size)) == 0;
    }
};

// One key's latest frame. Frames live in chunks (the file as read, then one chunk
// per write) that stay unchanged until the next rewrite, so slots point into them
// without copies.
struct Slot
{
    const char *frame = nullptr;   // null: the key was removed
    quint32 frameLength = 0;
    quint32 valueOffset = 0;       // from the frame start; the key lies between

    [[nodiscard]] RawKey key() const { return {frame + 4, qsizetype(valueOffset) - 4}; }
    [[nodiscard]] QByteArrayView value() const
    {
        return {frame + valueOffset, qsizetype(frameLength) - qsizetype(valueOffset) - 4};
    }
};

// Finds the slot of a key: open addressing over (hash, slot number) pairs, so a probe
// reads a key's bytes only when the hashes match. Opening a box inserts every frame's
// key, so this is the hot path of opening.
class KeyIndex final
{
public:
    explicit KeyIndex(const std::vector<Slot> &slots) : m_slots(slots) {}

    [[nodiscard]] qsizetype size() const { return m_live; }

    void reserve(qsizetype keys)
    {
        if (2 * keys > qsizetype(m_buckets.size()))
            rehash(keys);
    }
    // The slot number of `key`, or -1.
    [[nodiscard]] qint32 find(RawKey key) const
    {
        if (m_buckets.empty())
            return -1;
        return m_buckets[locate(key, hashOf(key))].slot;
    }
    // The slot number of `key`; when it has none yet, `newSlot` becomes its slot.
    qint32 findOrInsert(RawKey key, qint32 newSlot)
    {
        if (2 * (m_used + 1) > qsizetype(m_buckets.size()))
            rehash(m_live + 1);
        const quint32 hash = hashOf(key);
        Bucket &bucket = m_buckets[locate(key, hash)];
        if (bucket.slot >= 0)
            return bucket.slot;
        bucket = {hash, newSlot};
        ++m_used;
        ++m_live;
        return newSlot;
    }
    void erase(RawKey key)
    {
        if (m_buckets.empty())
            return;
        Bucket &bucket = m_buckets[locate(key, hashOf(key))];
        if (bucket.slot >= 0) {
            bucket.slot = removed;
            --m_live;
        }
    }
    // Indexes the live slots afresh, after slot numbers changed.
    void rebuild()
    {
        m_buckets.clear();
        m_used = m_live = 0;
        qsizetype live = 0;
        for (const Slot &slot : m_slots)
            live += slot.frame ? 1 : 0;
        rehash(live);
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].frame)
                (void)findOrInsert(m_slots[i].key(), qint32(i));
        }
    }

private:
    static constexpr qint32 empty = -1;
    static constexpr qint32 removed = -2;
    struct Bucket
    {
        quint32 hash = 0;
        qint32 slot = empty;
    };

    [[nodiscard]] quint32 hashOf(RawKey key) const
    {
        return quint32(qHashBits(key.data, size_t(key.size), m_seed));
    }
    // The bucket holding `key`, else the empty bucket that ends its probe run.
    [[nodiscard]] size_t locate(RawKey key, quint32 hash) const
    {
        const size_t mask = m_buckets.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Bucket &bucket = m_buckets[i];
            if (bucket.slot == empty)
                return i;
            if (bucket.slot >= 0 && bucket.hash == hash && m_slots[size_t(bucket.slot)].key() == key)
                return i;
        }
    }
    // At most half full with `keys` keys; drops removed markers.
    void rehash(qsizetype keys)
    {
        size_t capacity = 16;
        while (capacity < size_t(2 * keys + 2))
            capacity *= 2;
        std::vector<Bucket> old = std::exchange(m_buckets, std::vector<Bucket>(capacity));
        m_used = m_live;
        const size_t mask = capacity - 1;
        for (const Bucket &bucket : old) {
            if (bucket.slot < 0)
                continue;
            size_t i = bucket.hash & mask;
            while (m_buckets[i].slot != empty)
                i = (i + 1) & mask;
            m_buckets[i] = bucket;
        }
    }

    const std::vector<Slot> &m_slots;
    std::vector<Bucket> m_buckets;   // size is a power of two
    qsizetype m_used = 0;            // live and removed buckets
    qsizetype m_live = 0;
    size_t m_seed = QHashSeed::globalSeed();
};

} // namespace BoxIndex
