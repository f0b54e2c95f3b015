/*
 * Keeps preferences as variants in one hash that lives as long as the object. The setters go
 * through put(), which overwrites an earlier value of whatever type, and the typed getters go
 * through typed(), which checks the type before giving a value out.
 */
#pragma once

#include "storage/preferencestore.h"

#include <QHash>
#include <QVariant>

// A preference store held in memory; `failWrites` makes every change fail.
class MemoryPreferenceStore final : public PreferenceStore
{
public:
    // May be switched in the middle of a test; reads go on working.
    bool failWrites = false;

    [[nodiscard]] std::optional<QString> getString(const QString &key) const override
    {
        return typed<QString>(key, QMetaType::QString);
    }
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const override
    {
        return typed<bool>(key, QMetaType::Bool);
    }
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const override
    {
        return typed<qint64>(key, QMetaType::LongLong);
    }
    [[nodiscard]] bool contains(const QString &key) const override { return m_values.contains(key); }
    // In hash order, so sort before comparing with a list.
    [[nodiscard]] QStringList keys() const override { return m_values.keys(); }

    bool setString(const QString &key, const QString &value) override { return put(key, value); }
    bool setBool(const QString &key, bool value) override { return put(key, value); }
    bool setInt(const QString &key, qint64 value) override { return put(key, QVariant::fromValue(value)); }
    bool remove(const QString &key) override
    {
        // Tested before the hash is touched, so a failed removal leaves the value in place.
        if (failWrites)
            return false;
        m_values.remove(key);
        // Removing an absent key succeeds as well.
        return true;
    }

private:
    template<typename T>
    std::optional<T> typed(const QString &key, QMetaType::Type type) const
    {
        const auto it = m_values.constFind(key);
        // No conversion takes place: after setInt of 5, getString gives nullopt and not "5".
        if (it == m_values.constEnd() || it->metaType().id() != type)
            return std::nullopt;
        return it->template value<T>();
    }

    bool put(const QString &key, const QVariant &value)
    {
        if (failWrites)
            return false;
        m_values.insert(key, value);
        return true;
    }

    QHash<QString, QVariant> m_values;
};
