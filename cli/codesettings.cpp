/*
 * Turns the text values of the code options into one OtpParameters, or into a single line of error
 * text. The type is settled first, because it replaces the whole starting set and decides which
 * other options are allowed. The remaining options are then laid over that set one at a time. The
 * first value that cannot be used ends the work, so a caller gets either a finished set or a
 * message, never a half-changed set.
 */
#include "codesettings.h"

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kType = u"--type"_s;
const QString kAlgorithm = u"--algorithm"_s;
const QString kDigits = u"--digits"_s;
const QString kPeriod = u"--period"_s;
const QString kCounter = u"--counter"_s;

// A decimal whole number in [minimum, maximum], nothing else around it.
std::optional<qint64> wholeNumber(const QString &text, qint64 minimum, qint64 maximum)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong itself accepts surrounding spaces and a leading plus, so both are refused here:
    // "8" passes, " 8" and "+8" do not. Text too large for 64 bits already leaves ok false.
    if (!ok || text.trimmed() != text || text.startsWith(u'+') || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

} // namespace

namespace CodeSettings {

const QSet<QString> &optionNames()
{
    static const QSet<QString> names{kType, kAlgorithm, kDigits, kPeriod, kCounter};
    return names;
}

std::variant<OtpParameters, QString> apply(OtpParameters base, const QHash<QString, QString> &options)
{
    using Type = OtpParameters::Type;
    OtpParameters p = base;
    if (options.contains(kType)) {
        const std::optional<Type> type = OtpParameters::typeFromName(options.value(kType));
        if (!type)
            return u"--type must be totp, hotp or steam"_s;
        if (*type == Type::Steam) {
            p = OtpParameters::steam();
        } else {
            // The digits, period and counter of the base are dropped even when the base already
            // had the named type.
            p = OtpParameters();
            p.type = *type;
        }
    }

    // Steam codes have one fixed shape: a value that would change it is refused
    // rather than quietly dropped.
    if (p.type == Type::Steam) {
        // The type may also come from the base, so Steam settings refuse these options without any
        // --type. Being present is enough: --digits 5 is refused too.
        for (const QString &name : {kAlgorithm, kDigits, kPeriod, kCounter}) {
            if (options.contains(name))
                return name + u" does not go with Steam codes (SHA1, 5 characters, 30 seconds)"_s;
        }
        return p;
    }

    if (options.contains(kAlgorithm)) {
        const auto algorithm = OtpParameters::algorithmFromName(options.value(kAlgorithm));
        if (!algorithm)
            return u"--algorithm must be SHA1, SHA256 or SHA512"_s;
        p.algorithm = *algorithm;
    }
    if (options.contains(kDigits)) {
        const auto digits = wholeNumber(options.value(kDigits), OtpParameters::kMinDigits, OtpParameters::kMaxDigits);
        if (!digits)
            return u"--digits must be 6 to 10"_s;
        p.digits = int(*digits);
    }
    if (options.contains(kPeriod)) {
        if (p.type == Type::Hotp)
            return u"--period does not go with counter-based (hotp) codes"_s;
        // The upper limit keeps the value within int, so the cast below cannot change it.
        const auto period = wholeNumber(options.value(kPeriod), 1, std::numeric_limits<int>::max());
        if (!period)
            return u"--period must be a whole number of seconds, 1 or more"_s;
        p.period = int(*period);
    }
    if (options.contains(kCounter)) {
        // Looks at the type as it stands after --type, so --counter works with --type hotp as well
        // as over a base that is already hotp.
        if (p.type != Type::Hotp)
            return u"--counter goes with counter-based (hotp) codes only"_s;
        const auto counter = wholeNumber(options.value(kCounter), 0, std::numeric_limits<qint64>::max());
        if (!counter)
            return u"--counter must be a whole number, 0 or more"_s;
        p.counter = *counter;
    }
    return p;
}

} // namespace CodeSettings
