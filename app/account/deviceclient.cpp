// Device sessions. Each operation is its texts and one signed-in request.
#include "account/deviceclient.h"

#include "account/accountapiclient.h"
#include "account/signedinrequest.h"
#include "platform/clock.h"

using Json = nlohmann::ordered_json;

namespace {

// Defined above the tables on purpose: globals in one source file are initialised in order of
// definition, and the tables read this text while they are built. Moving it below them would have
// them read a string that does not exist yet.
const QString signInToManage = QStringLiteral("You need to be signed in to manage devices.");
const OperationTexts listTexts{.notSignedIn = QStringLiteral("You need to be signed in to view active devices."),
                               .unexpected = QStringLiteral("Could not load active devices."),
                               .fallback = QStringLiteral("Could not load active devices.")};
const OperationTexts revokeOthersTexts{.notSignedIn = signInToManage,
                                       .unexpected = QStringLiteral("Could not sign out the other devices."),
                                       .fallback = QStringLiteral("Could not sign out the other devices."),
                                       .serviceText = true};
// `.unexpected` stays at its default here and in primaryTexts: both go with AnswerShape::Any,
// while the two tables that set it go with a fixed array or object shape.
const OperationTexts revokeTexts{.notSignedIn = signInToManage,
                                 .fallback = QStringLiteral("Could not sign out this device."),
                                 .serviceText = true};
const OperationTexts primaryTexts{.notSignedIn = signInToManage,
                                  .fallback = QStringLiteral("Could not set the primary device."),
                                  .serviceText = true};

} // namespace

// A reference into the API client, not a copy, and NotificationClient reads the same text when
// built on the same client. Copy it before starting another operation.
const std::optional<QString> &DeviceClient::lastError() const
{
    return m_api.lastError();
}

// GET device-sessions/?device_id=1718000000000&device_label=Linux%20-%20desk
// -> [{"id": 7, "device_label": "Linux - desk", "is_current": true, ...}, ...]
QCoro::Task<QList<DeviceSessionInfo>> DeviceClient::getActiveDeviceSessions()
{
    HttpRequest request = HttpRequest::get(QStringLiteral("device-sessions/"));
    request.query = {{QStringLiteral("device_id"), m_api.getOrCreateDeviceId()},
                     {QStringLiteral("device_label"), m_api.getCurrentDeviceLabel()}};
    const std::optional<HttpResponse> answer = co_await fetchSignedIn(m_api, std::move(request), listTexts, AnswerShape::Array);
    // The list cannot carry a failure, so an empty result may mean no sessions or a failed load;
    // lastError() tells them apart. The clock is read once, so all records are built against the
    // same moment.
    co_return recordsOf<DeviceSessionInfo>(answer, m_api.deps().clock.now());
}

// POST device-sessions/revoke-others/ -> {"revoked_count": 2}
QCoro::Task<std::optional<int>> DeviceClient::revokeOtherDeviceSessions()
{
    HttpRequest request = HttpRequest::postEmpty(QStringLiteral("device-sessions/revoke-others/"));
    const std::optional<HttpResponse> answer =
        co_await fetchSignedIn(m_api, std::move(request), revokeOthersTexts, AnswerShape::Object);
    // Zero and absent differ: an answer with a count of 0 means that nothing was signed out, while
    // no value means that the operation failed.
    co_return answer ? std::optional<int>(countOf(answer->body.json, "revoked_count")) : std::nullopt;
}

// POST device-sessions/<id>/revoke/
QCoro::Task<bool> DeviceClient::revokeDeviceSession(QString sessionId)
{
    // An id that gives no path segment does not return early. The empty string only fills the
    // path, and the has_value() flag tells fetchSignedIn that the id was unusable, so this failure
    // takes the same way out as the others.
    const std::optional<QString> segment = pathSegment(sessionId);
    HttpRequest request = HttpRequest::postEmpty(QStringLiteral("device-sessions/%1/revoke/").arg(segment.value_or(QString())));
    const std::optional<HttpResponse> answer =
        co_await fetchSignedIn(m_api, std::move(request), revokeTexts, AnswerShape::Any, segment.has_value());
    co_return answer.has_value();
}

// POST device-sessions/<id>/set-primary/ {"password": "..."}
QCoro::Task<bool> DeviceClient::setPrimaryDeviceSession(QString sessionId, QString password)
{
    const std::optional<QString> segment = pathSegment(sessionId);
    Json body = Json::object();
    // The JSON type does not know QString, so the text goes in as UTF-8 through std::string.
    body["password"] = password.toStdString();
    HttpRequest request =
        HttpRequest::post(QStringLiteral("device-sessions/%1/set-primary/").arg(segment.value_or(QString())), std::move(body));
    const std::optional<HttpResponse> answer =
        co_await fetchSignedIn(m_api, std::move(request), primaryTexts, AnswerShape::Any, segment.has_value());
    // Success means that fetchSignedIn accepted the answer; its body is not read.
    co_return answer.has_value();
}
