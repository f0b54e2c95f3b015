#pragma once

#include <QString>

class AppCore;

// Rewrites the whole vault for vault encryption: every box holding account records
// (the current user's and every older one on disk) and every protected preference.
// Each box is written beside itself and swapped in whole (Box::convertAll), each
// preference file write is atomic, and every value reads with the key held whether
// it is converted yet or not: an interrupted conversion loses nothing and is simply
// run again.
namespace VaultConversion {

// Opens every box that holds account records, so that a conversion starts with all
// of them locked by this process (and a box another process holds is found before
// anything changes). Empty on success, else the reason.
[[nodiscard]] QString openAccountBoxes(AppCore &core);

// Seals everything with the key in the core's holder. Values that cannot be read
// are left as stored (with a warning). Empty on success, else the reason.
[[nodiscard]] QString sealWithHeldKey(AppCore &core);
// Opens everything with the key in the core's holder and writes the older forms,
// byte for byte what a vault without encryption holds. Refuses (before that box
// changes) when an account record does not open with the key. The holder keeps its
// key. Empty on success, else the reason.
[[nodiscard]] QString restoreOlderForms(AppCore &core);

} // namespace VaultConversion
