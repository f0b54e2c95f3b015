/*
 * Defines the sync log category; debug lines are off by default.
 */
#include "account/synclog.h"

Q_LOGGING_CATEGORY(lcSync, "corvantix.sync", QtInfoMsg)
