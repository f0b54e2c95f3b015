#include "storage/box.h"

#include "platform/logging.h"
#include "platform/privatefiles.h"
#include "storage/boxframes.h"
#include "storage/boxindex.h"
#include "storage/recordstore.h"
#include "storage/storeerror.h"
#include "storage/valuecodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

// Box file layout: frames back to back, no header, little-endian.
//   length u32 (whole frame, >= 8) | key type u8 | key | value (absent: deletion) | crc32 u32
// Text key "a1" with text "x":
//   12 00 00 00  01 02 61 31  04 01 00 00 00 78  d5 5e 29 7d
//
// Reading takes frames from the start. Where no good frame starts (a length below 8
// or past the end, a checksum that does not hold, a malformed key; a write cut
// short by a crash looks the same as a flipped bit), it scans forward for the next
// offset where one does and reads on from there, so damage costs only the frames
// it hits. Whenever any byte was dropped, the file as read is first kept as
// "<name>.box.damaged-<UTC time>", one warning names what was skipped and
// recovered, and the box file is rewritten with the good frames only.

namespace {

using namespace BoxFrames;
using namespace BoxIndex;

constexpr int maxTextKeyBytes = 255;
// Dead frames that make a rewrite worth it (and more dead than live ones).
constexpr qsizetype compactMinDead = 60;

QString keyText(const BoxKey &key)
{
    if (const auto *text = std::get_if<QString>(&key))
        return *text;
    return QString::number(std::get<quint32>(key));
}

// The stored bytes of `key`; false for a text beyond 255 UTF-8 bytes.
[[nodiscard]] bool encodeKey(const BoxKey &key, QByteArray &out)
{
    ByteWriter writer(out);
    if (const auto *text = std::get_if<QString>(&key)) {
        const QByteArray utf8 = text->toUtf8();
        if (utf8.size() > maxTextKeyBytes)
            return false;
        writer.writeU8(textKeyType);
        writer.writeU8(static_cast<quint8>(utf8.size()));
        writer.writeBytes(utf8);
    } else {
        writer.writeU8(intKeyType);
        writer.writeU32(std::get<quint32>(key));
    }
    return true;
}

BoxKey decodeKey(RawKey key)
{
    if (static_cast<quint8>(key.data[0]) == intKeyType)
        return qFromLittleEndian<quint32>(key.data + 1);
    return QString::fromUtf8(key.data + 2, key.size - 2);
}

// What reading a box dropped.
struct Damage
{
    qsizetype at = -1;           // where reading first lost its way
    const char *why = nullptr;   // and why
    qsizetype skipped = 0;       // bytes dropped in all
    qsizetype places = 0;        // separate runs of dropped bytes
    qsizetype recovered = 0;     // frames read after the first damage
};

bool syncToDisk(QFile &file)
{
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// Makes a rename in `dir` durable; file systems may otherwise lose it after a crash.
void syncDirectory(const QString &dir)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(dir);
#endif
}

// Appends one frame for `key`; `value` null writes a deletion. Returns where the
// value starts inside the frame. Throws StoreError for a text key beyond 255 bytes.
quint32 appendFrame(QByteArray &out, const BoxKey &key, const QByteArray *value)
{
    const qsizetype start = out.size();
    ByteWriter writer(out);
    writer.writeU32(0);   // patched below
    if (!encodeKey(key, out)) {
        out.truncate(start);
        throw StoreError(QStringLiteral("Key \"%1\" is longer than %2 bytes").arg(keyText(key)).arg(maxTextKeyBytes));
    }
    const auto valueOffset = static_cast<quint32>(out.size() - start);
    if (value)
        writer.writeBytes(*value);
    const auto length = static_cast<quint32>(out.size() - start + 4);
    qToLittleEndian(length, out.data() + start);
    writer.writeU32(frameCrc(out.constData() + start, out.size() - start));
    return valueOffset;
}

} // namespace

struct Box::Private
{
    Private(const RecordStore &store, QString name, QString path)
        : name(std::move(name))
        , path(std::move(path))
        , lock(QFileInfo(this->path).dir().filePath(this->name + QStringLiteral(".lock")))
        , file(this->path)
        , codec([&store](int typeId) { return store.adapter(typeId); })
    {
        // Only a dead holder makes a lock stale, never its age: a vault may stay open for days.
        lock.setStaleLockTime(0);
    }

    void acquireLock();
    void load();
    // Saves `bytes` (the file as read) beside the box, 0600; returns its path.
    [[nodiscard]] QString keepDamagedCopy(const QByteArray &bytes);
    void appendToFile(const QByteArray &bytes);
    void rewrite(bool keepEntries);
    void compactIfWorthIt();
    qsizetype convertAll(const std::function<void()> &beforeEncoding, bool keepUnreadable);
    // Writes `bytes` as the converting file, syncs it and reads it back whole.
    void writeConverting(const QByteArray &bytes, qsizetype frames);
    void swapInConverting();

    [[nodiscard]] const Slot *find(const BoxKey &key) const;
    void setFrame(const char *frame, quint32 frameLength, quint32 valueOffset);
    void removeKey(RawKey key);
    void dropDeadSlots();

    const QString name;
    const QString path;
    QLockFile lock;
    QFile file;
    ValueCodec codec;

    // The file as read, then one chunk per write: every slot's frame lies in one.
    std::vector<QByteArray> chunks;
    // Keys in order of first write; removed keys leave a dead slot until tidied.
    std::vector<Slot> slots;
    KeyIndex index{slots};
    qsizetype deadSlots = 0;
    // Frames in the file that a rewrite would drop.
    qsizetype deadFrames = 0;
    // End of the last good frame: appends go here.
    qint64 fileSize = 0;
};

void Box::Private::acquireLock()
{
    if (lock.tryLock(0)) {
        // QLockFile creates the file with 0666 less the umask.
        PrivateFiles::makePathPrivate(lock.fileName());
        return;
    }
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        throw BoxInUseError(QStringLiteral("Box \"%1\" is in use by another process").arg(name));
    case QLockFile::PermissionError:
        throw StoreError(QStringLiteral("Box \"%1\" cannot be locked: no permission to create \"%2\"")
                             .arg(name, lock.fileName()));
    default:
        throw StoreError(QStringLiteral("Box \"%1\" cannot be locked").arg(name));
    }
}

const Slot *Box::Private::find(const BoxKey &key) const
{
    QByteArray bytes;
    if (!encodeKey(key, bytes))
        return nullptr;
    const qint32 slot = index.find(RawKey{bytes.constData(), bytes.size()});
    return slot < 0 ? nullptr : &slots[size_t(slot)];
}

void Box::Private::setFrame(const char *frame, quint32 frameLength, quint32 valueOffset)
{
    const Slot slot{frame, frameLength, valueOffset};
    const auto next = qint32(slots.size());
    // The new slot must exist before the index may compare against it.
    slots.push_back(slot);
    const qint32 place = index.findOrInsert(slot.key(), next);
    if (place != next) {
        slots.pop_back();
        slots[size_t(place)] = slot;
        ++deadFrames;
    }
}

void Box::Private::removeKey(RawKey key)
{
    const qint32 place = index.find(key);
    if (place < 0)
        return;
    index.erase(key);
    slots[size_t(place)].frame = nullptr;
    ++deadSlots;
    if (deadSlots > 64 && deadSlots > index.size())
        dropDeadSlots();
}

void Box::Private::dropDeadSlots()
{
    std::erase_if(slots, [](const Slot &slot) { return slot.frame == nullptr; });
    index.rebuild();
    deadSlots = 0;
}

void Box::Private::load()
{
    // A new box file is created private; an existing one keeps its mode (start-up
    // tightens the data folder).
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered, PrivateFiles::filePermissions))
        throw StoreError(QStringLiteral("Box \"%1\" cannot be opened: %2").arg(name, file.errorString()));

    const qint64 size = file.size();
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        if (got <= 0)
            throw StoreError(QStringLiteral("Box \"%1\" cannot be read: %2").arg(name, file.errorString()));
        done += got;
    }
    chunks.push_back(bytes);

    const char *data = bytes.constData();
    // Typical vault records take 100 to 200 bytes.
    slots.reserve(size_t(size / 128));
    index.reserve(qsizetype(size / 128));

    qsizetype frames = 0;
    qsizetype offset = 0;
    // What was dropped: where reading first lost its way and why, how many bytes
    // were skipped in how many places, and how many frames were read after that.
    Damage damage;
    FrameScanner scanner(data, size);
    while (offset < size) {
        const FrameCheck frame = checkFrame(data, size, offset);
        if (!frame.length) {
            if (damage.places++ == 0) {
                damage.at = offset;
                damage.why = frame.why;
            }
            const qsizetype next = scanner.next(offset + 1);
            damage.skipped += next - offset;
            offset = next;
            continue;
        }
        ++frames;
        if (damage.places > 0)
            ++damage.recovered;
        const qsizetype keyAt = offset + 4;
        if (frame.keyEnd == offset + frame.length - 4)
            removeKey(RawKey{data + keyAt, frame.keyEnd - keyAt});
        else
            setFrame(data + offset, quint32(frame.length), quint32(frame.keyEnd - offset));
        offset += frame.length;
    }

    fileSize = size;
    deadFrames = frames - index.size();
    if (damage.places > 0) {
        // Nothing is dropped without the untouched file kept beside it.
        const QString copy = keepDamagedCopy(bytes);
        qCWarning(lcStore).noquote()
            << QStringLiteral("Box \"%1\" is damaged at byte %2 (%3); skipped %4 bytes in %5 %6, recovered %7 "
                              "%8 after the damage; the whole file is kept as \"%9\"")
                   .arg(name)
                   .arg(damage.at)
                   .arg(QLatin1StringView(damage.why))
                   .arg(damage.skipped)
                   .arg(damage.places)
                   .arg(damage.places == 1 ? QStringLiteral("place") : QStringLiteral("places"))
                   .arg(damage.recovered)
                   .arg(damage.recovered == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                   .arg(QFileInfo(copy).fileName());
        try {
            rewrite(true);   // the good frames only, renamed over the damaged file
        } catch (const StoreError &error) {
            throw StoreError(QStringLiteral("Box \"%1\" is damaged and cannot be repaired (the whole file is kept "
                                            "as \"%2\"): %3")
                                 .arg(name, QFileInfo(copy).fileName(), error.message()));
        }
        return;
    }
    if (deadSlots > 0)
        dropDeadSlots();
    compactIfWorthIt();
}

void Box::Private::compactIfWorthIt()
{
    if (deadFrames < compactMinDead || deadFrames <= index.size())
        return;
    try {
        rewrite(true);
    } catch (const StoreError &error) {
        // The box still works from the old file; a later change or opening tries again.
        qCWarning(lcStore).noquote()
            << QStringLiteral("Compaction of box \"%1\" failed: %2").arg(name, error.message());
    }
}

QString Box::Private::keepDamagedCopy(const QByteArray &bytes)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString copyPath = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(copyPath); ++n)
        copyPath = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);

    QSaveFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || !PrivateFiles::makePrivate(copy) || copy.write(bytes) != bytes.size()
        || !copy.commit()) {
        // Repairing the file without a copy would lose the dropped bytes for good.
        throw StoreError(QStringLiteral("Box \"%1\" is damaged and a copy could not be saved: %2")
                             .arg(name, copy.errorString()));
    }
    return copyPath;
}

void Box::Private::appendToFile(const QByteArray &bytes)
{
    if (!file.isOpen())
        throw StoreError(QStringLiteral("Box \"%1\" is not open").arg(name));
    const bool ok = file.seek(fileSize) && file.write(bytes) == bytes.size() && syncToDisk(file);
    if (!ok) {
        const QString reason = file.errorString();
        // Leave no half frame behind for the next append to hide behind.
        if (file.resize(fileSize))
            syncToDisk(file);
        throw StoreError(QStringLiteral("Box \"%1\" cannot be written: %2").arg(name, reason));
    }
    fileSize += bytes.size();
}

void Box::Private::rewrite(bool keepEntries)
{
    QByteArray out;
    std::vector<qsizetype> offsets;
    if (keepEntries) {
        qsizetype total = 0;
        for (const Slot &slot : slots)
            total += slot.frame ? slot.frameLength : 0;
        out.reserve(total);
        offsets.reserve(slots.size());
        for (const Slot &slot : slots) {
            offsets.push_back(out.size());
            if (slot.frame)
                out.append(slot.frame, slot.frameLength);
        }
    }

    QSaveFile save(path);
    // QSaveFile gives the new file the old one's mode; it is made private instead.
    if (!save.open(QIODevice::WriteOnly) || !PrivateFiles::makePrivate(save) || save.write(out) != out.size())
        throw StoreError(QStringLiteral("Box \"%1\" cannot be compacted: %2").arg(name, save.errorString()));
    // Windows cannot rename over a file that is open.
    file.close();
    const bool committed = save.commit();
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered, PrivateFiles::filePermissions))
        throw StoreError(QStringLiteral("Box \"%1\" cannot be reopened: %2").arg(name, file.errorString()));
    if (!committed)
        throw StoreError(QStringLiteral("Box \"%1\" cannot be compacted: %2").arg(name, save.errorString()));
    syncDirectory(QFileInfo(path).absolutePath());

    // The frames now live in `out` alone; the older chunks can go.
    if (!keepEntries)
        slots.clear();
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].frame)
            slots[i].frame = out.constData() + offsets[i];
    }
    chunks.assign(1, out);
    dropDeadSlots();   // rebuilds the index over the new frames
    fileSize = out.size();
    deadFrames = 0;
}

Box::Box(std::unique_ptr<Private> d) : d(std::move(d)) {}

Box::~Box() = default;

std::unique_ptr<Box> Box::open(const RecordStore &store, const QString &name, const QString &path)
{
    auto d = std::make_unique<Private>(store, name, path);
    d->acquireLock();
    d->load();
    return std::unique_ptr<Box>(new Box(std::move(d)));
}

QString Box::name() const
{
    return d->name;
}

QString Box::filePath() const
{
    return d->path;
}

qsizetype Box::size() const
{
    return d->index.size();
}

bool Box::containsKey(const BoxKey &key) const
{
    return d->find(key) != nullptr;
}

QList<BoxKey> Box::keys() const
{
    QList<BoxKey> out;
    out.reserve(d->index.size());
    for (const Slot &slot : d->slots) {
        if (slot.frame)
            out.append(decodeKey(slot.key()));
    }
    return out;
}

std::optional<Value> Box::get(const BoxKey &key) const
{
    const Slot *slot = d->find(key);
    if (!slot)
        return std::nullopt;
    try {
        return d->codec.decode(slot->value());
    } catch (const StoreError &error) {
        throw StoreError(QStringLiteral("Value \"%1\" in box \"%2\" cannot be read: %3")
                             .arg(keyText(key), d->name, error.message()));
    }
}

void Box::put(const BoxKey &key, const Value &value)
{
    putAll({{key, value}});
}

void Box::putAll(const QList<std::pair<BoxKey, Value>> &entries)
{
    if (entries.isEmpty())
        return;
    // Everything is encoded before the file is touched, so a bad value writes nothing.
    QByteArray frames;
    std::vector<std::pair<qsizetype, quint32>> placed;   // frame offset, value offset
    placed.reserve(size_t(entries.size()));
    QByteArray value;
    for (const auto &[key, item] : entries) {
        value.clear();
        try {
            d->codec.encode(item, value);
        } catch (const StoreError &error) {
            throw StoreError(QStringLiteral("Value \"%1\" cannot be stored in box \"%2\": %3")
                                 .arg(keyText(key), d->name, error.message()));
        }
        const qsizetype start = frames.size();
        placed.emplace_back(start, appendFrame(frames, key, &value));
    }

    d->appendToFile(frames);

    d->chunks.push_back(frames);
    const char *base = d->chunks.back().constData();
    for (size_t i = 0; i < placed.size(); ++i) {
        const qsizetype start = placed[i].first;
        const qsizetype next = i + 1 < placed.size() ? placed[i + 1].first : frames.size();
        d->setFrame(base + start, quint32(next - start), placed[i].second);
    }
    d->compactIfWorthIt();
}

void Box::remove(const BoxKey &key)
{
    const Slot *slot = d->find(key);
    if (!slot)
        return;
    const RawKey stored = slot->key();
    QByteArray frame;
    appendFrame(frame, key, nullptr);
    d->appendToFile(frame);
    d->removeKey(stored);
    d->deadFrames += 2;   // the old value and the deletion itself
    d->compactIfWorthIt();
}

void Box::clear()
{
    if (d->index.size() == 0 && d->fileSize == 0)
        return;
    d->rewrite(false);
}

void Box::compact()
{
    d->rewrite(true);
}

// ---- Conversion: the whole box rewritten beside itself, then swapped in ----

qsizetype Box::Private::convertAll(const std::function<void()> &beforeEncoding, bool keepUnreadable)
{
    // Decode everything before the adapters may change.
    std::vector<std::pair<size_t, std::optional<Value>>> decoded;
    decoded.reserve(size_t(index.size()));
    qsizetype kept = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot &slot = slots[i];
        if (!slot.frame)
            continue;
        try {
            decoded.emplace_back(i, codec.decode(slot.value()));
        } catch (const StoreError &error) {
            if (!keepUnreadable)
                throw StoreError(QStringLiteral("Value \"%1\" in box \"%2\" cannot be read: %3")
                                     .arg(keyText(decodeKey(slot.key())), name, error.message()));
            decoded.emplace_back(i, std::nullopt);
            ++kept;
        }
    }
    if (beforeEncoding)
        beforeEncoding();

    QByteArray out;
    std::vector<std::pair<qsizetype, quint32>> placed;   // frame offset, value offset
    placed.reserve(decoded.size());
    QByteArray value;
    for (const auto &[slotIndex, item] : decoded) {
        const Slot &slot = slots[slotIndex];
        if (!item) {
            placed.emplace_back(out.size(), slot.valueOffset);
            out.append(slot.frame, slot.frameLength);
            continue;
        }
        const BoxKey key = decodeKey(slot.key());
        value.clear();
        try {
            codec.encode(*item, value);
        } catch (const StoreError &error) {
            throw StoreError(QStringLiteral("Value \"%1\" cannot be stored in box \"%2\": %3")
                                 .arg(keyText(key), name, error.message()));
        }
        const qsizetype start = out.size();
        placed.emplace_back(start, appendFrame(out, key, &value));
    }

    writeConverting(out, qsizetype(placed.size()));
    swapInConverting();

    // The frames now live in `out` alone, in the order of the slots they replace.
    chunks.assign(1, out);
    const char *base = chunks.back().constData();
    for (size_t i = 0; i < decoded.size(); ++i) {
        Slot &slot = slots[decoded[i].first];
        const qsizetype start = placed[i].first;
        const qsizetype next = i + 1 < placed.size() ? placed[i + 1].first : out.size();
        slot = Slot{base + start, quint32(next - start), placed[i].second};
    }
    dropDeadSlots();
    fileSize = out.size();
    deadFrames = 0;
    return kept;
}

void Box::Private::writeConverting(const QByteArray &bytes, qsizetype frames)
{
    const QString convertingPath = path + QStringLiteral(".converting");
    const auto fail = [&](const QString &why) {
        QFile::remove(convertingPath);
        return StoreError(QStringLiteral("Box \"%1\" cannot be converted: %2").arg(name, why));
    };
    // A stale file of an interrupted conversion holds nothing the box does not.
    if (QFileInfo(convertingPath).isSymLink() || QFileInfo::exists(convertingPath)) {
        if (!QFile::remove(convertingPath))
            throw fail(QStringLiteral("the older file \"%1\" cannot be removed").arg(QFileInfo(convertingPath).fileName()));
    }
    {
        // NewOnly: created here, never an existing file or a link someone put in its place.
        QFile next(convertingPath);
        if (!next.open(QIODevice::WriteOnly | QIODevice::NewOnly, PrivateFiles::filePermissions))
            throw fail(next.errorString());
        if (!PrivateFiles::makePrivate(next) || next.write(bytes) != bytes.size() || !next.flush()
            || !syncToDisk(next)) {
            const QString why = next.errorString();
            next.close();
            throw fail(why);
        }
        next.close();
    }
    // Read back from the disk, not from what was handed to it.
    QFile back(convertingPath);
    if (!back.open(QIODevice::ReadOnly))
        throw fail(back.errorString());
    const QByteArray stored = back.readAll();
    back.close();
    if (stored != bytes)
        throw fail(QStringLiteral("the new file does not read back as written"));
    qsizetype found = 0;
    for (qsizetype offset = 0; offset < stored.size();) {
        const FrameCheck frame = checkFrame(stored.constData(), stored.size(), offset);
        if (!frame.length)
            throw fail(QStringLiteral("the new file has no whole frame at byte %1").arg(offset));
        offset += frame.length;
        ++found;
    }
    if (found != frames)
        throw fail(QStringLiteral("the new file holds %1 frames, not %2").arg(found).arg(frames));
}

void Box::Private::swapInConverting()
{
    const QString convertingPath = path + QStringLiteral(".converting");
    // Windows cannot rename over a file that is open.
    file.close();
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(convertingPath).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), renameError);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered, PrivateFiles::filePermissions))
        throw StoreError(QStringLiteral("Box \"%1\" cannot be reopened: %2").arg(name, file.errorString()));
    if (renameError) {
        QFile::remove(convertingPath);
        throw StoreError(QStringLiteral("Box \"%1\" cannot be converted: %2")
                             .arg(name, QString::fromStdString(renameError.message())));
    }
    syncDirectory(QFileInfo(path).absolutePath());
}

qsizetype Box::convertAll(const std::function<void()> &beforeEncoding, bool keepUnreadable)
{
    return d->convertAll(beforeEncoding, keepUnreadable);
}

QString Box::convertingFilePath() const
{
    return d->path + QStringLiteral(".converting");
}

bool Box::holdsRecordsOf(int typeId) const
{
    const auto kind = static_cast<char>(ValueKind::FirstRecord + typeId);
    for (const Slot &slot : d->slots) {
        if (slot.frame && !slot.value().isEmpty() && slot.value().front() == kind)
            return true;
    }
    return false;
}
