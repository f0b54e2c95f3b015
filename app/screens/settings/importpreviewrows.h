#pragma once

#include "transfer/importpreview.h"

#include <QVariantList>

// The import preview's rows as the dialog draws them: one map per entry with
// "service", "label", "type" ("TOTP", "HOTP", "STEAM" or the file's own name of
// the kind), "outcome" ("new", "duplicate", "refused", which picks the colour)
// and "outcomeText" ("New", "Duplicate", "Refused: <reason>").
[[nodiscard]] QVariantList importPreviewRows(const ImportPreview &preview);
