#include "widgets/faviconcache.h"

#include "platform/privatefiles.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QTimer>
#include <QQmlEngine>

namespace {

// Favicons are a few kilobytes each; this holds thousands.
constexpr qint64 kMaximumCacheBytes = 16 * 1024 * 1024;

// However briefly the service says a favicon stays fresh, it is kept this long.
constexpr int kMinimumFreshDays = 7;

// A disk cache that treats every stored reply as fresh for at least a week: favicons
// rarely change, and a badge should not ask the service again on each run or when
// the service sends no freshness at all. Replies marked "no-store" are never stored.
class FaviconDiskCache final : public QNetworkDiskCache
{
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData kept(metaData);
        const QDateTime floor = QDateTime::currentDateTimeUtc().addDays(kMinimumFreshDays);
        if (!kept.expirationDate().isValid() || kept.expirationDate() < floor)
            kept.setExpirationDate(floor);
        return QNetworkDiskCache::prepare(kept);
    }
};

// Ends each reply at its deadline: Qt's own time-out counts only silence, and a
// server that trickles its answer would hold a badge's load for ever.
class DeadlineNetworkAccess final : public QNetworkAccessManager
{
public:
    DeadlineNetworkAccess(std::chrono::milliseconds deadline, QObject *parent)
        : QNetworkAccessManager(parent), m_deadline(deadline)
    {
        setTransferTimeout(int(FaviconCache::defaultTimeout.count()));
    }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, data);
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        connect(timer, &QTimer::timeout, reply, [reply] {
            if (reply->isRunning())
                reply->abort();
        });
        timer->start(m_deadline);
        return reply;
    }

private:
    const std::chrono::milliseconds m_deadline;
};

} // namespace

FaviconCache::FaviconCache(QString cacheFolder, std::chrono::milliseconds deadline)
    : m_folder(std::move(cacheFolder)), m_deadline(deadline)
{
}

void FaviconCache::install(QQmlEngine &engine, QString cacheFolder)
{
    auto *factory = new FaviconCache(std::move(cacheFolder));
    engine.setNetworkAccessManagerFactory(factory);
    // destroyed() comes after the engine has stopped its loader threads.
    QObject::connect(&engine, &QObject::destroyed, &engine, [factory] { delete factory; });
}

QNetworkAccessManager *FaviconCache::create(QObject *parent)
{
    auto *manager = new DeadlineNetworkAccess(m_deadline, parent);
    // The cache writes its own folders and files (mode from the umask, which the app
    // entry sets to 077); its folder is made 0700 first, so whatever the umask, no
    // one else can reach inside. Start-up tightens anything older.
    (void)PrivateFiles::createFolder(m_folder);   // the cache reports its own failures
    auto *cache = new FaviconDiskCache(manager);
    cache->setCacheDirectory(m_folder);
    cache->setMaximumCacheSize(kMaximumCacheBytes);
    manager->setCache(cache);
    return manager;
}
