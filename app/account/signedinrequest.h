#pragma once

#include "account/accounthttpclient.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>

class AccountApiClient;
struct ApiResult;

// How one signed-in operation words its failures.
struct OperationTexts
{
    QString notSignedIn{};
    QString unexpected{};   // answered, but not as required (empty: set none)
    QString fallback{};     // request failure without a better text; any other failure
    bool serviceText = false;   // request failures use the service's text only, not the shaped message
    QString broken{};       // a failure that is no request failure (empty: the fallback)

    // The message of a result that gave no answer.
    [[nodiscard]] QString failureText(const ApiResult &result) const;
};

// What a signed-in operation needs of its 200 answer.
enum class AnswerShape { Any, Object, Array, Bytes };

// One signed-in operation of the account-management clients: begins it (session
// headers, lastError cleared), sends `request` with the retry policy and gives the
// 200 answer of `shape`. Otherwise nothing, with lastError worded by `texts`;
// `pathOk` false (an id unfit for the path) sends nothing.
[[nodiscard]] QCoro::Task<std::optional<HttpResponse>> fetchSignedIn(AccountApiClient &api, HttpRequest request,
                                                                     OperationTexts texts, AnswerShape shape,
                                                                     bool pathOk = true);

// An id from the service placed into a path: one plain segment, or nothing.
[[nodiscard]] std::optional<QString> pathSegment(const QString &id);

// A count field: a JSON integer or its text form ("3"); anything else, or a value
// outside int, counts 0.
[[nodiscard]] int countOf(const nlohmann::ordered_json &object, const char *key);

// The objects of a list answer as records (Record::fromJson); none without an answer.
template<typename Record>
[[nodiscard]] QList<Record> recordsOf(const std::optional<HttpResponse> &answer, const QDateTime &now)
{
    QList<Record> records;
    if (!answer)
        return records;
    for (const nlohmann::ordered_json &element : answer->body.json) {
        if (element.is_object())
            records.append(Record::fromJson(element, now));
    }
    return records;
}
