#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <cstddef>

// Overwrites plain secrets (key bytes, HMAC blocks, secret texts, QR modules) with
// zeros once a code or image no longer needs them, in a way the compiler cannot
// drop as a dead store.
namespace SecretWipe {

void bytes(void *data, std::size_t size);

// Zeroes what this holder alone owns, then empties it. A buffer still shared with
// another holder is only let go: that holder (an account's stored form, a caller's
// copy) still needs it, and writing through would change its value.
void clear(QByteArray &buffer);
void clear(QString &text);

template <typename T, qsizetype N>
void clear(QVarLengthArray<T, N> &buffer)
{
    bytes(buffer.data(), std::size_t(buffer.capacity()) * sizeof(T));
    buffer.clear();
}

template <typename T, std::size_t N>
void clear(std::array<T, N> &buffer)
{
    bytes(buffer.data(), sizeof(buffer));
}

} // namespace SecretWipe

// Clears `buffer` as the scope ends, on every return and exception path.
template <typename Buffer>
class WipedOnExit final
{
public:
    explicit WipedOnExit(Buffer &buffer) : m_buffer(buffer) {}
    ~WipedOnExit() { SecretWipe::clear(m_buffer); }
    WipedOnExit(const WipedOnExit &) = delete;
    WipedOnExit &operator=(const WipedOnExit &) = delete;

private:
    Buffer &m_buffer;
};
