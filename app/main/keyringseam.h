#pragma once

#include "main/appentry.h"

class Keyring;

// The keyring the app keeps its vault key in: the desktop's Secret Service, unless a
// test hands in its own here before the app starts (nullptr: the desktop's again).
// The keyring must outlive every app started meanwhile.
CORVANTIX_APP_EXPORT void corvantix_use_keyring(Keyring *keyring);
