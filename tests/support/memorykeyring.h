/*
 * Keeps secrets in a plain list that tests can read or change between calls. Storing, looking up
 * and removing check `status` first and leave `items` untouched unless it is Ok.
 */
#pragma once

#include "vaultkey/keyring.h"

#include <QList>

// A keyring in memory: items by attributes, and a status that every call answers
// with instead when it is not Ok (a locked or absent keyring).
class MemoryKeyring final : public Keyring
{
public:
    struct Item
    {
        QString label;
        Attributes attributes;
        QByteArray secret;
    };

    Status status = Status::Ok;
    QList<Item> items;
    int lookups = 0;

    // Any status but NoService gives true, so a keyring that refuses calls still counts as
    // present.
    QCoro::Task<bool> answers() override { co_return status != Status::NoService; }
    QCoro::Task<Answer> store(QString label, Attributes attributes, QByteArray secret) override
    {
        if (status != Status::Ok)
            co_return Answer{status, {}, {}};
        // Keeps one item per attribute set: a second store with equal attributes replaces both
        // label and secret.
        erase(attributes);
        items.append({label, attributes, secret});
        co_return Answer{Status::Ok, {}, {}};
    }
    QCoro::Task<Answer> lookup(Attributes attributes) override
    {
        // Counted before the status check, so refused lookups count too.
        ++lookups;
        if (status != Status::Ok)
            co_return Answer{status, {}, {}};
        for (const Item &item : std::as_const(items)) {
            // The whole set must be equal; part of an item's attributes finds nothing.
            if (item.attributes == attributes)
                co_return Answer{Status::Ok, item.secret, {}};
        }
        co_return Answer{Status::NotFound, {}, {}};
    }
    QCoro::Task<Answer> remove(Attributes attributes) override
    {
        if (status != Status::Ok)
            co_return Answer{status, {}, {}};
        // Removing the same attributes twice gives Ok, then NotFound.
        co_return Answer{erase(attributes) ? Status::Ok : Status::NotFound, {}, {}};
    }

private:
    bool erase(const Attributes &attributes)
    {
        return items.removeIf([&](const Item &item) { return item.attributes == attributes; }) > 0;
    }
};
