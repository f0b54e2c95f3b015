#pragma once

#include <QLoggingCategory>

// One logging category per area. No token, password, PIN, secret or key is ever
// written to any of them.
Q_DECLARE_LOGGING_CATEGORY(lcStore)   // corvantix.store: box files
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)   // corvantix.prefs: preference store, protected values
Q_DECLARE_LOGGING_CATEGORY(lcOtp)     // corvantix.otp: codes and sealing
Q_DECLARE_LOGGING_CATEGORY(lcImport)  // corvantix.import: CSV import
Q_DECLARE_LOGGING_CATEGORY(lcApp)     // corvantix.app: start-up and UI
