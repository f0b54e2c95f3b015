#pragma once

#include "transfer/transferfile.h"

#include <QStringView>

// Reads text holding transfer links (`otpauth-migration://offline?data=...`), one a
// line. A large export is split over several links; only exports whose parts are
// all present give accounts.
class MigrationTransfer final
{
public:
    // Whether the text's first non-blank line starts with a transfer link.
    [[nodiscard]] static bool looksLike(QStringView text);
    // The accounts of every complete export in the text, or why it is refused: a
    // link that cannot be read, or an export with parts missing.
    [[nodiscard]] static TransferFile read(QStringView text);
};
