#include "widgets/faviconcache.h"

#include "platform/privatefiles.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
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

} // namespace

FaviconCache::FaviconCache(QString cacheFolder)
    : m_folder(std::move(cacheFolder))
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
    auto *manager = new QNetworkAccessManager(parent);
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
