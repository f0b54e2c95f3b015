// The ratings endpoints of the fake web site.
#include "fakes/fakewebsite.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

#include <map>
#include <mutex>

namespace {

// Route keys are compared exactly, so the slashes at both ends count: a request without the last
// one gets the 404.
const std::string kRatings = "/corvantix-apps/api/ratings/";

std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

void answer(httplib::Response &response, int status, const QJsonObject &body)
{
    response.status = status;
    response.set_content(compact(body), "application/json");
}

QString param(const httplib::Request &request, const char *name)
{
    // A missing parameter comes back as an empty string, so handlers treat absent and empty alike.
    return QString::fromStdString(request.get_param_value(name));
}

QString platformLabel(const QString &platform)
{
    // Other platforms keep their own name as the label: "macos" stays "macos".
    return platform == u"windows" ? QStringLiteral("Windows (EXE)")
           : platform == u"linux" ? QStringLiteral("Linux")
                                  : platform;
}

} // namespace

// Reviews by (reviewer key, platform) and known names by reviewer key; the server
// thread and the test both use them.
struct FakeWebsite::Ratings
{
    // Separate from the base server's mutex, which is not held while a handler runs, so each
    // handler has to take this one itself.
    mutable std::mutex mutex;
    std::map<std::pair<QString, QString>, QJsonObject> reviews;
    std::map<QString, QString> knownNames;
    // Used only for reviews created through submit/. Deleting a review does not free its id.
    int nextId = 1;
};

std::string FakeWebsite::ratingsPath(const char *endpoint)
{
    return kRatings + endpoint;
}

void FakeWebsite::setKnownName(const QString &reviewerKey, const QString &name)
{
    const std::lock_guard lock(m_ratings->mutex);
    // Only the me/ endpoint reads this name; submitting a review leaves it as it is.
    m_ratings->knownNames[reviewerKey] = name;
}

void FakeWebsite::putRating(const QString &reviewerKey, const QString &platform, const QByteArray &ratingJson)
{
    const std::lock_guard lock(m_ratings->mutex);
    // Stored as given, without the checks and added fields of submit/. Text that is not a JSON
    // object becomes an empty object, which still counts as a review, with 0 stars.
    m_ratings->reviews[{reviewerKey, platform}] = QJsonDocument::fromJson(ratingJson).object();
}

QByteArray FakeWebsite::storedRating(const QString &reviewerKey, const QString &platform) const
{
    const std::lock_guard lock(m_ratings->mutex);
    const auto found = m_ratings->reviews.find({reviewerKey, platform});
    if (found == m_ratings->reviews.end())
        return {};
    // A stored empty object gives "{}", so it can be told from no review, which gives no bytes.
    return QJsonDocument(found->second).toJson(QJsonDocument::Compact);
}

void FakeWebsite::serveRatings()
{
    // The constructor has to reach this before anyone calls setKnownName(), putRating() or
    // storedRating(), which use m_ratings without a check. The handlers capture the shared pointer
    // and not this object, so the state lives as long as their routes do.
    m_ratings = std::make_shared<Ratings>();
    const auto state = m_ratings;

    // GET ?platform=windows -> {"summary": {"average": "4.5", "count": 2}}
    route("GET", kRatings, [state](const httplib::Request &request, httplib::Response &response) {
        const QString platform = param(request, "platform");
        const std::lock_guard lock(state->mutex);
        int count = 0;
        int total = 0;
        // The map is sorted by reviewer first, so picking one platform takes a walk over all
        // reviews.
        for (const auto &[key, review] : state->reviews) {
            if (key.second != platform)
                continue;
            ++count;
            total += review.value(QStringLiteral("stars")).toInt();
        }
        // The cast avoids integer division, and the test for 0 avoids dividing by it. Stars 5 and
        // 4 give 9 / 2 = "4.50", and no reviews give "0.00".
        const QString average = QString::number(count ? double(total) / count : 0.0, 'f', 2);
        answer(response, 200,
               {{QStringLiteral("platform"), platform},
                {QStringLiteral("summary"), QJsonObject{{QStringLiteral("average"), average},
                                                        {QStringLiteral("count"), count}}}});
    });

    // GET ?reviewer_key=...&platform=... -> {"rating": {...} or null, "display_name": "..."}
    route("GET", kRatings + "me/", [state](const httplib::Request &request, httplib::Response &response) {
        const QString key = param(request, "reviewer_key");
        const QString platform = param(request, "platform");
        if (key.isEmpty()) {
            answer(response, 400, {{QStringLiteral("error"), QStringLiteral("reviewer_key is required")}});
            return;
        }
        const std::lock_guard lock(state->mutex);
        const auto found = state->reviews.find({key, platform});
        // An unknown key gives an empty name. The [] also adds that key to the map, so even this
        // read needs the lock.
        QJsonObject body{{QStringLiteral("display_name"), state->knownNames[key]}};
        // Both branches are made a QJsonValue because null and an object share no other type. A
        // missing platform is no error here and normally just finds no review.
        body.insert(QStringLiteral("rating"),
                    found == state->reviews.end() ? QJsonValue(QJsonValue::Null) : QJsonValue(found->second));
        answer(response, 200, body);
    });

    // POST a review; 201 when new, 200 when it replaced one.
    route("POST", kRatings + "submit/", [state](const httplib::Request &request, httplib::Response &response) {
        // A body that is not a JSON object yields an empty one, so the check below answers it with
        // 400. Stars sent as the text "5" read as 0 and are refused too.
        const QJsonObject in = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        const QString key = in.value(QStringLiteral("reviewer_key")).toString();
        const QString platform = in.value(QStringLiteral("platform")).toString();
        const int stars = in.value(QStringLiteral("stars")).toInt();
        if (key.isEmpty() || platform.isEmpty() || stars < 1 || stars > 5) {
            answer(response, 400, {{QStringLiteral("error"), QStringLiteral("invalid rating")}});
            return;
        }
        // Held from the lookup to the store, so two submits for the same key and platform cannot
        // both count as new.
        const std::lock_guard lock(state->mutex);
        const auto found = state->reviews.find({key, platform});
        const bool created = found == state->reviews.end();
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        // nextId moves on only for a new review. The first submit gets id 1 and status 201; a
        // second one for the same pair works on a copy of the stored review, keeps id 1 and
        // created_at, and gets 200.
        QJsonObject review = created ? QJsonObject{{QStringLiteral("id"), state->nextId++},
                                                   {QStringLiteral("created_at"), now}}
                                     : found->second;
        const QString name = in.value(QStringLiteral("display_name")).toString();
        review.insert(QStringLiteral("platform"), platform);
        review.insert(QStringLiteral("platform_display"), platformLabel(platform));
        review.insert(QStringLiteral("display_name"), name);
        review.insert(QStringLiteral("display_name_or_anonymous"),
                      name.isEmpty() ? QStringLiteral("Anonymous user") : name);
        review.insert(QStringLiteral("stars"), stars);
        // A field that is missing or not a string is stored as empty text, so replacing a review
        // does not carry over its old comment.
        for (const char *field : {"comment", "suggestion", "app_version", "build_number", "device_label"})
            review.insert(QLatin1String(field), in.value(QLatin1String(field)).toString());
        // The same value as created_at in a new review, because the time is taken once.
        review.insert(QStringLiteral("updated_at"), now);
        state->reviews[{key, platform}] = review;
        answer(response, created ? 201 : 200, {{QStringLiteral("rating"), review}});
    });

    // POST {"reviewer_key", "platform"} -> {"deleted": bool, "platform_deleted": bool}
    route("POST", kRatings + "delete/", [state](const httplib::Request &request, httplib::Response &response) {
        const QJsonObject in = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        // Two QStrings make this the map's own key type. Missing fields become empty strings,
        // which match no review made through submit/.
        const std::pair key{in.value(QStringLiteral("reviewer_key")).toString(),
                            in.value(QStringLiteral("platform")).toString()};
        const std::lock_guard lock(state->mutex);
        // erase returns 0 or 1, so deleting a second time still answers 200, with both flags
        // false.
        const bool deleted = state->reviews.erase(key) > 0;
        answer(response, 200, {{QStringLiteral("deleted"), deleted}, {QStringLiteral("platform_deleted"), deleted}});
    });
}
