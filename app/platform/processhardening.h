#pragma once

// Closes this process to others before it holds a secret: no core dump is written
// of it, and other processes of the same user can neither attach a debugger nor
// read its memory (Linux: not dumpable, core size limit 0). Called first thing in
// main(); elsewhere it does nothing.
namespace ProcessHardening {

// True when every step took effect.
bool apply();

} // namespace ProcessHardening
