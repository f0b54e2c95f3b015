#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// How an account's one-time codes are made. The defaults are the codes every
// account has always had: time-based, HMAC-SHA1, six digits, 30-second steps.
struct OtpParameters
{
    enum class Type { Totp, Hotp, Steam };
    enum class Algorithm { Sha1, Sha256, Sha512 };

    // Steam codes have one fixed shape; links and records cannot change it.
    static constexpr int kSteamCharacters = 5;
    static constexpr int kSteamPeriod = 30;
    static constexpr int kMinDigits = 6;
    static constexpr int kMaxDigits = 10;

    Type type = Type::Totp;
    Algorithm algorithm = Algorithm::Sha1;
    int digits = 6;
    int period = 30;      // seconds, TOTP and Steam
    qint64 counter = 0;   // HOTP only

    friend bool operator==(const OtpParameters &, const OtpParameters &) = default;

    // Steam's fixed shape (SHA-1, 30 s, five characters).
    [[nodiscard]] static constexpr OtpParameters steam()
    {
        OtpParameters p;
        p.type = Type::Steam;
        p.digits = kSteamCharacters;
        p.period = kSteamPeriod;
        return p;
    }

    [[nodiscard]] bool isTimeBased() const { return type != Type::Hotp; }

    // Whether codes can be made with these values: digits 6..10 for TOTP and HOTP,
    // Steam exactly its fixed shape, a period of at least one second, a counter of
    // at least 0.
    [[nodiscard]] bool isValid() const
    {
        if (period < 1 || counter < 0)
            return false;
        if (type == Type::Steam)
            return algorithm == Algorithm::Sha1 && digits == kSteamCharacters && period == kSteamPeriod;
        return digits >= kMinDigits && digits <= kMaxDigits;
    }

    // "totp", "hotp", "steam" as links write them.
    [[nodiscard]] static QString typeName(Type type)
    {
        switch (type) {
        case Type::Hotp:
            return QStringLiteral("hotp");
        case Type::Steam:
            return QStringLiteral("steam");
        case Type::Totp:
            break;
        }
        return QStringLiteral("totp");
    }

    // Any letter case; absent for other names.
    [[nodiscard]] static std::optional<Type> typeFromName(QStringView name)
    {
        for (const Type type : {Type::Totp, Type::Hotp, Type::Steam}) {
            if (name.compare(typeName(type), Qt::CaseInsensitive) == 0)
                return type;
        }
        return std::nullopt;
    }

    // "SHA1", "SHA256", "SHA512" as links write them.
    [[nodiscard]] static QString algorithmName(Algorithm algorithm)
    {
        switch (algorithm) {
        case Algorithm::Sha256:
            return QStringLiteral("SHA256");
        case Algorithm::Sha512:
            return QStringLiteral("SHA512");
        case Algorithm::Sha1:
            break;
        }
        return QStringLiteral("SHA1");
    }

    // Any letter case; absent for other names.
    [[nodiscard]] static std::optional<Algorithm> algorithmFromName(QStringView name)
    {
        for (const Algorithm algorithm : {Algorithm::Sha1, Algorithm::Sha256, Algorithm::Sha512}) {
            if (name.compare(algorithmName(algorithm), Qt::CaseInsensitive) == 0)
                return algorithm;
        }
        return std::nullopt;
    }
};
