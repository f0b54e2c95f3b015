#pragma once

#include "transfer/transfercrypt.h"

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <stdexcept>

// The JSON side that the encrypted file formats share: a file parsed and handed to
// its opener, where any missing or malformed field reads as damage, and the field
// readers the openers have in common.
namespace JsonCrypt {

// `open(parsed)` for a file that is a JSON object. Field readers throw
// std::invalid_argument for a value of the wrong shape.
template<class Open>
[[nodiscard]] OpenResult openObject(const QByteArray &file, Open open)
{
    using json = nlohmann::json;
    const json parsed = json::parse(file.cbegin(), file.cend(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return OpenFailure::Damaged;
    try {
        return open(parsed);
    } catch (const json::exception &) {
        return OpenFailure::Damaged;   // a field missing or of the wrong kind
    } catch (const std::invalid_argument &) {
        return OpenFailure::Damaged;   // a field of the wrong shape
    }
}

// A count that must be a whole number of at least 0.
[[nodiscard]] inline quint64 unsignedField(const nlohmann::json &object, const char *name)
{
    const nlohmann::json &value = object.at(name);
    if (!value.is_number_unsigned())
        throw std::invalid_argument(name);
    return value.get<quint64>();
}

} // namespace JsonCrypt
