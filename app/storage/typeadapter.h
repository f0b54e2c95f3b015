#pragma once

#include "storage/value.h"

#include <QList>
#include <QMap>
#include <utility>

// Turns one record type into its stored fields and back. A record is stored as a
// count byte and (index byte, typed value) pairs written in index order; a reader
// accepts any order, missing and extra indexes.
class TypeAdapter
{
public:
    virtual ~TypeAdapter() = default;
    [[nodiscard]] virtual int typeId() const = 0;
    // Throws StoreError when a required field is missing or of the wrong kind.
    [[nodiscard]] virtual std::any fromFields(const QMap<int, Value> &fields) const = 0;
    [[nodiscard]] virtual QList<std::pair<int, Value>> toFields(const std::any &record) const = 0;
};

// Helper base that does the std::any casts for one concrete record type.
template<class T>
class TypeAdapterFor : public TypeAdapter
{
public:
    [[nodiscard]] virtual T read(const QMap<int, Value> &fields) const = 0;
    [[nodiscard]] virtual QList<std::pair<int, Value>> write(const T &record) const = 0;

    [[nodiscard]] std::any fromFields(const QMap<int, Value> &fields) const final { return read(fields); }
    [[nodiscard]] QList<std::pair<int, Value>> toFields(const std::any &record) const final
    {
        return write(std::any_cast<const T &>(record));
    }
};
