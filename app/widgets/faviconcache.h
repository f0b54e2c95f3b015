#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

#include <chrono>

class QQmlEngine;

// Gives the QML engine network access whose replies are kept in a disk cache, so
// each favicon is fetched once, also across runs of the program. Every request ends
// after a pause of `timeout` or, trickled however slowly, at `deadline`.
class FaviconCache final : public QQmlNetworkAccessManagerFactory
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{20'000};
    static constexpr std::chrono::milliseconds defaultDeadline{30'000};

    // Keeps the cached replies in cacheFolder (created 0700 when missing).
    explicit FaviconCache(QString cacheFolder, std::chrono::milliseconds deadline = defaultDeadline);

    // Sets a FaviconCache over cacheFolder as the engine's factory; it lives as long
    // as the engine (the engine does not own its factory).
    static void install(QQmlEngine &engine, QString cacheFolder);

    // Called by the engine, possibly from a loader thread: only reads m_folder.
    [[nodiscard]] QNetworkAccessManager *create(QObject *parent) override;

    [[nodiscard]] QString cacheFolder() const { return m_folder; }

private:
    const QString m_folder;
    const std::chrono::milliseconds m_deadline;
};
