#pragma once

#include <QStringList>

class AppCore;
struct CliEnvironment;

// corvantix-cli's `scan`: adds the accounts of every QR code in the given images,
// account links and complete transfer exports alike. The codes of one export may
// be spread over several images; they are put together across all images of one
// run. Returns the exit code (0 something to import, 1 otherwise).
[[nodiscard]] int scanImages(AppCore &core, const QStringList &paths, const CliEnvironment &env);
