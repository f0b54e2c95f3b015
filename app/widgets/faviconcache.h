#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

class QQmlEngine;

// Gives the QML engine network access whose replies are kept in a disk cache, so
// each favicon is fetched once, also across runs of the program.
class FaviconCache final : public QQmlNetworkAccessManagerFactory
{
public:
    // Keeps the cached replies in cacheFolder (created 0700 when missing).
    explicit FaviconCache(QString cacheFolder);

    // Sets a FaviconCache over cacheFolder as the engine's factory; it lives as long
    // as the engine (the engine does not own its factory).
    static void install(QQmlEngine &engine, QString cacheFolder);

    // Called by the engine, possibly from a loader thread: only reads m_folder.
    [[nodiscard]] QNetworkAccessManager *create(QObject *parent) override;

    [[nodiscard]] QString cacheFolder() const { return m_folder; }

private:
    const QString m_folder;
};
