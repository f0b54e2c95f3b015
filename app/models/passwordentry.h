#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The second stored record type; kept so that an existing "passwords" box opens.
struct PasswordEntry
{
    QString requiredText1;
    QString requiredText2;
    QString requiredText3;
    QString requiredText4;
    std::optional<QString> optionalText;
    QDateTime timeStamp;

    friend bool operator==(const PasswordEntry &, const PasswordEntry &) = default;
};
