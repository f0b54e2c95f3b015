/*
 * Defines the shared sync log category, with debug messages off by default.
 */
#include "sync/synclog.h"

Q_LOGGING_CATEGORY(lcSync, "corvantix.sync", QtInfoMsg)
