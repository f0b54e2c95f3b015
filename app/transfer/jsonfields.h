#pragma once

#include <QJsonValue>
#include <QString>

// Exporters write numbers as JSON numbers or as text ("digits": 6 or "6").
namespace JsonFields {

[[nodiscard]] inline qint64 integer(const QJsonValue &value, qint64 fallback)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers in range only: a fraction or a huge value is not a setting.
        if (number >= -9.0e15 && number <= 9.0e15 && number == double(qint64(number)))
            return qint64(number);
        return -1;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : -1;
    }
    return fallback;
}

// An int setting; values past int's range read as -1, which no setting accepts.
[[nodiscard]] inline int smallInteger(const QJsonValue &value, int fallback)
{
    const qint64 number = integer(value, fallback);
    return number >= -1 && number <= 1'000'000 ? int(number) : -1;
}

} // namespace JsonFields
