#pragma once

#include "storage/value.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class RecordStore;

// A key of a box: an unsigned 32-bit integer or a text of at most 255 UTF-8 bytes.
using BoxKey = std::variant<quint32, QString>;

// One open box file: the latest value of every key, read from the file's frames,
// and appends of new frames for every change. Values are decoded on access, so one
// unreadable record never hides the others. When superseded frames outnumber the
// live ones (and are at least 60), opening or a change compacts the file.
//
// A damaged file loses only the frames the damage hits: opening skips bytes that
// hold no good frame (a torn last write included) up to the next frame whose length
// and checksum hold, keeps the file as it was as "<name>.box.damaged-<UTC time>"
// beside it, logs one warning and rewrites the box without the damage. Files and
// copies are created 0600, the lock file is made 0600.
class Box
{
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    [[nodiscard]] QString name() const;      // lower case
    [[nodiscard]] QString filePath() const;
    [[nodiscard]] qsizetype size() const;
    [[nodiscard]] bool containsKey(const BoxKey &key) const;
    // Keys in the order they were first written.
    [[nodiscard]] QList<BoxKey> keys() const;

    // The value under `key`, or absent. Throws StoreError when the stored value
    // cannot be decoded (the message names the box and the key).
    [[nodiscard]] std::optional<Value> get(const BoxKey &key) const;

    // Each change is appended as frames and flushed to disk before it returns;
    // a failed write throws StoreError and leaves the box as it was.
    void put(const BoxKey &key, const Value &value);
    void putAll(const QList<std::pair<BoxKey, Value>> &entries);
    void remove(const BoxKey &key);
    void clear();

    // Rewrites the file with only the live frames (new file renamed over the old).
    void compact();

    // Rewrites every live value through the record adapters, for a change of how
    // they store records (vault encryption turned on or off): all values are decoded
    // first, then `beforeEncoding` runs (it may change what the adapters write), then
    // all are encoded again, in the same key order. The new content is written beside
    // the box as "<name>.box.converting", synced, read back and checked frame by frame,
    // and only then renamed over the box: until that rename the old file is the box,
    // so a crash at any point leaves one whole box. A stale converting file of an
    // earlier attempt is replaced. Values that cannot be decoded are copied as stored
    // when `keepUnreadable`; otherwise the first one throws StoreError before anything
    // is written. Returns how many were copied as stored. Throws StoreError when the
    // new file cannot be written or does not read back; the box stays as it was.
    qsizetype convertAll(const std::function<void()> &beforeEncoding, bool keepUnreadable);
    [[nodiscard]] QString convertingFilePath() const;
    // Whether any live value is a record of `typeId` (read from its kind byte, so a
    // record that does not decode counts too).
    [[nodiscard]] bool holdsRecordsOf(int typeId) const;

private:
    friend class RecordStore;
    struct Private;
    explicit Box(std::unique_ptr<Private> d);
    // Locks and reads "<path>", repairing it when damaged; `name` is already in lower
    // case. Throws StoreError when a damaged file's copy cannot be kept.
    [[nodiscard]] static std::unique_ptr<Box> open(const RecordStore &store, const QString &name,
                                                   const QString &path);
    std::unique_ptr<Private> d;
};
