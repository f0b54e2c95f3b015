#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVaultKey)   // corvantix.vaultkey: the vault key and conversions
