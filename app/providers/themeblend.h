#pragma once

#include "providers/themeprovider.h"

// A theme part way from `from` to `to`: every colour mixed channel by channel at
// `progress` (0 gives `from`, 1 gives `to`); every other value is `to`'s.
[[nodiscard]] AppTheme blendThemes(const AppTheme &from, const AppTheme &to, qreal progress);
