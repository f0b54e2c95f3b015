/*
 * Defines the logging category that the vault key code writes to.
 */
#include "vaultkey/vaultkeylog.h"

Q_LOGGING_CATEGORY(lcVaultKey, "corvantix.vaultkey")
