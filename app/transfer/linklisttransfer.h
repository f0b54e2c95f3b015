#pragma once

#include "transfer/transferfile.h"

#include <QList>
#include <QStringView>

// Reads text holding otpauth links: one a line, or several on a line separated by
// commas (commas inside a link are written %2C). Ente's plain export is such a list
// whose links carry a `codeDisplay` parameter this app has no use for.
class LinkListTransfer final
{
public:
    // Whether the text's first non-blank line starts with an otpauth or steam link.
    [[nodiscard]] static bool looksLike(QStringView text);
    // Whether any link carries Ente's `codeDisplay` parameter.
    [[nodiscard]] static bool hasEnteDisplay(QStringView text);
    // One entry per link, in text order; a line that is no link is kept as a
    // refused "Bad link" entry. Stops one past OTPImportService::maxRows entries.
    [[nodiscard]] static QList<TransferEntry> read(QStringView text);
};
