#pragma once

#include <QString>
#include <optional>

class Box;

// A second home for the wrong-PIN counters, outside the preference file: an edit
// or removal of that file's values alone does not end a wait.
class BackoffCopy
{
public:
    virtual ~BackoffCopy() = default;
    // The stored text; absent when there is none. Throws when it cannot be read.
    [[nodiscard]] virtual std::optional<QString> load() const = 0;
    // False when it could not be saved.
    virtual bool save(const QString &text) = 0;
    virtual bool clear() = 0;
};

// The copy as one text value in a box of the record store (the "settings" box).
class BoxBackoffCopy final : public BackoffCopy
{
public:
    static constexpr auto boxKey = "app_pin_backoff";

    // `key`: the box key; another throttle (the vault password's) keeps its own.
    explicit BoxBackoffCopy(Box &box, QString key = QString::fromLatin1(boxKey)) : m_box(box), m_key(std::move(key)) {}

    [[nodiscard]] std::optional<QString> load() const override;
    bool save(const QString &text) override;
    bool clear() override;

private:
    Box &m_box;
    QString m_key;
};
