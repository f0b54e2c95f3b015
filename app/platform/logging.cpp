#include "logging.h"

Q_LOGGING_CATEGORY(lcStore, "corvantix.store")
Q_LOGGING_CATEGORY(lcPrefs, "corvantix.prefs")
Q_LOGGING_CATEGORY(lcOtp, "corvantix.otp")
Q_LOGGING_CATEGORY(lcImport, "corvantix.import")
Q_LOGGING_CATEGORY(lcApp, "corvantix.app")
