#pragma once

#include "storage/box.h"
#include "storage/storeerror.h"

#include <QList>

// A view of a box whose values are records of one type, keyed by text.
template<class T>
class TypedBox
{
public:
    TypedBox(Box &box, int typeId) : m_box(&box), m_typeId(typeId) {}

    [[nodiscard]] Box &raw() const { return *m_box; }
    [[nodiscard]] qsizetype size() const { return m_box->size(); }

    // Throws StoreError when the record cannot be read.
    [[nodiscard]] std::optional<T> get(const QString &key) const
    {
        const std::optional<Value> value = m_box->get(BoxKey(key));
        if (!value)
            return std::nullopt;
        return cast(key, *value);
    }

    // All records in key order of first write. Throws StoreError naming the first
    // record that cannot be read.
    [[nodiscard]] QList<T> values() const
    {
        QList<T> out;
        const QList<BoxKey> keys = m_box->keys();
        out.reserve(keys.size());
        for (const BoxKey &key : keys) {
            if (const std::optional<Value> value = m_box->get(key))
                out.append(cast(keyText(key), *value));
        }
        return out;
    }

    void put(const QString &key, const T &record) { m_box->put(BoxKey(key), StoredRecord{m_typeId, record}); }
    void remove(const QString &key) { m_box->remove(BoxKey(key)); }
    void clear() { m_box->clear(); }

private:
    static QString keyText(const BoxKey &key)
    {
        if (const auto *text = std::get_if<QString>(&key))
            return *text;
        return QString::number(std::get<quint32>(key));
    }

    T cast(const QString &key, const Value &value) const
    {
        const auto *record = std::get_if<StoredRecord>(&value);
        if (!record || record->typeId != m_typeId || !record->object.has_value())
            throw StoreError(QStringLiteral("Record \"%1\" in box \"%2\" is not of the expected type")
                                 .arg(key, m_box->name()));
        return std::any_cast<const T &>(record->object);
    }

    Box *m_box;
    int m_typeId;
};
