/*
 * Supplies the wording for a stored PIN that cannot be read: fixed texts, plus one line built from
 * the host's user, computer and home folder names; it keeps no state and does not touch the PIN.
 */
#include "lock/unreadablepin.h"

#include "platform/hostinfo.h"

namespace UnreadablePin {

QString title()
{
    return QStringLiteral("Your Corvantix PIN cannot be read on this login");
}

QString text()
{
    return QStringLiteral("It was saved under another user name, computer name or home folder, or it is damaged. "
                          "Corvantix keeps it as it is and does not let a new PIN take its place.");
}

QStringList waysBack()
{
    return {QStringLiteral("Unlock with your computer's password, where this computer asks for it."),
            QStringLiteral("Or start Corvantix again under the user name, computer name and home folder the PIN "
                           "was saved under.")};
}

QString thisLogin(const HostInfo &host)
{
    // The names the stored values are bound to, looked up as they are.
    const QString user = host.environment(QStringLiteral("USERNAME"))
                             .value_or(host.environment(QStringLiteral("USER")).value_or(QString()));
    // USERPROFILE wins whenever it is present, even if empty; HOME counts only when it is absent.
    const QString home = host.environment(QStringLiteral("USERPROFILE"))
                             .value_or(host.environment(QStringLiteral("HOME")).value_or(QString()));
    const auto named = [](const QString &name) {
        // Real names are quoted, so a user called (none) still differs from a missing one.
        return name.isEmpty() ? QStringLiteral("(none)") : u'"' + name + u'"';
    };
    // One arg() call fills all three places in a single pass, so a "%2" inside a name stays as
    // typed.
    return QStringLiteral("This login: user %1 on the computer %2, home folder %3.")
        .arg(named(user), named(host.hostName()), named(home));
}

} // namespace UnreadablePin
