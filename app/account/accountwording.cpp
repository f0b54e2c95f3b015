/*
 * Turns a failed request into one text for the user. A text found in the answer body wins; without
 * one, the failure kind, the status or markers in the error text pick a fixed message or the
 * caller's fallback. Each kind of body is led to one of two rules, one for JSON values and one for
 * plain text, and both give nothing rather than a blank text. The check for a revoked session
 * reads the same body through the same rules. The functions keep no state between calls.
 */
#include "account/accountwording.h"

#include "sealing/encryptionservice.h"

namespace {

const QString timeoutMessage =
    QStringLiteral("Connection timed out. Check your internet connection, firewall, or proxy on this device.");
const QString dnsMessage = QStringLiteral("Could not reach the server. This device may have a DNS or internet issue.");
const QString tlsMessage = QStringLiteral(
    "Secure connection failed. Check this device date/time, antivirus HTTPS filtering, or certificate trust.");
const QString unreachableMessage =
    QStringLiteral("Could not reach the server. Check your internet connection, firewall, or proxy on this device.");
const QString invalidCredentials = QStringLiteral("Invalid username or password.");

bool hasHandshakeMarker(const QString &text)
{
    // The first marker must match in its exact case; "certificate" matches in any case, so "Bad
    // CERTIFICATE" counts too.
    return text.contains(QLatin1String("HandshakeException")) || text.toLower().contains(QLatin1String("certificate"));
}

bool hasHostLookupMarker(const QString &text)
{
    return text.contains(QLatin1String("Failed host lookup"));
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The text rule: a trimmed, non-empty text that is not an HTML page.
std::optional<QString> textError(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The lower-cased copy serves the tests only; the caller gets the text in its own case. An
    // HTML page, such as a proxy's or web server's error page, would be unreadable as a message.
    // The title is looked for anywhere, as other markup may precede it.
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("<!doctype html")) || lower.startsWith(QLatin1String("<html"))
        || lower.contains(QLatin1String("<title>page not found")))
        return std::nullopt;
    return trimmed;
}

} // namespace

namespace AccountWording {

QString friendlyRequestError(const RequestFailure &failure, const QString &fallback)
{
    // The status goes along, so a 401 reads as the credentials message whatever text the body
    // held.
    if (const std::optional<QString> server = serverErrorOf(failure); server && !server->isEmpty())
        return normalizeAuthError(*server, failure.status());

    using Kind = RequestFailure::Kind;
    const QString &error = failure.errorText();
    switch (failure.kind()) {
    case Kind::ConnectionTimeout:
    case Kind::SendTimeout:
    case Kind::ReceiveTimeout:
        return timeoutMessage;
    case Kind::BadCertificate:
        return QStringLiteral("Secure connection failed. This device may not trust the server certificate.");
    case Kind::BadResponse:
        switch (failure.status()) {
        case 401: return invalidCredentials;
        case 403: return QStringLiteral("You are not authorized to perform this action.");
        case 404:
            return QStringLiteral(
                "Auth endpoint not found. Make sure the OTP backend is running, not just the update server.");
        case 500: return QStringLiteral("Server error while processing the request. Please try again.");
        // A 429 without a usable body text, for example, ends here with the caller's own wording.
        default: return fallback;
        }
    case Kind::Cancelled:
        return QStringLiteral("Request was cancelled.");
    case Kind::ConnectionError:
        // The order matters when a text holds both markers: here the lookup message wins, while
        // under Unknown the certificate message does.
        if (hasHostLookupMarker(error))
            return dnsMessage;
        if (hasHandshakeMarker(error))
            return tlsMessage;
        return unreachableMessage;
    case Kind::Unknown:
        if (hasHandshakeMarker(error))
            return tlsMessage;
        if (hasHostLookupMarker(error))
            return dnsMessage;
        return fallback;
    case Kind::InsecureBase:
        return error;
    }
    // Every kind returns inside the switch, so this serves only a value outside the enum.
    return fallback;
}

QString normalizeAuthError(const QString &text, int status)
{
    if (status == 401)
        return invalidCredentials;
    // The same refusal can come with another status: a 400 saying "No active account found" also
    // becomes the credentials message. Other texts pass through unchanged.
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("invalid credential")) || lower.contains(QLatin1String("invalid username or password"))
        || lower.contains(QLatin1String("no active account found")))
        return invalidCredentials;
    return text;
}

std::optional<QString> extractServerError(const nlohmann::ordered_json &json)
{
    // A bare JSON string is treated as plain text, so an HTML page wrapped in quotes is refused as
    // well.
    if (json.is_string())
        return textError(qText(json.get_ref<const std::string &>()));
    if (!json.is_object())
        return std::nullopt;
    // The order is the priority: {"detail": "x", "error": "y"} gives "y". A blank or non-text
    // value moves the search on to the next key.
    for (const char *key : {"error", "detail", "message"}) {
        if (const std::optional<QString> text = JsonRead::text(JsonRead::member(json, key)); text && !isBlank(*text))
            return text->trimmed();
    }
    // Field errors: {"username": ["A user with that username already exists."]}
    for (const auto &value : json) {
        // Fields are tried in the order the service sent them, which ordered_json keeps, and the
        // first usable text wins. {"count": 5, "email": [" Taken. "]} skips the number and gives
        // "Taken.". Only the first element of a list is looked at.
        if (value.is_array() && !value.empty() && value.front().is_string()) {
            const QString first = qText(value.front().get_ref<const std::string &>());
            if (!isBlank(first))
                return first.trimmed();
        } else if (value.is_string()) {
            const QString text = qText(value.get_ref<const std::string &>());
            if (!isBlank(text))
                return text.trimmed();
        }
    }
    return std::nullopt;
}

std::optional<QString> extractServerError(const HttpBody &body)
{
    switch (body.kind) {
    case HttpBody::Kind::None:
        return std::nullopt;
    case HttpBody::Kind::Text:
        return textError(body.text);
    case HttpBody::Kind::Json:
        return extractServerError(body.json);
    case HttpBody::Kind::Bytes: {
        // Raw bytes come with no content type here, so they are tried as JSON and then as plain
        // text. Bytes that do not decode as UTF-8 give no text.
        const std::optional<QString> decoded = EncryptionService::decodeUtf8Strict(body.bytes);
        if (!decoded)
            return std::nullopt;
        const QString trimmed = decoded->trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        const QByteArray utf8 = trimmed.toUtf8();
        const nlohmann::ordered_json parsed =
            nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded())
            return extractServerError(parsed);
        return textError(trimmed);
    }
    }
    return std::nullopt;
}

std::optional<QString> serverErrorOf(const RequestFailure &failure)
{
    if (!failure.response())
        return std::nullopt;
    return extractServerError(failure.response()->body);
}

bool isSessionRevokedError(const RequestFailure &failure)
{
    if (!failure.response())
        return false;
    const HttpBody &body = failure.response()->body;
    // A body that is no object, or has no code, gives nothing here and falls through to the text
    // check. The code is compared in lower case, so "SESSION_REVOKED" matches.
    if (const std::optional<QString> code = JsonRead::textForm(body.member("code"));
        code && code->toLower() == u"session_revoked")
        return true;
    // Serves answers that tell of the sign-out only in words; the phrase may stand anywhere in the
    // text, in any case.
    const std::optional<QString> server = extractServerError(body);
    return server && server->toLower().contains(QLatin1String("session has been signed out"));
}

} // namespace AccountWording
