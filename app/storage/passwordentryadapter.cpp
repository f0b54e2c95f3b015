/*
 * Converts a PasswordEntry to and from the numbered fields of its stored record. Reading checks
 * the kind of each field and throws StoreError at the first mismatch, so a caller gets a complete
 * entry or none.
 */
#include "storage/passwordentryadapter.h"

#include "storage/storeerror.h"
#include "storage/valuecodec.h"

PasswordEntry PasswordEntryAdapter::read(const QMap<int, Value> &fields) const
{
    PasswordEntry entry;
    entry.requiredText1 = RecordFields::requireText(fields, 0, "requiredText1");
    entry.requiredText2 = RecordFields::requireText(fields, 1, "requiredText2");
    entry.requiredText3 = RecordFields::requireText(fields, 2, "requiredText3");
    entry.requiredText4 = RecordFields::requireText(fields, 3, "requiredText4");

    const auto optional = fields.constFind(4);
    // A missing index 4 and a stored null both leave optionalText unset; another kind, such as an
    // integer, is refused.
    if (optional != fields.constEnd() && !std::holds_alternative<std::monostate>(*optional)) {
        const auto *text = std::get_if<QString>(&*optional);
        if (!text)
            throw StoreError(QStringLiteral("field 4 (optionalText) is not a text"));
        entry.optionalText = *text;
    }

    const auto *ms = RecordFields::find<qint64>(fields, 5);
    if (!ms)
        throw StoreError(QStringLiteral("field 5 (timeStamp) is missing or not an integer"));
    const std::optional<QDateTime> time = RecordFields::localTimeFromMs(*ms);
    if (!time)
        throw StoreError(QStringLiteral("field 5 (timeStamp) is out of range"));
    entry.timeStamp = *time;
    return entry;
}

QList<std::pair<int, Value>> PasswordEntryAdapter::write(const PasswordEntry &record) const
{
    // The index is the sole link between a value here and its member in read(), so renumbering one
    // would break records already stored.
    return {
        {0, record.requiredText1},
        {1, record.requiredText2},
        {2, record.requiredText3},
        {3, record.requiredText4},
        {4, record.optionalText.value_or(QString())},
        {5, record.timeStamp.toMSecsSinceEpoch()},
    };
}
