// Feeds arbitrary answer bodies to the account-service answer readers: the error
// text extraction, the revoked-session test, the wording, and the field readers
// used for sign-in and refresh answers. None may crash, hang or leak.
#include "account/accounthttpclient.h"
#include "account/accountwording.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the body arrived and the status; the rest is the body.
    const uint8_t mode = data[0];
    const QByteArray raw(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const bool declaredJson = mode & 1;
    const bool wantBytes = mode & 2;
    static const int statuses[] = {400, 401, 403, 404, 500, 502};
    const int status = statuses[(mode >> 2) % 6];

    HttpResponse response;
    response.status = status;
    response.body = HttpBody::decode(raw, declaredJson ? "application/json; charset=utf-8" : "text/html", wantBytes);

    (void)AccountWording::extractServerError(response.body);
    const RequestFailure failure(RequestFailure::Kind::BadResponse, QString(), response);
    (void)AccountWording::isSessionRevokedError(failure);
    (void)AccountWording::friendlyRequestError(failure, QStringLiteral("fallback"));
    (void)AccountWording::friendlyRequestError(
        RequestFailure(RequestFailure::Kind::Unknown, QString::fromUtf8(raw)), QStringLiteral("fallback"));

    // Sign-in, refresh and list answers read through the same field readers.
    for (const char *key : {"access", "refresh", "user", "success", "code", "revoked_count", "version"}) {
        const auto *value = response.body.member(key);
        (void)JsonRead::text(value);
        (void)JsonRead::textForm(value);
        (void)JsonRead::isTrue(value);
        (void)JsonRead::integer(value);
        if (value && value->is_object()) {
            (void)JsonRead::textForm(JsonRead::member(*value, "username"));
            (void)JsonRead::textForm(JsonRead::member(*value, "id"));
            (void)JsonRead::text(JsonRead::member(*value, "email"));
        }
    }
    return 0;
}
