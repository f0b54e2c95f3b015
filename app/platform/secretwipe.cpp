#include "platform/secretwipe.h"

#include <sodium.h>

#include <type_traits>

void SecretWipe::bytes(void *data, std::size_t size)
{
    if (data && size > 0)
        sodium_memzero(data, size);
}

namespace {

// The whole allocation: a text shortened at its start or end still keeps the cut
// characters there.
template <typename Holder>
void wipeAllocation(Holder &holder)
{
    // data() on a shared buffer would copy it first and wipe only the copy.
    if (!holder.isDetached())
        return;
    auto &d = holder.data_ptr();
    using Element = std::remove_pointer_t<decltype(holder.data())>;
    Element *start = holder.data() - d.freeSpaceAtBegin();
    SecretWipe::bytes(start, std::size_t(d.constAllocatedCapacity()) * sizeof(Element));
}

} // namespace

void SecretWipe::clear(QByteArray &buffer)
{
    wipeAllocation(buffer);
    buffer.clear();
}

void SecretWipe::clear(QString &text)
{
    wipeAllocation(text);
    text.clear();
}
