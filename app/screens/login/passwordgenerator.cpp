/*
 * Builds passwords from random bytes: generate() takes one character from each set, fills up from
 * all sets together and shuffles. Every pick and every swap goes through uniform(), which keeps
 * the choices even.
 */
#include "screens/login/passwordgenerator.h"

#include "platform/randomsource.h"

#include <QByteArray>
#include <algorithm>
#include <utility>

const QString &PasswordGenerator::capitals()
{
    static const QString set = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
    return set;
}

const QString &PasswordGenerator::smallLetters()
{
    static const QString set = QStringLiteral("abcdefghijkmnopqrstuvwxyz");
    return set;
}

const QString &PasswordGenerator::digits()
{
    static const QString set = QStringLiteral("23456789");
    return set;
}

const QString &PasswordGenerator::symbols()
{
    static const QString set = QStringLiteral("!@#$%^&*()_+-=[]{}|;:,.<>?");
    return set;
}

int PasswordGenerator::uniform(int bound)
{
    Q_ASSERT(bound > 0 && bound <= 256);
    // Bytes at or above the largest multiple of `bound` would favour low indexes.
    const int limit = 256 - 256 % bound;
    // For the 24 capitals the limit is 240: bytes 240 to 255 are drawn again, so each index has
    // exactly ten bytes leading to it. An empty read counts as 256, which is never below the
    // limit, and is also retried.
    for (;;) {
        const QByteArray byte = m_random.bytes(1);
        const int value = byte.isEmpty() ? 256 : static_cast<unsigned char>(byte.at(0));
        if (value < limit)
            return value % bound;
    }
}

QString PasswordGenerator::generate(int length)
{
    // The minimum of 8 leaves room for the four guaranteed characters.
    length = std::clamp(length, minLength, maxLength);
    const QString all = capitals() + smallLetters() + digits() + symbols();

    QString password;
    password.reserve(length);
    for (const QString *set : {&capitals(), &smallLetters(), &digits(), &symbols()})
        password.append(set->at(uniform(int(set->size()))));
    while (password.size() < length)
        password.append(all.at(uniform(int(all.size()))));

    // Fisher-Yates, so the four guaranteed kinds sit anywhere.
    for (qsizetype i = password.size() - 1; i > 0; --i) {
        // j may equal i, so a character can stay in place; excluding that would make the shuffle
        // uneven.
        const qsizetype j = uniform(int(i + 1));
        std::swap(password[i], password[j]);
    }
    return password;
}
