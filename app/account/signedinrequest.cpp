/*
 * Takes one signed-in request from session check to checked answer, and turns ids and count fields
 * from the service into usable values. fetchSignedIn passes four gates in order: session begun,
 * path fit, call succeeded, status 200 with the required shape. The first gate that fails ends the
 * operation with nothing. OperationTexts::failureText words a failed call, and hasShape decides
 * the last gate.
 */
#include "account/signedinrequest.h"

#include "account/accountapiclient.h"
#include "account/accountwording.h"

#include <limits>

QString OperationTexts::failureText(const ApiResult &result) const
{
    if (!result.failure)
        return broken.isEmpty() ? fallback : broken;
    if (serviceText) {
        const std::optional<QString> server = AccountWording::serverErrorOf(*result.failure);
        return server && !server->isEmpty() ? *server : fallback;
    }
    return AccountWording::friendlyRequestError(*result.failure, fallback);
}

namespace {

bool hasShape(const HttpResponse &response, AnswerShape shape)
{
    const HttpBody &body = response.body;
    switch (shape) {
    case AnswerShape::Any: return true;
    case AnswerShape::Object: return body.isJsonObject();
    case AnswerShape::Array: return body.kind == HttpBody::Kind::Json && body.json.is_array();
    // An empty byte body is refused, while an empty JSON array passes the case above.
    case AnswerShape::Bytes: return body.kind == HttpBody::Kind::Bytes && !body.bytes.isEmpty();
    }
    return false;
}

} // namespace

QCoro::Task<std::optional<HttpResponse>> fetchSignedIn(AccountApiClient &api, HttpRequest request,
                                                       OperationTexts texts, AnswerShape shape, bool pathOk)
{
    if (!api.beginSignedInOperation(texts.notSignedIn))
        co_return std::nullopt;
    // Tested after the session gate, so a missing sign-in is reported ahead of an unfit id.
    if (!pathOk) {
        api.setLastError(texts.fallback);
        co_return std::nullopt;
    }
    const ApiResult result = co_await api.call(std::move(request));
    if (!result.ok()) {
        api.setLastError(texts.failureText(result));
        co_return std::nullopt;
    }
    if (result.response->status != 200 || !hasShape(*result.response, shape)) {
        if (!texts.unexpected.isEmpty())
            api.setLastError(texts.unexpected);
        co_return std::nullopt;
    }
    co_return result.response;
}

std::optional<QString> pathSegment(const QString &id)
{
    // These would change the path instead of naming one part of it: "a/b" would be two segments,
    // and "a?b" would start a query.
    if (id.isEmpty() || id == u"." || id == u".." || id.contains(u'/') || id.contains(u'\\') || id.contains(u'?')
        || id.contains(u'#'))
        return std::nullopt;
    for (const QChar c : id) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    return id;
}

int countOf(const nlohmann::ordered_json &object, const char *key)
{
    // The range is tested on 64 bits before the cast, so 3000000000 counts 0 instead of wrapping.
    const std::optional<qint64> value = JsonRead::integer(JsonRead::member(object, key));
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(*value);
}
