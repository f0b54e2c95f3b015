#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

// The desktop keyring (the Secret Service over D-Bus on Linux) as the vault key's
// home: one item per data folder, found again by its attributes. Every call has a
// total deadline and never blocks the calling thread.
class Keyring
{
public:
    enum class Status {
        Ok,
        NotFound,    // the keyring answered and holds no such item
        Locked,      // the keyring answered but stayed locked (the user dismissed its prompt)
        NoService,   // nothing answered on the session bus
        Failed,      // any other error, `detail` says which
    };
    using Attributes = QMap<QString, QString>;
    struct Answer
    {
        Status status = Status::Failed;
        QByteArray secret;   // the item's bytes when Ok (the caller wipes them)
        QString detail;      // the keyring's own words for Failed; never a secret
    };

    virtual ~Keyring() = default;
    // Whether a keyring answers at all (for offering the keyring or a password).
    virtual QCoro::Task<bool> answers() = 0;
    // Stores (or replaces) the item with `attributes`; `label` is what the user sees
    // in the keyring's own program.
    virtual QCoro::Task<Answer> store(QString label, Attributes attributes, QByteArray secret) = 0;
    virtual QCoro::Task<Answer> lookup(Attributes attributes) = 0;
    virtual QCoro::Task<Answer> remove(Attributes attributes) = 0;
};
