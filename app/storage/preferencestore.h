#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The platform preference store: named texts, truth values and integers kept
// between runs. A getter of the wrong type for a stored value gives absent.
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;

    [[nodiscard]] virtual std::optional<QString> getString(const QString &key) const = 0;
    [[nodiscard]] virtual std::optional<bool> getBool(const QString &key) const = 0;
    [[nodiscard]] virtual std::optional<qint64> getInt(const QString &key) const = 0;
    [[nodiscard]] virtual bool contains(const QString &key) const = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;

    // Each change is saved before it returns. False when it could not be saved; the
    // store then keeps its previous content.
    virtual bool setString(const QString &key, const QString &value) = 0;
    virtual bool setBool(const QString &key, bool value) = 0;
    virtual bool setInt(const QString &key, qint64 value) = 0;
    virtual bool remove(const QString &key) = 0;
};
