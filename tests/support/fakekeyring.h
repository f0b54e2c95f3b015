#pragma once

#include "vaultkey/keyring.h"

#include <QHash>

// A desktop keyring in memory: items by their attributes, and a switch for how it
// answers (unlocked, locked, or nothing on the bus), as a Secret Service would.
class FakeKeyring final : public Keyring
{
public:
    // What every call answers; Ok: the keyring works.
    Status state = Status::Ok;
    QHash<QString, QByteArray> items;   // by attributes, as text
    QHash<QString, QString> labels;
    int lookups = 0;

    QCoro::Task<bool> answers() override { co_return state != Status::NoService; }
    QCoro::Task<Answer> store(QString label, Attributes attributes, QByteArray secret) override
    {
        if (state != Status::Ok)
            co_return Answer{state, {}, {}};
        items.insert(keyOf(attributes), secret);
        labels.insert(keyOf(attributes), label);
        co_return Answer{Status::Ok, {}, {}};
    }
    QCoro::Task<Answer> lookup(Attributes attributes) override
    {
        ++lookups;
        if (state != Status::Ok)
            co_return Answer{state, {}, {}};
        const auto found = items.constFind(keyOf(attributes));
        if (found == items.constEnd())
            co_return Answer{Status::NotFound, {}, {}};
        co_return Answer{Status::Ok, *found, {}};
    }
    QCoro::Task<Answer> remove(Attributes attributes) override
    {
        if (state != Status::Ok)
            co_return Answer{state, {}, {}};
        items.remove(keyOf(attributes));
        co_return Answer{Status::Ok, {}, {}};
    }

private:
    static QString keyOf(const Attributes &attributes)
    {
        QString key;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            key += it.key() + u'=' + it.value() + u'\n';
        return key;
    }
};
