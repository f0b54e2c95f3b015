/*
 * Defines the logging categories, with debug messages off by default and info and above on.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcStore, "corvantix.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrefs, "corvantix.prefs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOtp, "corvantix.otp", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImport, "corvantix.import", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "corvantix.app", QtInfoMsg)
