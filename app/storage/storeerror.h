#pragma once

#include <QString>
#include <stdexcept>

// A failure of the record store: a box that cannot be opened, locked, read or written,
// or a record that cannot be decoded. what() is a clear one-line message.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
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
