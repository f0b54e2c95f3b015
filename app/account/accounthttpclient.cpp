/*
 * Sends single HTTP requests through Qt's network stack and turns each outcome into either a
 * decoded response or a thrown RequestFailure. A request is built as a plain value; send merges it
 * with the client's default headers, waits under an idle timeout, an overall deadline and a size
 * limit, and then sorts the result by HTTP status and Qt error. The body is decoded once, by
 * content type, and the JSON readers then pick fields from it, answering with nothing when a value
 * is missing or of the wrong type. Default headers, certificates and time limits belong to the
 * client and are read when a send starts, so later changes do not touch requests under way.
 */
#include "account/accounthttpclient.h"

#include "account/accountapi.h"
#include "account/synclog.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QCoroNetworkReply>

#include <cmath>

using Json = nlohmann::ordered_json;

// ---- HttpRequest ----

HttpRequest HttpRequest::get(QString path)
{
    HttpRequest request;
    request.method = "GET";
    request.path = std::move(path);
    return request;
}

HttpRequest HttpRequest::post(QString path, nlohmann::ordered_json body)
{
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.json = std::move(body);
    return request;
}

// Leaves `json` unset, so send posts zero bytes and adds no JSON content type itself. Using post
// with an empty object would send "{}" instead.
HttpRequest HttpRequest::postEmpty(QString path)
{
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(path);
    return request;
}

HttpRequest &HttpRequest::withHeader(QByteArray name, QByteArray value)
{
    // Appends without looking for duplicates. send goes through the list in order and drops an
    // earlier header of the same name, so the last one added wins.
    headers.append({std::move(name), std::move(value)});
    return *this;
}

HttpRequest &HttpRequest::withBearer(const QString &token)
{
    return withHeader("Authorization", "Bearer " + token.toUtf8());
}

// ---- HttpBody ----

HttpBody HttpBody::fromJson(nlohmann::ordered_json value)
{
    HttpBody body;
    body.kind = Kind::Json;
    body.json = std::move(value);
    return body;
}

HttpBody HttpBody::fromText(QString value)
{
    HttpBody body;
    body.kind = Kind::Text;
    body.text = std::move(value);
    return body;
}

HttpBody HttpBody::fromBytes(QByteArray value)
{
    HttpBody body;
    body.kind = Kind::Bytes;
    body.bytes = std::move(value);
    return body;
}

// Wanting bytes overrides the content type. Otherwise the type only has to contain "json", so
// "application/problem+json" is parsed too, while JSON text labelled "text/html" stays text. A
// body that claims to be JSON but does not parse falls back to text, which keeps it readable for
// error messages.
HttpBody HttpBody::decode(const QByteArray &raw, const QByteArray &contentType, bool wantBytes)
{
    if (wantBytes)
        return fromBytes(raw);
    if (raw.isEmpty())
        return {};
    if (contentType.toLower().contains("json")) {
        Json parsed = Json::parse(raw.constBegin(), raw.constEnd(), nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded())
            return fromJson(std::move(parsed));
    }
    return fromText(QString::fromUtf8(raw));
}

// The pointer leads into this body and is valid only while the body lives unchanged. Text, byte
// and empty bodies answer null, just like a missing key.
const nlohmann::ordered_json *HttpBody::member(const char *key) const
{
    if (kind != Kind::Json)
        return nullptr;
    return JsonRead::member(json, key);
}

// ---- RequestFailure ----

RequestFailure::RequestFailure(Kind kind, QString errorText, std::optional<HttpResponse> response)
    : m_kind(kind), m_errorText(std::move(errorText)), m_response(std::move(response))
{
    // Holds only the kind and the status, for example "request failure: bad response (status
    // 404)". The error text and the body stay out, so logging what() does not copy server content
    // into the log.
    m_what = "request failure: " + kindName(m_kind).toUtf8();
    if (m_response)
        m_what += " (status " + QByteArray::number(m_response->status) + ')';
}

QString RequestFailure::kindName(Kind kind)
{
    switch (kind) {
    case Kind::ConnectionTimeout: return QStringLiteral("connection timeout");
    case Kind::SendTimeout: return QStringLiteral("send timeout");
    case Kind::ReceiveTimeout: return QStringLiteral("receive timeout");
    case Kind::BadCertificate: return QStringLiteral("bad certificate");
    case Kind::BadResponse: return QStringLiteral("bad response");
    case Kind::Cancelled: return QStringLiteral("cancelled");
    case Kind::ConnectionError: return QStringLiteral("connection error");
    case Kind::Unknown: return QStringLiteral("unknown");
    case Kind::InsecureBase: return QStringLiteral("insecure base");
    }
    return QStringLiteral("unknown");
}

// ---- JsonRead ----

namespace JsonRead {

const nlohmann::ordered_json *member(const nlohmann::ordered_json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    // A key whose value is JSON null gives a pointer to that null, not a null pointer. The readers
    // below treat both as no value.
    return it == object.end() ? nullptr : &*it;
}

// Strict: the number 42 gives nothing here. Use textForm where other types should be shown as
// text.
std::optional<QString> text(const nlohmann::ordered_json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return qText(value->get_ref<const std::string &>());
}

// Strings come back without quotes, other values as compact JSON: 42 gives "42" and a list of 1
// and 2 gives "[1,2]".
std::optional<QString> textForm(const nlohmann::ordered_json *value)
{
    if (!value || value->is_null() || value->is_discarded())
        return std::nullopt;
    if (value->is_string())
        return qText(value->get_ref<const std::string &>());
    // The replace handler substitutes invalid UTF-8 inside nested strings; the default handler
    // would throw.
    return qText(value->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Only the JSON literal true counts; 1 and "true" are false.
bool isTrue(const nlohmann::ordered_json *value)
{
    return value && value->is_boolean() && value->get<bool>();
}

// Accepts integers and strings holding one, so " 42 " gives 42. Floating-point numbers give
// nothing, even 3.0.
std::optional<qint64> integer(const nlohmann::ordered_json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so ordinary values take this
        // branch. The range check turns 9223372036854775808, one above the qint64 maximum, into no
        // value instead of a negative number.
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return static_cast<qint64>(u);
        }
        return value->get<std::int64_t>();
    }
    if (value->is_string()) {
        bool ok = false;
        const qint64 parsed = qText(value->get_ref<const std::string &>()).trimmed().toLongLong(&ok);
        // Text such as "12abc", an empty string or a number out of range clears `ok` and falls
        // through to no value.
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

} // namespace JsonRead

// ---- AccountHttpClient ----

namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        // Deletion is deferred because send may be resumed from the reply's own signal, and
        // destroying the sender while it is emitting is not allowed.
        if (reply)
            reply->deleteLater();
    }
};

bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply;
    // Qt reports a 400 answer as ProtocolInvalidOperationError, which lies outside both ranges
    // below and so has to be named here.
    if (error == E::NoError || error == E::ProtocolInvalidOperationError)
        return true;
    // Qt's families of errors that mirror an HTTP status (4xx content, 5xx server).
    return (error >= E::ContentAccessDenied && error <= E::UnknownContentError)
        || (error >= E::InternalServerError && error <= E::UnknownServerError);
}

} // namespace

AccountHttpClient::AccountHttpClient(QUrl baseUrl, std::chrono::milliseconds timeout)
    : m_baseUrl(std::move(baseUrl)), m_timeout(timeout), m_network(std::make_unique<QNetworkAccessManager>())
{
    // A redirect to another origin must not carry the bearer token along.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

AccountHttpClient::~AccountHttpClient() = default;

// Works on a list taken up front, since aborting finishes a reply and may resume its send, which
// can change the manager's children. An aborted request ends in send's cancelled case and so
// reaches its caller as a timeout kind.
void AccountHttpClient::abortAll()
{
    const QList<QNetworkReply *> replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
}

void AccountHttpClient::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &[key, current] : m_defaultHeaders) {
        // HTTP header names ignore case, so "authorization" replaces "Authorization" in place. The
        // list thus holds at most one entry per name.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            current = value;
            return;
        }
    }
    m_defaultHeaders.append({name, value});
}

void AccountHttpClient::removeDefaultHeader(const QByteArray &name)
{
    m_defaultHeaders.removeIf([&](const auto &pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QByteArray> AccountHttpClient::defaultHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : m_defaultHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void AccountHttpClient::addCaCertificatesPem(const QByteArray &pem)
{
    m_extraCaPem += pem;
    // Ensures that the next PEM block appended starts on a line of its own, as the format needs.
    if (!m_extraCaPem.endsWith('\n'))
        m_extraCaPem += '\n';
}

QUrl AccountHttpClient::urlFor(const HttpRequest &request) const
{
    QUrl url = m_baseUrl;
    QString basePath = m_baseUrl.path();
    // Base path "/api" and request path "token/refresh/" join to "/api/token/refresh/". Request
    // paths are therefore written without a leading slash.
    if (!basePath.endsWith(u'/'))
        basePath += u'/';
    // Decoded mode: a "?" or "#" inside a path segment (an id from the service)
    // stays part of the path.
    url.setPath(basePath + request.path);
    if (!request.query.isEmpty()) {
        QByteArray query;
        for (const auto &[key, value] : request.query) {
            if (!query.isEmpty())
                query += '&';
            // Key and value are encoded separately, so separators inside a value cannot split it:
            // key "q" with value "a=b&c" becomes "q=a%3Db%26c".
            query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    } else {
        // Clears any query that the base address itself carries.
        url.setQuery(QString());
    }
    return url;
}

QCoro::Task<HttpResponse> AccountHttpClient::send(HttpRequest request)
{
    const QString insecure = AccountApi::insecureBaseReason(m_baseUrl);
    if (!insecure.isEmpty())
        throw RequestFailure(RequestFailure::Kind::InsecureBase, insecure);

    const QUrl url = urlFor(request);
    QNetworkRequest netRequest(url);
    // This limit covers a stalled transfer and starts again whenever data moves. A slow but steady
    // answer can outlast it, which is why the deadline timer below bounds the whole exchange.
    netRequest.setTransferTimeout(static_cast<int>(m_timeout.count()));
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!m_extraCaPem.isEmpty()) {
        // Starts from the default configuration so the system's authorities keep working next to
        // the added ones.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromData(m_extraCaPem, QSsl::Pem));
        netRequest.setSslConfiguration(ssl);
    }

    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!request.skipDefaultHeaders)
        headers = m_defaultHeaders;
    // A request header replaces the default of the same name. The token set by withBearer thus
    // takes the place of a default "Authorization" instead of being sent beside it.
    for (const auto &header : request.headers) {
        headers.removeIf([&header](const auto &pair) { return pair.first.compare(header.first, Qt::CaseInsensitive) == 0; });
        headers.append(header);
    }
    if (request.file) {
        // The form sets its own content type with the boundary.
        headers.removeIf([](const auto &pair) { return pair.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    } else if (request.json) {
        // Matters mostly for requests that skip the default headers, as these would otherwise send
        // JSON without a content type. A type that is already set is kept.
        const bool hasType = std::any_of(headers.cbegin(), headers.cend(), [](const auto &pair) {
            return pair.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
        if (!hasType)
            headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    }
    for (const auto &[name, value] : headers)
        netRequest.setRawHeader(name, value);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    if (request.file) {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        QString fileName = request.file->fileName;
        // A quote would end the quoted filename parameter early, so a"b.png is sent as a_b.png.
        fileName.replace(u'"', u'_');
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(request.file->fieldName, fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, request.file->contentType);
        part.setBody(request.file->data);
        form->append(part);
        reply.reset(m_network->sendCustomRequest(netRequest, request.method, form));
        // Qt reads the form while uploading, so it must live as long as the reply. As the reply's
        // child it is deleted along with it.
        form->setParent(reply.get());
    } else {
        QByteArray data;
        // Invalid UTF-8 in a string is sent as replacement characters instead of making dump
        // throw.
        if (request.json)
            data = QByteArray::fromStdString(request.json->dump(-1, ' ', false, Json::error_handler_t::replace));
        if (request.method == "GET" && data.isEmpty())
            reply.reset(m_network->get(netRequest));
        else
            reply.reset(m_network->sendCustomRequest(netRequest, request.method, data));
    }

    QList<QSslError> sslErrors;
    bool tooLarge = false;
    QNetworkReply *raw = reply.get();
    QTimer deadline;
    deadline.setSingleShot(true);
    // The abort finishes the reply with OperationCanceledError, which the switch below reports as
    // a timeout.
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw] {
        if (raw->isRunning())
            raw->abort();
    });
    deadline.start(m_deadline);
    // The errors are only collected for the message and never ignored, so the handshake still
    // fails.
    QObject::connect(raw, &QNetworkReply::sslErrors, raw, [&sslErrors](const QList<QSslError> &errors) {
        sslErrors += errors;
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLarge](qint64 received, qint64 total) {
        // `total` stops a body announced as too large before it is read in full, `received` one
        // whose length was not announced, where `total` is -1. The flag is set before the abort,
        // because the abort may resume the waiting code.
        if (received > maxBodyBytes || total > maxBodyBytes) {
            tooLarge = true;
            raw->abort();
        }
    });

    co_await raw;

    const QNetworkReply::NetworkError error = raw->error();
    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Zero stands for no status received, for example when the connection failed before any
    // answer.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;

    // Checked ahead of the error code, as the abort for size looks like any other cancellation and
    // would be reported as a timeout.
    if (tooLarge)
        throw RequestFailure(RequestFailure::Kind::Unknown, QStringLiteral("The answer is too large."));

    // Both conditions are needed. A connection that breaks after a 200 status line has a status
    // but a transport error, and must fail below instead of passing a truncated body off as
    // success.
    if (status > 0 && isHttpStatusError(error)) {
        HttpResponse response;
        response.status = status;
        response.headers = raw->rawHeaderPairs();
        const QByteArray body = raw->readAll();
        response.body = HttpBody::decode(body, raw->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                                         request.wantBytes);
        if (status >= 200 && status < 300)
            co_return response;
        qCDebug(lcSync) << "HTTP" << request.method << request.path << "answered" << status;
        // An answer without a Qt error can still land here, such as a 304. The response travels
        // with the failure so that callers can grade it and read the service's message.
        throw RequestFailure(RequestFailure::Kind::BadResponse, QString(), std::move(response));
    }

    const QString errorString = raw->errorString();
    qCDebug(lcSync) << "HTTP" << request.method << request.path << "failed:" << error << errorString;
    using E = QNetworkReply;
    switch (error) {
    case E::HostNotFoundError:
        throw RequestFailure(RequestFailure::Kind::ConnectionError,
                             QStringLiteral("Failed host lookup: '%1' (%2)").arg(url.host(), errorString));
    // A status or buffered bytes show that the service had begun to answer, so headers followed by
    // silence give ReceiveTimeout. If nothing arrived it is ConnectionTimeout, even when the
    // connection itself had been opened.
    case E::TimeoutError:
    case E::OperationCanceledError:
        // Nothing here cancels a request but the transfer timeout and the deadline.
        throw RequestFailure(status > 0 || raw->bytesAvailable() > 0 ? RequestFailure::Kind::ReceiveTimeout
                                                                      : RequestFailure::Kind::ConnectionTimeout,
                             errorString);
    case E::SslHandshakeFailedError:
        // Collected certificate errors tell a rejected certificate from other handshake failures,
        // such as having no protocol version in common, which count as connection errors.
        if (!sslErrors.isEmpty()) {
            QStringList texts;
            for (const QSslError &e : sslErrors)
                texts << e.errorString();
            throw RequestFailure(RequestFailure::Kind::BadCertificate,
                                 QStringLiteral("certificate: ") + texts.join(QStringLiteral("; ")));
        }
        throw RequestFailure(RequestFailure::Kind::ConnectionError,
                             QStringLiteral("HandshakeException: ") + errorString);
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::BackgroundRequestNotAllowedError:
        throw RequestFailure(RequestFailure::Kind::ConnectionError, errorString);
    // Takes the remaining Qt errors, among them a redirect refused by the same-origin policy.
    default:
        throw RequestFailure(RequestFailure::Kind::Unknown, errorString);
    }
}
