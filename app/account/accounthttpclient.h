#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// One request to the account service. `path` is relative to the client's base URL
// ("auth/login/"); the body is a JSON object, a multipart file form, or nothing.
struct HttpRequest
{
    // One file part of a multipart form (profile photo upload).
    struct FilePart
    {
        QString fieldName;      // "profile_photo"
        QString fileName;       // the bare file name, no folders
        QByteArray contentType; // "image/jpeg"
        QByteArray data;
    };

    QByteArray method = "GET";
    QString path;
    QList<std::pair<QString, QString>> query;          // sent in this order
    std::optional<nlohmann::ordered_json> json;         // key order kept on the wire
    std::optional<FilePart> file;                       // multipart/form-data instead of JSON
    QList<std::pair<QByteArray, QByteArray>> headers;  // on top of (and over) the defaults
    bool wantBytes = false;                             // the answer body stays raw bytes
    // Defaults are not sent at all (a client of its own with no default headers).
    bool skipDefaultHeaders = false;

    [[nodiscard]] static HttpRequest get(QString path);
    [[nodiscard]] static HttpRequest post(QString path, nlohmann::ordered_json body);
    [[nodiscard]] static HttpRequest postEmpty(QString path);
    HttpRequest &withHeader(QByteArray name, QByteArray value);
    HttpRequest &withBearer(const QString &token);
};

// A decoded answer body. JSON when the service declared JSON and it parsed; text
// when it answered anything else; bytes when the caller asked for them; none when
// the body was empty.
struct HttpBody
{
    enum class Kind { None, Json, Text, Bytes };
    Kind kind = Kind::None;
    nlohmann::ordered_json json;   // Kind::Json
    QString text;                  // Kind::Text
    QByteArray bytes;              // Kind::Bytes

    [[nodiscard]] static HttpBody fromJson(nlohmann::ordered_json value);
    [[nodiscard]] static HttpBody fromText(QString value);
    [[nodiscard]] static HttpBody fromBytes(QByteArray value);
    // Decodes like the client does: `contentType` naming JSON and a body that parses
    // gives Json, else Text (invalid UTF-8 replaced); an empty body gives None.
    [[nodiscard]] static HttpBody decode(const QByteArray &raw, const QByteArray &contentType, bool wantBytes);

    [[nodiscard]] bool isJsonObject() const { return kind == Kind::Json && json.is_object(); }
    // The object member `key`, or nullptr when the body is no object or lacks it.
    [[nodiscard]] const nlohmann::ordered_json *member(const char *key) const;
};

// An answer with a 2xx status.
struct HttpResponse
{
    int status = 0;
    HttpBody body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// A request that did not give a 2xx answer. Thrown by AccountHttpClient::send and
// passed on by the request policy; never leaves a service operation.
class RequestFailure final : public std::exception
{
public:
    enum class Kind {
        ConnectionTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        BadResponse,   // a non-2xx status; `response` is set
        Cancelled,
        ConnectionError,
        Unknown,
        // The base URL may not carry credentials (plain HTTP off loopback); nothing
        // was sent and errorText is the message to show.
        InsecureBase,
    };

    RequestFailure(Kind kind, QString errorText, std::optional<HttpResponse> response = std::nullopt);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The text form of the underlying error ("Failed host lookup: ..."); empty for
    // a plain bad response.
    [[nodiscard]] const QString &errorText() const { return m_errorText; }
    [[nodiscard]] const std::optional<HttpResponse> &response() const { return m_response; }
    // The HTTP status when a response arrived, else 0.
    [[nodiscard]] int status() const { return m_response ? m_response->status : 0; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

    [[nodiscard]] static QString kindName(Kind kind);

private:
    Kind m_kind;
    QString m_errorText;
    std::optional<HttpResponse> m_response;
    QByteArray m_what;   // kind and status only: never a body (it may echo input)
};

// A failure that is not a request failure: a state the operation cannot work in
// ("Missing access token for authenticated request.").
class SyncStateError final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Sends JSON requests to one base URL with default headers, a transfer timeout and a
// deadline for the whole exchange, and turns every network error and non-2xx status
// into a RequestFailure.
class AccountHttpClient final
{
public:
    // The longest wait for the answer to begin, and the longest pause within it.
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};
    // From the start until the last byte: an answer trickled a byte at a time never
    // trips the timeout above. Long enough for a photo of the largest size.
    static constexpr std::chrono::milliseconds defaultDeadline{120'000};
    // Answers above this size are cut off as a failure rather than held in memory.
    static constexpr qint64 maxBodyBytes = 64 * 1024 * 1024;

    explicit AccountHttpClient(QUrl baseUrl, std::chrono::milliseconds timeout = defaultTimeout);
    ~AccountHttpClient();
    AccountHttpClient(const AccountHttpClient &) = delete;
    AccountHttpClient &operator=(const AccountHttpClient &) = delete;

    [[nodiscard]] const QUrl &baseUrl() const { return m_baseUrl; }
    [[nodiscard]] std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    [[nodiscard]] std::chrono::milliseconds deadline() const { return m_deadline; }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // Ends every request in flight as cancelled, so each waiting flow resumes and
    // finishes instead of waiting for an answer that can no longer come.
    void abortAll();

    // Default headers, sent with every request unless the request overrides them.
    void setDefaultHeader(const QByteArray &name, const QByteArray &value);
    void removeDefaultHeader(const QByteArray &name);
    [[nodiscard]] std::optional<QByteArray> defaultHeader(const QByteArray &name) const;
    [[nodiscard]] const QList<std::pair<QByteArray, QByteArray>> &defaultHeaders() const { return m_defaultHeaders; }

    // Extra trusted CA certificates (PEM), for a test server with its own CA.
    void addCaCertificatesPem(const QByteArray &pem);

    // The response for a 2xx status. Throws RequestFailure otherwise.
    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request);

    // The full address of `path` with the query, for logs without secrets.
    [[nodiscard]] QUrl urlFor(const HttpRequest &request) const;

private:
    QUrl m_baseUrl;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_deadline = defaultDeadline;
    QList<std::pair<QByteArray, QByteArray>> m_defaultHeaders;
    QByteArray m_extraCaPem;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// Readers for answer fields that may be missing, null, of another type or huge.
namespace JsonRead {
// The value as text when it is a string.
[[nodiscard]] std::optional<QString> text(const nlohmann::ordered_json *value);
// The "text form" of any scalar: strings as they are, numbers and bools printed,
// null/absent as nothing; objects and lists as their compact JSON.
[[nodiscard]] std::optional<QString> textForm(const nlohmann::ordered_json *value);
// True only for the JSON value true.
[[nodiscard]] bool isTrue(const nlohmann::ordered_json *value);
// An integer: a JSON integer, or a whole number in a string ("3"); else nothing.
[[nodiscard]] std::optional<qint64> integer(const nlohmann::ordered_json *value);
// `object[key]` or nullptr when `object` is not an object or lacks the key.
[[nodiscard]] const nlohmann::ordered_json *member(const nlohmann::ordered_json &object, const char *key);
} // namespace JsonRead

// QString <-> JSON string helpers.
[[nodiscard]] inline nlohmann::ordered_json jsonText(const QString &text)
{
    return nlohmann::ordered_json(text.toStdString());
}
[[nodiscard]] inline QString qText(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
