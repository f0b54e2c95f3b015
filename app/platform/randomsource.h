#pragma once

#include <QByteArray>

// Cryptographically secure random bytes.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    [[nodiscard]] virtual QByteArray bytes(int count) = 0;
};

// The operating system's secure random source.
class SystemRandomSource final : public RandomSource
{
public:
    [[nodiscard]] QByteArray bytes(int count) override;
};
