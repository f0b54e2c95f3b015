#include "signaturecheck.h"

#include "appconfig.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>

namespace {

#if defined(CORVANTIX_INSTALL_HELPER_TESTING)
// A test build signs its packages with a key of its own.
constexpr const char *kPublicKey = CORVANTIX_INSTALL_HELPER_TEST_KEY;
#else
constexpr const char *kPublicKey = AppConfig::updatePublicKey;
#endif

// Strict standard Base64 of exactly `size` bytes.
bool decodeExactly(const std::string &text, unsigned char *out, size_t size)
{
    size_t length = 0;
    const char *end = nullptr;
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return false;
    return length == size && end == text.data() + text.size();
}

} // namespace

SignatureCheck::Outcome SignatureCheck::verify(int fd, const std::string &signatureBase64)
{
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (sodium_init() < 0 || !decodeExactly(kPublicKey, key, sizeof key))
        return Outcome::NoKey;
    unsigned char signature[crypto_sign_BYTES];
    if (!decodeExactly(signatureBase64, signature, sizeof signature))
        return Outcome::BadSignature;

    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return Outcome::Unreadable;
    const auto size = size_t(st.st_size);
    // Mapped, not read: a package of a hundred megabytes needs no copy in memory.
    void *data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return Outcome::Unreadable;
    const int rc = crypto_sign_verify_detached(signature, static_cast<const unsigned char *>(data), size, key);
    munmap(data, size);
    return rc == 0 ? Outcome::Verified : Outcome::Mismatch;
}
