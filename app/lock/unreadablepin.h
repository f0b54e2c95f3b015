#pragma once

#include <QString>
#include <QStringList>

class HostInfo;

// What the app says when a PIN is stored that this login cannot read: it was set
// under another user name, computer name or home folder, or it is damaged. No new
// PIN may take its place, so the user is told the ways back in.
namespace UnreadablePin {

[[nodiscard]] QString title();
[[nodiscard]] QString text();
// One line per way back in, most direct first.
[[nodiscard]] QStringList waysBack();
// The names this login goes by, to set beside the ones the PIN was saved under.
[[nodiscard]] QString thisLogin(const HostInfo &host);

} // namespace UnreadablePin
