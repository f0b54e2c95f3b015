/*
 * Keeps the wrong-PIN counters as one text value under a single box key, and keeps apart a missing
 * value, one that cannot be used and a failed write.
 */
#include "lock/backoffcopy.h"

#include "platform/logging.h"
#include "storage/box.h"
#include "storage/storeerror.h"

#include <stdexcept>

std::optional<QString> BoxBackoffCopy::load() const
{
    const std::optional<Value> value = m_box.get(m_key);
    if (!value)
        return std::nullopt;
    if (const auto *text = std::get_if<QString>(&*value))
        return *text;
    // A value of another type is an error, not an absence: PinThrottle takes an absent copy as
    // nothing counted, but answers a throw with the longest wait.
    throw std::runtime_error("the stored wrong-PIN counters are not text");
}

bool BoxBackoffCopy::save(const QString &text)
{
    try {
        m_box.put(m_key, text);
        return true;
    } catch (const StoreError &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Could not save the copy of the wrong-PIN counters:")
                                   << error.message();
        return false;
    }
}

bool BoxBackoffCopy::clear()
{
    try {
        m_box.remove(m_key);
        return true;
    } catch (const StoreError &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("Could not clear the copy of the wrong-PIN counters:")
                                   << error.message();
        return false;
    }
}
