#pragma once

#include <QString>
#include <QStringList>

// A desktop opens an otpauth:// link with `authdesk %u` (the .desktop file's
// MimeType=x-scheme-handler/otpauth). The runner takes that link out of the
// arguments and hands it to the app as a property of the application object, so
// the app's own options never see it:
//
//     const QString link = qApp->property(StartLink::propertyName).toString();
//
// The value is the link exactly as given (it holds a secret: never log it); empty
// when the app was not started with one. OtpAuthUri::parse reads it.
namespace StartLink {

inline constexpr char propertyName[] = "corvantixStartLink";

// Longer arguments are not setup links; the cap keeps a stray argument from being
// carried around as one.
inline constexpr qsizetype maxLength = 8192;

// True when `text` is taken as a link: otpauth://, one line without control
// characters, at most maxLength characters.
[[nodiscard]] bool isLink(const QString &text);

// Removes every otpauth:// link from `arguments` (the value of a --data-dir is left
// alone) and returns the first one, or an empty string.
[[nodiscard]] QString take(QStringList &arguments);

} // namespace StartLink
