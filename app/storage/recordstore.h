#pragma once

#include "storage/box.h"
#include "storage/typeadapter.h"
#include "storage/typedbox.h"

#include <QString>
#include <QStringList>
#include <memory>

// The embedded record store: one box file per box in one folder, record types
// decoded through registered adapters. Boxes stay open until the store is destroyed.
class RecordStore
{
public:
    // Uses `homeDir` as the folder of all box files; creates it (0700) when missing.
    explicit RecordStore(QString homeDir);
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    [[nodiscard]] QString home() const;

    [[nodiscard]] bool isAdapterRegistered(int typeId) const;
    // Throws StoreError when the id is outside 0..223 or already taken.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
    [[nodiscard]] const TypeAdapter *adapter(int typeId) const;

    // The open box of that name (names compare without case), opening it first when
    // needed: "<name in lower case>.box" in the home folder, created when missing.
    // Throws BoxInUseError when another process (or another RecordStore) holds the
    // box, StoreError otherwise.
    Box &openBox(const QString &name);
    [[nodiscard]] bool isBoxOpen(const QString &name) const;
    // Open, or on disk: a box that was never written is neither, and opening it
    // only to read would leave an empty file behind.
    [[nodiscard]] bool hasBox(const QString &name) const;
    // The names of every box file in the home folder ("<name>.box"), open or not,
    // in lower case and sorted.
    [[nodiscard]] QStringList boxNamesOnDisk() const;

    template<class T>
    TypedBox<T> openTypedBox(const QString &name, int typeId)
    {
        return TypedBox<T>(openBox(name), typeId);
    }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
