#pragma once

#include <QLoggingCategory>

// corvantix.sync: the account service client. Never a token, password, code,
// secret or sync key in a line.
Q_DECLARE_LOGGING_CATEGORY(lcSync)
