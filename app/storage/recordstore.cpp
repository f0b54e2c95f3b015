/*
 * Maps box names to open boxes and type ids to record adapters, for one folder. Names are folded
 * to lower case before any lookup, so the map key and the file name agree. openBox checks the map
 * first and opens a file only on a miss, so repeated calls share one Box.
 */
#include "storage/recordstore.h"

#include "platform/privatefiles.h"
#include "storage/storeerror.h"
#include "storage/valuecodec.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <map>

namespace {

// A box name becomes a file name: refuse anything that could leave the folder or
// that no file system accepts.
bool isUsableBoxName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Dots may pass because the suffix is added later: ".." becomes the plain file name "...box".
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

} // namespace

struct RecordStore::Private
{
    QString home;
    // 224 slots indexed directly by type id; an empty pointer means none is registered.
    std::array<std::shared_ptr<const TypeAdapter>, ValueKind::MaxTypeId + 1> adapters;
    // Held by pointer, so references from openBox stay valid while further boxes are added.
    std::map<QString, std::unique_ptr<Box>> boxes;   // by lower-case name
};

RecordStore::RecordStore(QString homeDir) : d(std::make_unique<Private>())
{
    d->home = QDir(homeDir).absolutePath();
    // 0700 when created here; an existing folder is tightened at start-up (AppCore).
    if (!PrivateFiles::createFolder(d->home))
        throw StoreError(QStringLiteral("The record store folder \"%1\" cannot be created").arg(d->home));
}

// Defaulted here because unique_ptr needs the complete Private to delete it.
RecordStore::~RecordStore() = default;

QString RecordStore::home() const
{
    return d->home;
}

bool RecordStore::isAdapterRegistered(int typeId) const
{
    return adapter(typeId) != nullptr;
}

void RecordStore::registerAdapter(std::shared_ptr<const TypeAdapter> adapter)
{
    if (!adapter)
        throw StoreError(QStringLiteral("No adapter given"));
    const int typeId = adapter->typeId();
    if (typeId < 0 || typeId > ValueKind::MaxTypeId)
        throw StoreError(QStringLiteral("Type id %1 is outside 0..%2").arg(typeId).arg(ValueKind::MaxTypeId));
    // Refusing a second adapter keeps pointers already returned by adapter() valid.
    if (d->adapters[size_t(typeId)])
        throw StoreError(QStringLiteral("An adapter is already registered for type id %1").arg(typeId));
    d->adapters[size_t(typeId)] = std::move(adapter);
}

const TypeAdapter *RecordStore::adapter(int typeId) const
{
    if (typeId < 0 || typeId > ValueKind::MaxTypeId)
        return nullptr;
    return d->adapters[size_t(typeId)].get();
}

Box &RecordStore::openBox(const QString &name)
{
    if (!isUsableBoxName(name))
        throw StoreError(QStringLiteral("\"%1\" is not a usable box name").arg(name));
    const QString lower = name.toLower();
    if (const auto it = d->boxes.find(lower); it != d->boxes.end())
        return *it->second;
    const QString path = QDir(d->home).filePath(lower + QStringLiteral(".box"));
    // If this throws, the map is unchanged and a later call tries again.
    auto box = Box::open(*this, lower, path);
    // Taken before the move below empties `box`.
    Box &opened = *box;
    d->boxes.emplace(lower, std::move(box));
    return opened;
}

bool RecordStore::isBoxOpen(const QString &name) const
{
    return d->boxes.find(name.toLower()) != d->boxes.end();
}

bool RecordStore::hasBox(const QString &name) const
{
    return isBoxOpen(name) || QFileInfo::exists(QDir(d->home).filePath(name.toLower() + QStringLiteral(".box")));
}

QStringList RecordStore::boxNamesOnDisk() const
{
    QStringList names;
    const QDir home(d->home);
    for (const QString &file : home.entryList({QStringLiteral("*.box")}, QDir::Files, QDir::Name)) {
        const QString name = file.chopped(4);
        // "GitHub.box" is skipped, since openBox would look for "github.box".
        if (isUsableBoxName(name) && name == name.toLower())
            names.append(name);
    }
    return names;
}
