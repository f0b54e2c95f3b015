#pragma once

#include <QString>
#include <stdexcept>
#include <utility>

// A failure of the record store: a box that cannot be opened, locked, read or written,
// or a record that cannot be decoded. what() is a clear one-line message.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    // A change that could not be written, and the system's words for why ("No space
    // left on device", "Read-only file system").
    StoreError(const QString &message, QString writeCause)
        : std::runtime_error(message.toStdString())
        , m_writeCause(std::move(writeCause))
    {
    }
    [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
    [[nodiscard]] QString writeCause() const { return m_writeCause; }
    // `text` for the user (a screen's own words), followed by why nothing could be
    // written when that is known.
    [[nodiscard]] QString explained(const QString &text) const
    {
        if (m_writeCause.isEmpty())
            return text;
        return text + QStringLiteral(" The data folder cannot be written: %1.").arg(m_writeCause);
    }

private:
    QString m_writeCause;
};

// The box file is locked by another process.
class BoxInUseError final : public StoreError
{
public:
    using StoreError::StoreError;
};

// A change asked of a box whose folder cannot be written (a read-only mount, a full
// disk): the box was opened for reading only.
class ReadOnlyStoreError final : public StoreError
{
public:
    using StoreError::StoreError;
};
