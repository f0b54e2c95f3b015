#pragma once

#include <string>

// The maker's Ed25519 signature over a whole file. The public key is the one built
// into the helper; nothing the caller passes can choose another.
namespace SignatureCheck {

enum class Outcome { Verified, NoKey, BadSignature, Mismatch, Unreadable };

// `signatureBase64`: the 64 signature bytes as standard padded Base64, the text
// published beside the package. `fd`: the file, read from its start.
[[nodiscard]] Outcome verify(int fd, const std::string &signatureBase64);

} // namespace SignatureCheck
