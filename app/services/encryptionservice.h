#pragma once

// Sealing lives in its own library below the services; the sync client still
// includes it by this name.
#include "sealing/encryptionservice.h"
